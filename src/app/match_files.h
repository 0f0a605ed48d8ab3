// The files that keep a match (--record, --gif, --wav, --transcript): opened with the run's
// other files before it starts, they watch the run from the console, and are
// completed and put in place when it ends, however it ends.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/run_files.h"
#include "machine/machine.h"
#include "record/gif_recorder.h"
#include "record/match_recorder.h"
#include "record/transcript_writer.h"
#include "record/wav_recorder.h"

class MatchFiles {
 public:
  // Watches the run for the files of these that are open; seed and words are
  // the match's, as the console is given them.
  MatchFiles(RunFiles& files, const Options& options, uint32_t seed);

  // What watches the run, for the console.
  std::vector<RunObserver*> Observers();

  // Writes every file and puts it in place; code is the run's exit code, and
  // endedInGame says whether the game ended the run itself (a replay then ends
  // on the same screen) rather than the window, a signal or the network. False
  // with a message in error when a file could not be written completely.
  bool Finish(Machine& machine, int code, bool endedInGame, std::string& error);

 private:
  RunFiles& files_;
  std::unique_ptr<MatchRecorder> recorder_;
  std::unique_ptr<GifRecorder> gifRecorder_;
  std::unique_ptr<WavRecorder> wavRecorder_;
  std::unique_ptr<TranscriptWriter> transcript_;
};
