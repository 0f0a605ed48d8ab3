// The files a run is asked to leave behind (--screenshot, --text-dump,
// --sound-log): opened before the run starts, so that a path that cannot be
// written is found at once, and filled in when the run ends.
#pragma once

#include <fstream>
#include <ostream>
#include <string>

#include "app/options.h"
#include "platform/file_ptr.h"
#include "platform/machine.h"

class RunFiles {
 public:
  // Opens every file the options name; false with a one-line message in error.
  bool Open(const Options& options, std::string& error);

  // Where the console writes its sound log, or nullptr.
  std::ostream* SoundLog() { return soundLog_.is_open() ? &soundLog_ : nullptr; }

  // Ends the sound log and writes the screen as it stands; false with a message
  // in error when a file could not be written completely.
  bool Finish(Machine& machine, std::string& error);

 private:
  std::string screenshotPath_;
  FilePtr screenshot_;
  std::string textDumpPath_;
  std::ofstream textDump_;
  std::string soundLogPath_;
  std::ofstream soundLog_;
};
