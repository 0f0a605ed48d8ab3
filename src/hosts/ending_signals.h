// The signals whose default is to end the program. A window run turns each
// into an orderly end of the run (the files written, the exit code 255); until
// the host can do that, they wait blocked, so that one sent while the program
// starts up is taken then rather than killing it half-way.
#pragma once

#include <signal.h>

#include <iterator>

inline constexpr int kEndingSignals[] = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,
                                         SIGALRM, SIGVTALRM, SIGXCPU, SIGXFSZ, SIGPWR};
inline constexpr int kEndingSignalCount = static_cast<int>(std::size(kEndingSignals));

// Blocks or unblocks the ending signals for the calling thread (and the
// threads it starts afterwards). On unblocking, one that came meanwhile is
// delivered at once.
inline void SetEndingSignalsBlocked(bool blocked) {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kEndingSignals) sigaddset(&set, signal);
  pthread_sigmask(blocked ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}
