// The files a run is asked to leave behind (--screenshot, --text-dump,
// --sound-log, and --record, --gif, --wav, --transcript): opened before the run starts, so
// that a path that cannot be written is found at once, and put in place when
// the run ends, however it ends.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include <sys/types.h>

#include "app/options.h"
#include "machine/machine.h"

// One output file, never lost half-way. A regular file (or a name not yet
// taken) is written into a temporary file beside it and renamed over it only
// when complete, so that the old file keeps its contents until then and two
// runs writing one path at once each leave a whole file. A symbolic link is
// followed to the file it names, made or not, and stays a link. Anything else
// (a FIFO, /dev/null, a terminal) is written directly; a FIFO that nothing
// reads is refused rather than waited for. Either way the path is opened
// exactly once.
class OutputFile {
 public:
  OutputFile();
  ~OutputFile();  // when not committed: the temporary file goes, the old file stays
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens path for writing; false with a one-line message in error.
  bool Open(const std::string& path, std::string& error);
  // After a failed Open: whether the path was a FIFO with no reader, a file
  // that cannot be written now rather than a wrong name.
  bool LackedReader() const { return lackedReader_; }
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
  // The file found at the path when it was opened.
  struct Identity {
    dev_t device;
    ino_t inode;
    bool characterDevice;
  };

  std::string path_;    // as the player named it
  std::string target_;  // the file renamed over at the end ("" when written directly)
  std::string temp_;    // the temporary file beside target_
  std::optional<Identity> identity_;
  bool lackedReader_ = false;
  std::FILE* file_ = nullptr;
  std::unique_ptr<StreamBuf> buf_;
  std::unique_ptr<std::ostream> stream_;
};

// The exit code for an output file (or stdout after --help) that could not be written.
inline constexpr int kExitWriteFailed = 4;

class RunFiles {
 public:
  // Opens every file the options name; 0 when all are open, or else the exit
  // code with a one-line message in error: 2 for a name that cannot be
  // written, 4 for a FIFO nothing reads. Then no file is created and none
  // already there is touched.
  int Open(const Options& options, std::string& error);

  // Where the console writes its sound log, or nullptr.
  std::ostream* SoundLog() { return soundLog_.IsOpen() ? &soundLog_.Stream() : nullptr; }

  // The files that keep the match (--record, --gif, --wav), opened here with
  // the others and filled in and put in place by MatchFiles.
  OutputFile& Record() { return record_; }
  OutputFile& Gif() { return gif_; }
  OutputFile& Wav() { return wav_; }
  OutputFile& Transcript() { return transcript_; }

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
  OutputFile transcript_;
};
