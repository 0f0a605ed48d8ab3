// Starting SDL's video on the calling thread, with the ending signals cutting
// the display server's connection meanwhile.
#include "hosts/sdl/video_start.h"

#include <SDL.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <vector>

#include "hosts/sdl/socket_cut.h"
#include "hosts/sdl/x11_watch.h"

namespace {

// The descriptors looked at when a signal comes: the connection opened by the
// start takes the lowest free number, far below this.
constexpr int kLookedAt = 1024;

// A signal handler reaches nothing but globals: what it needs is written
// before the handlers are installed and read only while they are.
struct sigaction gHad[NSIG];
bool gSocketBefore[kLookedAt];
volatile sig_atomic_t gCut = 0;

// Only calls that are safe in a signal handler: fstat and shutdown.
extern "C" void CutOnSignal(int signal, siginfo_t* info, void* context) {
  const struct sigaction& had = gHad[signal];
  if ((had.sa_flags & SA_SIGINFO) != 0) {
    had.sa_sigaction(signal, info, context);
  } else {
    had.sa_handler(signal);
  }
  for (int fd = 0; fd < kLookedAt; ++fd) {
    struct stat st;
    if (!gSocketBefore[fd] && fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode)) shutdown(fd, SHUT_RDWR);
  }
  gCut = 1;
}

struct Start {
  void (*prepare)();
  void (*onLost)();
  void (*onError)();
};

}  // namespace

bool StartVideoHere(void (*prepare)(), void (*onLost)(), void (*onError)(), bool (*signalled)()) {
  for (bool& was : gSocketBefore) was = false;
  for (const int fd : OpenSockets()) {
    if (fd < kLookedAt) gSocketBefore[fd] = true;
  }
  gCut = 0;
  // Only the signals the host has taken over (a handler of its own) are
  // wrapped: the others end the process or are ignored, as before.
  bool wrapped[NSIG] = {};
  for (int signal = 1; signal < NSIG; ++signal) {
    if (sigaction(signal, nullptr, &gHad[signal]) != 0) continue;
    const bool handled = (gHad[signal].sa_flags & SA_SIGINFO) != 0
                             ? gHad[signal].sa_sigaction != nullptr
                             : gHad[signal].sa_handler != SIG_DFL && gHad[signal].sa_handler != SIG_IGN;
    if (!handled) continue;
    struct sigaction cut = gHad[signal];
    cut.sa_sigaction = CutOnSignal;
    cut.sa_flags |= SA_SIGINFO;
    wrapped[signal] = sigaction(signal, &cut, nullptr) == 0;
  }
  // A signal taken before the handlers were wrapped cut nothing: the start,
  // which a frozen server would hold for ever, is not begun.
  if (signalled()) gCut = 1;
  if (gCut == 0) {
    Start start{prepare, onLost, onError};
    X11Guarded(
        [](void* arg) {
          const Start& s = *static_cast<Start*>(arg);
          // From SDL's first request on, a lost connection or a refused request
          // ends the run through its own way out instead of Xlib's exit().
          X11CatchEarly(s.onLost, s.onError);
          s.prepare();
          SDL_InitSubSystem(SDL_INIT_VIDEO);
        },
        &start);
  }
  for (int signal = 1; signal < NSIG; ++signal) {
    if (wrapped[signal]) sigaction(signal, &gHad[signal], nullptr);
  }
  // What SDL keeps for this thread (its error text) is freed: another thread
  // uses SDL from here on.
  SDL_TLSCleanup();
  return gCut != 0;
}
