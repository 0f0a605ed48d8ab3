// Feeding and completing the replay file, the GIF and the WAV file.
#include "app/match_files.h"

#include <optional>

#include "record/replay_file.h"

// Builds a recorder for each match file that is open, hands them out as observers of the run, and
// at the end turns what they gathered into finished files. A file that is not open leaves its
// pointer null, which is what Observers and Finish test. The observers are borrowed pointers, so
// the run has to be done with them before Finish destroys the recorders.
MatchFiles::MatchFiles(RunFiles& files, const Options& options, uint32_t seed) : files_(files) {
  if (files_.Record().IsOpen()) {
    recorder_ = std::make_unique<MatchRecorder>(DD_VERSION, seed, options.words, options.skill);
  }
  if (files_.Gif().IsOpen()) gifRecorder_ = std::make_unique<GifRecorder>();
  if (files_.Wav().IsOpen()) wavRecorder_ = std::make_unique<WavRecorder>(files_.Wav().File());
  if (files_.Transcript().IsOpen())
    transcript_ = std::make_unique<TranscriptWriter>(files_.Transcript().Stream());
}

std::vector<RunObserver*> MatchFiles::Observers() {
  std::vector<RunObserver*> observers;
  if (recorder_) observers.push_back(recorder_.get());
  if (gifRecorder_) observers.push_back(gifRecorder_.get());
  if (wavRecorder_) observers.push_back(wavRecorder_.get());
  if (transcript_) observers.push_back(transcript_.get());
  return observers;
}

bool MatchFiles::Finish(Machine& machine, int code, bool endedInGame, std::string& error) {
  bool ok = true;
  // A file whose contents could not be made is dropped; the old one stays.
  const auto complete = [&](OutputFile& file, bool made, const std::string& why = "") {
    std::string problem = "could not write '" + file.Path() + "'" + (why.empty() ? "" : ": " + why);
    if (made && file.Commit(problem)) return;
    if (!made) file.Abandon();
    // Only the first failure is kept as the message, but the files after it are still completed: a
    // GIF that fails does not cost the run its WAV file.
    if (ok) error = problem;
    ok = false;
  };
  // Read once, so that the replay, the GIF and the WAV file are all given the same end.
  const uint64_t endMs = machine.host.NowMs();
  if (recorder_) {
    std::optional<uint64_t> screen;
    if (endedInGame) screen = ScreenHash(machine.graph.Pixels(), machine.console.Screen());
    const Replay replay = recorder_->Finish(machine.console, endMs, screen);
    files_.Record().Stream() << FormatReplay(replay, {RecordedComment(code, endMs)});
    complete(files_.Record(), true);
    recorder_.reset();
  }
  if (gifRecorder_) {
    std::string bytes;
    const bool made = gifRecorder_->Finish(machine.console.Shown(), endMs, bytes);
    if (made) files_.Gif().Stream().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    complete(files_.Gif(), made);
    gifRecorder_.reset();
  }
  if (wavRecorder_) {
    const bool made = wavRecorder_->Finish(endMs);
    const std::string why = wavRecorder_->Problem();
    // The recorder was built on this file's handle, so it goes before the file is completed; its
    // message is copied out first.
    wavRecorder_.reset();
    complete(files_.Wav(), made, why);
  }
  if (transcript_) {
    // Whatever was said up to the end stands, a run cut short included.
    complete(files_.Transcript(), true);
    transcript_.reset();
  }
  return ok;
}
