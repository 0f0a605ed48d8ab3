// Keys typed on the terminal, for a run without a window.
#include "hosts/sdl/terminal.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace {

// A crash (SIGSEGV, SIGABRT and the like) ends the program without its
// destructors, so while the terminal is raw its settings are put back from the
// signal handler first. A handler can reach nothing but globals: the terminal
// and its settings are kept here for that time.
std::atomic<int> gRawFd{-1};
termios gRawSaved{};

extern "C" void RestoreAndCrash(int signal) {
  const int fd = gRawFd.load();
  if (fd >= 0) tcsetattr(fd, TCSANOW, &gRawSaved);
  // SA_RESETHAND has put back the default action: raised again, the signal
  // ends the program as it would have.
  raise(signal);
}

}  // namespace

Terminal::Terminal(int in) : in_(in), inIsTerminal_(isatty(in) == 1) {}

Terminal::~Terminal() {
  if (!raw_) return;
  for (std::size_t i = 0; i < std::size(kCrashSignals); ++i) {
    sigaction(kCrashSignals[i], &oldCrash_[i], nullptr);
  }
  gRawFd = -1;
  tcsetattr(in_, TCSANOW, &saved_);
}

void Terminal::EnterRawMode() {
  if (raw_ || !inIsTerminal_) return;
  if (tcgetattr(in_, &saved_) != 0) return;
  termios raw = saved_;
  // Keys arrive one by one and unechoed; Ctrl+C still interrupts.
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  gRawSaved = saved_;
  gRawFd = in_;
  struct sigaction action {};
  action.sa_handler = RestoreAndCrash;
  sigemptyset(&action.sa_mask);
  action.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER);
  for (std::size_t i = 0; i < std::size(kCrashSignals); ++i) {
    sigaction(kCrashSignals[i], &action, &oldCrash_[i]);
  }
  if (tcsetattr(in_, TCSANOW, &raw) == 0) {
    raw_ = true;
    return;
  }
  for (std::size_t i = 0; i < std::size(kCrashSignals); ++i) {
    sigaction(kCrashSignals[i], &oldCrash_[i], nullptr);
  }
  gRawFd = -1;
}

bool Terminal::PollKey(HostKey& key) {
  if (!inIsTerminal_) {
    if (!enterPending_) return false;
    enterPending_ = false;
    key = HostKey{HostKey::Kind::Char, 13};
    return true;
  }
  EnterRawMode();
  pollfd fd{in_, POLLIN, 0};
  if (poll(&fd, 1, 0) <= 0 || !(fd.revents & POLLIN)) return false;
  unsigned char byte = 0;
  if (read(in_, &byte, 1) != 1) return false;
  // A terminal sends line feed for Enter and DEL for Backspace.
  if (byte == '\n') byte = 13;
  if (byte == 127) byte = 8;
  key = HostKey{HostKey::Kind::Char, byte};
  return true;
}

bool Terminal::WaitKey(int timeoutMs, int wakeFd) {
  if (!inIsTerminal_) {
    enterPending_ = true;
    return true;
  }
  EnterRawMode();
  pollfd fds[2] = {{in_, POLLIN, 0}, {wakeFd, POLLIN, 0}};
  const nfds_t count = wakeFd >= 0 ? 2 : 1;
  int ready;
  do {
    ready = poll(fds, count, timeoutMs);
  } while (ready < 0 && errno == EINTR);
  if (ready > 0 && (fds[0].revents & (POLLHUP | POLLERR)) && !(fds[0].revents & POLLIN)) {
    // The terminal has gone: nobody is left to press a key, so one counts as pressed.
    inIsTerminal_ = false;
    enterPending_ = true;
    return true;
  }
  return ready > 0 && (fds[0].revents & POLLIN);
}
