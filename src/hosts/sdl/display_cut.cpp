// The watchdog an ending signal arms: a timer signal aimed at the game's
// thread, whose handler cuts the display server's connection once the thread
// has sat blocked for a while.
#include "hosts/sdl/display_cut.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

#include "hosts/sdl/socket_cut.h"

namespace {

enum Phase : int { kIdle, kOpening, kOpen, kClosing, kCut };

// How often the watchdog looks, how little CPU time counts as blocked, and how
// many looks in a row it takes: a thread working through a loaded machine's
// queue still gets more than this, and a server that answers at all answers
// well within it.
constexpr long kLookNs = 20'000'000;
constexpr int64_t kBlockedCpuNs = 1'000'000;
constexpr int kBlockedLooks = 4;

// The connection opened while the window opens takes the lowest free number,
// far below this.
constexpr int kLookedAt = 1024;

// A signal handler reaches nothing but globals. The ones below the atomics are
// written on the game's thread before the watchdog can run, and read only by
// the watchdog's handler, which runs on that same thread.
std::atomic<int> gPhase{kIdle};
std::atomic<int> gFd{-1};
std::atomic<bool> gHaveTimer{false};
std::atomic<bool> gArmed{false};
timer_t gTimer{};
bool gSocketBefore[kLookedAt];
int64_t gLastCpuNs = -1;
int gBlockedLooks = 0;

int WatchSignal() { return SIGRTMIN + 4; }

void SetTimer(long everyNs) {
  itimerspec spec{};
  spec.it_interval.tv_nsec = everyNs;
  spec.it_value.tv_nsec = everyNs;
  timer_settime(gTimer, 0, &spec, nullptr);
}

// Only calls that are safe in a signal handler: fstat and shutdown.
void Cut(int phase) {
  if (phase == kOpen) {
    const int fd = gFd.load();
    if (fd >= 0) shutdown(fd, SHUT_RDWR);
    return;
  }
  // Still opening: the connection's number is not known yet (Xlib may not even
  // have finished connecting), but it is one of the sockets opened since the
  // opening began, as nothing else on this thread opens one meanwhile.
  for (int fd = 0; fd < kLookedAt; ++fd) {
    struct stat st;
    if (!gSocketBefore[fd] && fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode)) shutdown(fd, SHUT_RDWR);
  }
}

// One look of the watchdog's: cuts once the thread has sat blocked long enough.
void Look() {
  // The handler runs on the thread the timer aims at: this is its CPU time.
  timespec used{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used) != 0) return;
  const int64_t cpuNs = int64_t{used.tv_sec} * 1'000'000'000 + used.tv_nsec;
  const bool blocked = gLastCpuNs >= 0 && cpuNs - gLastCpuNs < kBlockedCpuNs;
  gLastCpuNs = cpuNs;
  gBlockedLooks = blocked ? gBlockedLooks + 1 : 0;
  if (gBlockedLooks < kBlockedLooks) return;
  int phase = gPhase.load();
  if ((phase == kOpening || phase == kOpen) && gPhase.compare_exchange_strong(phase, kCut)) {
    Cut(phase);
  }
  SetTimer(0);
}

extern "C" void OnLook(int) {
  const int savedErrno = errno;  // the call it interrupted may look at errno next
  Look();
  errno = savedErrno;
}

}  // namespace

void DisplayCutOpening() {
  for (bool& was : gSocketBefore) was = false;
  for (const int fd : OpenSockets()) {
    if (fd < kLookedAt) gSocketBefore[fd] = true;
  }
  gLastCpuNs = -1;
  gBlockedLooks = 0;
  gFd = -1;
  // Installed once and kept: a look already on its way when the timer goes
  // finds the phase idle and does nothing.
  struct sigaction look {};
  look.sa_handler = OnLook;
  sigemptyset(&look.sa_mask);
  look.sa_flags = SA_RESTART;
  sigaction(WatchSignal(), &look, nullptr);
  // Aimed at this thread, so that its CPU time is the one looked at.
  sigevent event{};
  event.sigev_notify = SIGEV_THREAD_ID;
  event.sigev_signo = WatchSignal();
  event._sigev_un._tid = static_cast<pid_t>(syscall(SYS_gettid));
  gArmed = false;
  gHaveTimer = timer_create(CLOCK_MONOTONIC, &event, &gTimer) == 0;
  gPhase = kOpening;
}

void DisplayCutOpened(int fd) {
  gFd = fd;
  int phase = kOpening;
  gPhase.compare_exchange_strong(phase, fd >= 0 ? kOpen : kClosing);
}

bool DisplayCutDone() { return gPhase.load() == kCut; }

bool DisplayCutClosing() {
  int phase = gPhase.load();
  while (phase != kCut && phase != kClosing) {
    if (gPhase.compare_exchange_weak(phase, kClosing)) return true;
  }
  return phase != kCut;
}

void DisplayCutEnd() {
  gPhase = kIdle;
  gFd = -1;
  if (gHaveTimer.exchange(false)) timer_delete(gTimer);
  gArmed = false;
}

void DisplayCutOnSignal() {
  const int savedErrno = errno;
  if (gHaveTimer.load() && !gArmed.exchange(true)) SetTimer(kLookNs);
  errno = savedErrno;
}
