// Opening the files a run leaves behind, and writing them when it ends.
#include "app/run_files.h"

#include "platform/screenshot.h"

namespace {

std::string CannotWrite(const std::string& path) { return "cannot open '" + path + "' for writing"; }

}  // namespace

bool RunFiles::Open(const Options& options, std::string& error) {
  if (!options.screenshot.empty()) {
    screenshotPath_ = options.screenshot;
    screenshot_.reset(std::fopen(screenshotPath_.c_str(), "wb"));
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
    Display display;
    if (machine.graph.IsOpen()) {
      display.pixels = machine.graph.Pixels();
    } else {
      display.text = &machine.console.Screen();
    }
    const bool written = WriteScreenshot(screenshot_.get(), display);
    if (std::fclose(screenshot_.release()) != 0 || !written) failed(screenshotPath_);
  }
  if (textDump_.is_open()) {
    textDump_ << TextDump(machine.console.Screen());
    textDump_.close();
    if (!textDump_) failed(textDumpPath_);
  }
  return ok;
}
