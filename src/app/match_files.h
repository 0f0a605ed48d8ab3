// The files that keep a match (--record, --gif, --wav): each opened before the
// run starts and watching the run from the console, then completed when the run
// ends, however it ends.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/gif_recorder.h"
#include "app/match_recorder.h"
#include "app/options.h"
#include "app/wav_recorder.h"
#include "platform/machine.h"

class MatchFiles {
 public:
  MatchFiles();
  ~MatchFiles();
  MatchFiles(const MatchFiles&) = delete;
  MatchFiles& operator=(const MatchFiles&) = delete;

  // Opens every file the options name; false with a one-line message in error.
  // seed and words are the match's, as the console is given them.
  bool Open(const Options& options, uint32_t seed, std::string& error);

  // What watches the run, for the console.
  std::vector<RunObserver*> Observers();

  // Writes every file; code is the run's exit code. False with a message in
  // error when a file could not be written completely.
  bool Finish(Machine& machine, int code, std::string& error);

 private:
  struct FileCloser {
    void operator()(std::FILE* f) const {
      if (f != nullptr) std::fclose(f);
    }
  };
  using File = std::unique_ptr<std::FILE, FileCloser>;

  std::string recordPath_;
  File record_;
  std::unique_ptr<MatchRecorder> recorder_;
  std::string gifPath_;
  File gif_;
  std::unique_ptr<GifRecorder> gifRecorder_;
  std::string wavPath_;
  File wav_;
  std::unique_ptr<WavRecorder> wavRecorder_;
};
