// Keys from the terminal, for a run that could open no window: the game's
// message is on the terminal and the key it waits for is typed there.
#pragma once

#include <signal.h>
#include <termios.h>

#include <iterator>

#include "machine/backend.h"

class Terminal {
 public:
  // in: the file descriptor keys are read from.
  explicit Terminal(int in);
  // Puts the terminal back as it was. A crash-type signal while it is raw puts
  // it back too before the program ends.
  ~Terminal();

  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // With a terminal on the input, a byte typed is a key (read without echo or
  // line editing). With anything else every wait ends at once with Enter
  // pressed, so a program waiting for a key never hangs without a player.
  bool PollKey(HostKey& key);
  // Waits up to timeoutMs (-1: no limit) for a key, or until wakeFd is readable.
  bool WaitKey(int timeoutMs, int wakeFd);

 private:
  void EnterRawMode();

  int in_;
  bool inIsTerminal_;
  bool raw_ = false;
  bool enterPending_ = false;  // without a terminal: the key a wait reported
  termios saved_{};
  static constexpr int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
  struct sigaction oldCrash_[std::size(kCrashSignals)]{};
};
