// Opening the files a run leaves behind, and writing them when it ends.
#include "app/run_files.h"

#include <array>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/screenshot.h"

namespace {

std::string CannotWrite(const std::string& path) { return "cannot open '" + path + "' for writing"; }

struct Output {
  const char* option;
  const std::string& path;
};

// Tries every output file without emptying any, so that a mistake in one of
// them leaves the others as they were: a file already there keeps its old
// contents and a missing one is not left behind. Two options naming one file
// are refused too, as their contents would be written over each other.
bool CheckOutputs(const std::array<Output, 3>& outputs, std::string& error) {
  std::vector<std::string> created;
  const auto fail = [&](const std::string& message) {
    for (const std::string& path : created) {
      std::error_code ignored;
      std::filesystem::remove(path, ignored);
    }
    error = message;
    return false;
  };
  for (const Output& output : outputs) {
    if (output.path.empty()) continue;
    std::error_code ec;
    const bool existed = std::filesystem::exists(output.path, ec);
    std::FILE* file = std::fopen(output.path.c_str(), "ab");
    if (file == nullptr) return fail(CannotWrite(output.path));
    std::fclose(file);
    if (!existed) created.push_back(output.path);
  }
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    for (std::size_t j = i + 1; j < outputs.size(); ++j) {
      const Output& a = outputs[i];
      const Output& b = outputs[j];
      if (a.path.empty() || b.path.empty()) continue;
      std::error_code ec;
      // A device such as /dev/null may well take two outputs at once.
      if (std::filesystem::is_regular_file(a.path, ec) && std::filesystem::equivalent(a.path, b.path, ec)) {
        return fail(std::string(a.option) + " and " + b.option + " name the same file '" + b.path + "'");
      }
    }
  }
  return true;
}

}  // namespace

bool RunFiles::Open(const Options& options, std::string& error) {
  if (!CheckOutputs({{{"--screenshot", options.screenshot},
                      {"--text-dump", options.textDump},
                      {"--sound-log", options.soundLog}}},
                    error)) {
    return false;
  }
  if (!options.screenshot.empty()) {
    screenshotPath_ = options.screenshot;
    screenshot_ = OpenFile(screenshotPath_, "wb");
    if (!screenshot_) {
      error = CannotWrite(screenshotPath_);
      return false;
    }
  }
  if (!options.textDump.empty()) {
    textDumpPath_ = options.textDump;
    textDump_.open(textDumpPath_, std::ios::binary | std::ios::trunc);
    if (!textDump_) {
      error = CannotWrite(textDumpPath_);
      return false;
    }
  }
  if (!options.soundLog.empty()) {
    soundLogPath_ = options.soundLog;
    soundLog_.open(soundLogPath_, std::ios::binary | std::ios::trunc);
    if (!soundLog_) {
      error = CannotWrite(soundLogPath_);
      return false;
    }
  }
  return true;
}

bool RunFiles::Finish(Machine& machine, std::string& error) {
  bool ok = true;
  const auto failed = [&](const std::string& path) {
    if (ok) error = "could not write '" + path + "'";
    ok = false;
  };

  machine.console.EndSoundLog();
  if (soundLog_.is_open()) {
    soundLog_.close();
    if (!soundLog_) failed(soundLogPath_);
  }
  if (screenshot_) {
    const bool written = WriteScreenshot(screenshot_.get(), machine.console.Shown());
    if (std::fclose(screenshot_.release()) != 0 || !written) failed(screenshotPath_);
  }
  if (textDump_.is_open()) {
    textDump_ << TextDump(machine.console.Screen());
    textDump_.close();
    if (!textDump_) failed(textDumpPath_);
  }
  return ok;
}
