// The files a run leaves behind: each opened once before the run, written
// into a temporary file beside it, and renamed into place when complete.
#include "app/run_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <streambuf>

#include "app/player_files.h"

#include "hosts/screenshot.h"

namespace {

std::string CannotWrite(const std::string& path) {
  return "cannot open '" + path + "' for writing";
}
std::string CouldNotWrite(const std::string& path) { return "could not write '" + path + "'"; }

}  // namespace

// The stream face of the open file: every write goes straight to stdio, so
// that stream and FILE* writes keep their order.
struct OutputFile::StreamBuf : std::streambuf {
  std::FILE* file = nullptr;

  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    return std::fputc(traits_type::to_char_type(c), file) == EOF ? traits_type::eof() : c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    return static_cast<std::streamsize>(std::fwrite(s, 1, static_cast<std::size_t>(n), file));
  }
  int sync() override { return std::fflush(file) == 0 ? 0 : -1; }
};

OutputFile::OutputFile()
    : buf_(std::make_unique<StreamBuf>()), stream_(std::make_unique<std::ostream>(buf_.get())) {}

OutputFile::~OutputFile() { Abandon(); }

void OutputFile::Abandon() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  buf_->file = nullptr;
  if (!temp_.empty()) unlink(temp_.c_str());
  temp_.clear();
}

bool OutputFile::Open(const std::string& path, std::string& error) {
  Abandon();
  path_ = path;
  target_.clear();
  identity_.reset();
  lackedReader_ = false;
  struct stat info {};
  const bool exists = stat(path.c_str(), &info) == 0;
  if (exists && S_ISDIR(info.st_mode)) {
    error = CannotWrite(path) + ": it is a folder";
    return false;
  }
  // A regular file or a name not taken yet is followed through symbolic links
  // to the file they name, so that the links stay, also when that file is not
  // made yet. (Anything else is opened by the name given: /dev/stdout leads to
  // a pipe by a link that names no file.)
  std::string resolved = path;
  std::string why;
  if ((!exists || S_ISREG(info.st_mode)) && !ResolveWritePath(path, resolved, why)) {
    error = CannotWrite(path) + ": " + why;
    return false;
  }
  int fd = -1;
  if (exists) identity_ = Identity{info.st_dev, info.st_ino, S_ISCHR(info.st_mode)};
  if (exists && !S_ISREG(info.st_mode)) {
    // A FIFO, a device or a terminal: there is nothing to rename over, and a
    // FIFO's reader must get everything from this one open. The open does not
    // wait for a reader to come: with none there, the run would hang before
    // it starts, deaf to the signals that end it.
    fd = open(resolved.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0 && errno == ENXIO) {
      lackedReader_ = true;
      error = CannotWrite(path) + ": it is a FIFO that nothing reads yet (start its reader first)";
      return false;
    }
    // Once open, writes wait for the reader as usual.
    if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  } else {
    // A file the player may not write is not replaced behind their back.
    if (exists && access(resolved.c_str(), W_OK) != 0) {
      error = CannotWrite(path);
      return false;
    }
    target_ = resolved;
    fd = OpenTemporaryBeside(target_, temp_);
    // A new file takes the old one's permissions.
    if (fd >= 0 && exists) fchmod(fd, info.st_mode & 07777);
  }
  if (fd >= 0) file_ = fdopen(fd, "wb");
  if (file_ == nullptr) {
    if (fd >= 0) close(fd);
    Abandon();
    error = CannotWrite(path);
    return false;
  }
  buf_->file = file_;
  stream_->clear();
  return true;
}

bool OutputFile::Commit(std::string& error) {
  if (file_ == nullptr) return true;
  stream_->flush();
  const bool written = !stream_->fail() && std::ferror(file_) == 0;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  buf_->file = nullptr;
  if (!written || !closed || (!temp_.empty() && rename(temp_.c_str(), target_.c_str()) != 0)) {
    Abandon();
    error = CouldNotWrite(path_);
    return false;
  }
  temp_.clear();
  return true;
}

bool OutputFile::SameFileAs(const OutputFile& other) const {
  // One file under two names (a hard link, a link to it, another spelling).
  // A device such as /dev/null may well take two outputs at once.
  if (identity_ && other.identity_ && identity_->device == other.identity_->device &&
      identity_->inode == other.identity_->inode) {
    return !identity_->characterDevice;
  }
  return !target_.empty() && target_ == other.target_;
}

int RunFiles::Open(const Options& options, std::string& error) {
  const struct {
    const char* option;
    const std::string& path;
    OutputFile& file;
  } outputs[] = {{"--screenshot", options.screenshot, screenshot_},
                 {"--text-dump", options.textDump, textDump_},
                 {"--sound-log", options.soundLog, soundLog_},
                 {"--record", options.record, record_},
                 {"--gif", options.gif, gif_},
                 {"--wav", options.wav, wav_},
                 {"--transcript", options.transcript, transcript_}};
  // Any mistake discards what was opened so far, so a file already there keeps
  // its old contents and a missing one is not left behind.
  const auto fail = [&](const std::string& message, int code = 2) {
    for (const auto& output : outputs) output.file.Abandon();
    error = message;
    return code;
  };
  for (std::size_t i = 0; i < std::size(outputs); ++i) {
    if (outputs[i].path.empty()) continue;
    std::string problem;
    if (!outputs[i].file.Open(outputs[i].path, problem)) {
      return fail(problem, outputs[i].file.LackedReader() ? kExitWriteFailed : 2);
    }
    // Two options naming one file would write over each other.
    for (std::size_t j = 0; j < i; ++j) {
      if (outputs[j].file.IsOpen() && outputs[i].file.SameFileAs(outputs[j].file)) {
        return fail(std::string(outputs[j].option) + " and " + outputs[i].option +
                    " name the same file '" + outputs[i].path + "'");
      }
    }
  }
  return 0;
}

bool RunFiles::Finish(Machine& machine, std::string& error) {
  bool ok = true;
  const auto commit = [&](OutputFile& file) {
    std::string problem;
    if (!file.Commit(problem) && ok) {
      error = problem;
      ok = false;
    }
  };

  machine.console.EndSoundLog();
  commit(soundLog_);
  if (screenshot_.IsOpen()) {
    if (WriteScreenshot(screenshot_.File(), machine.console.Shown())) {
      commit(screenshot_);
    } else {
      if (ok) {
        error = "could not write '" + screenshot_.Path() + "'";
        if (!PngWriterProblem().empty()) error += " (" + PngWriterProblem() + ")";
      }
      ok = false;
      screenshot_.Abandon();
    }
  }
  if (textDump_.IsOpen()) {
    textDump_.Stream() << TextDump(machine.console.Screen());
    commit(textDump_);
  }
  return ok;
}
