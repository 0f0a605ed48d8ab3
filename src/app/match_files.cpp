// Opening, feeding and completing the replay file, the GIF and the WAV file.
#include "app/match_files.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "app/replay_file.h"

namespace {

std::string CannotWrite(const std::string& path) { return "cannot open '" + path + "' for writing"; }

std::string HowItEnded(int code) {
  switch (code) {
    case 0: return "the match was played to its end";
    case 1: return "Esc";
    case 255: return "Ctrl-Break, a closed window or keys used up";
    default: return "an error";
  }
}

std::string UtcNow() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc);
  return text;
}

}  // namespace

MatchFiles::MatchFiles() = default;

// The recorders go first: the WAV writer still holds its file.
MatchFiles::~MatchFiles() {
  wavRecorder_.reset();
  gifRecorder_.reset();
}

bool MatchFiles::Open(const Options& options, uint32_t seed, std::string& error) {
  const auto open = [&](const std::string& path, File& file) {
    file.reset(std::fopen(path.c_str(), "wb"));
    if (!file) error = CannotWrite(path);
    return static_cast<bool>(file);
  };
  if (!options.record.empty()) {
    recordPath_ = options.record;
    if (!open(recordPath_, record_)) return false;
    recorder_ = std::make_unique<MatchRecorder>(seed, options.words);
  }
  if (!options.gif.empty()) {
    gifPath_ = options.gif;
    if (!open(gifPath_, gif_)) return false;
    gifRecorder_ = std::make_unique<GifRecorder>();
  }
  if (!options.wav.empty()) {
    wavPath_ = options.wav;
    if (!open(wavPath_, wav_)) return false;
    wavRecorder_ = std::make_unique<WavRecorder>(wav_.get());
  }
  return true;
}

std::vector<RunObserver*> MatchFiles::Observers() {
  std::vector<RunObserver*> observers;
  if (recorder_) observers.push_back(recorder_.get());
  if (gifRecorder_) observers.push_back(gifRecorder_.get());
  if (wavRecorder_) observers.push_back(wavRecorder_.get());
  return observers;
}

bool MatchFiles::Finish(Machine& machine, int code, std::string& error) {
  bool ok = true;
  const auto failed = [&](const std::string& path) {
    if (ok) error = "could not write '" + path + "'";
    ok = false;
  };
  const uint64_t endMs = machine.host.NowMs();
  if (record_) {
    const Replay replay = recorder_->Finish(machine.console);
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", static_cast<double>(endMs) / 1000.0);
    const std::string text = FormatReplay(
        replay, {"recorded " + UtcNow() + "; ended with exit code " + std::to_string(code) + " (" +
                     HowItEnded(code) + ") after " + seconds + " s"});
    const bool written = std::fwrite(text.data(), 1, text.size(), record_.get()) == text.size();
    if (std::fclose(record_.release()) != 0 || !written) failed(recordPath_);
  }
  if (gif_) {
    std::string bytes;
    const bool encoded = gifRecorder_->Finish(machine.console.Shown(), endMs, bytes);
    const bool written = encoded && std::fwrite(bytes.data(), 1, bytes.size(), gif_.get()) == bytes.size();
    if (std::fclose(gif_.release()) != 0 || !written) failed(gifPath_);
  }
  if (wav_) {
    const bool written = wavRecorder_->Finish(endMs);
    if (std::fclose(wav_.release()) != 0 || !written) failed(wavPath_);
  }
  return ok;
}
