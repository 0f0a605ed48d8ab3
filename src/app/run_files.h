// The files a run is asked to leave behind (--screenshot, --text-dump,
// --sound-log, and --record, --gif, --wav): opened before the run starts, so
// that a path that cannot be written is found at once, and put in place when
// the run ends, however it ends.
#pragma once

#include <cstdio>
#include <memory>
#include <ostream>
#include <string>

#include "app/options.h"
#include "platform/machine.h"

// One output file, never lost half-way. A regular file (or a name not yet
// taken) is written into a temporary file beside it and renamed over it only
// when complete, so that the old file keeps its contents until then and two
// runs writing one path at once each leave a whole file. Anything else (a
// FIFO, /dev/null, a terminal) is written directly. Either way the path is
// opened exactly once.
class OutputFile {
 public:
  OutputFile();
  ~OutputFile();  // when not committed: the temporary file goes, the old file stays
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens path for writing; false with a one-line message in error.
  bool Open(const std::string& path, std::string& error);
  bool IsOpen() const { return file_ != nullptr; }
  const std::string& Path() const { return path_; }

  // Where to write while open: the same file as stdio and as a stream.
  std::FILE* File() { return file_; }
  std::ostream& Stream() { return *stream_; }

  // Finishes writing and puts the file in place; false with a one-line message
  // in error when any of it could not be written (the old file is then kept).
  bool Commit(std::string& error);

  // Drops what was written: the temporary file goes, the old file stays.
  void Abandon();

  // Whether two opened outputs would end up in the same file.
  bool SameFileAs(const OutputFile& other) const;

 private:
  struct StreamBuf;

  std::string path_;     // as the player named it
  std::string target_;   // the file renamed over at the end ("" when written directly)
  std::string temp_;     // the temporary file beside target_
  std::FILE* file_ = nullptr;
  std::unique_ptr<StreamBuf> buf_;
  std::unique_ptr<std::ostream> stream_;
};

class RunFiles {
 public:
  // Opens every file the options name; false with a one-line message in error,
  // and then no file is created and none already there is touched.
  bool Open(const Options& options, std::string& error);

  // Where the console writes its sound log, or nullptr.
  std::ostream* SoundLog() { return soundLog_.IsOpen() ? &soundLog_.Stream() : nullptr; }

  // The files that keep the match (--record, --gif, --wav), opened here with
  // the others and filled in and put in place by MatchFiles.
  OutputFile& Record() { return record_; }
  OutputFile& Gif() { return gif_; }
  OutputFile& Wav() { return wav_; }

  // Ends the sound log, writes the screen as it stands and puts every file in
  // place; false with a message in error when a file could not be written.
  bool Finish(Machine& machine, std::string& error);

 private:
  OutputFile screenshot_;
  OutputFile textDump_;
  OutputFile soundLog_;
  OutputFile record_;
  OutputFile gif_;
  OutputFile wav_;
};
