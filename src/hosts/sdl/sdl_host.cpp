// The host a player meets: an SDL window, its keys and the speaker, all on the
// game's own thread, and the way out on a closed window or a signal. Without a
// window it reads keys from the terminal instead.
//
// Threads: the game's thread does everything the window needs, inside the
// game's waits (SDL's events, drawing at the display's pace); the sound device
// runs on threads of its own (sdl_sound.h), the network on its own. Whatever
// wants to see each of SDL's events hooks into SdlWindow::Handle; a call that
// changes the window (its title, say) is made from the game's thread and needs
// no lock.
//
// DEPENDENCIES: SDL2 with its X11 driver; Linux (eventfd, ppoll, prctl,
// inotify, a timer signal aimed at one thread). LIMITATIONS: a lost X
// connection ends the run through its own way out only with libX11 1.7 or
// later; an older one ends the process at once, as Xlib always did. An X server
// without MIT-SCREEN-SAVER 1.1 cannot hold its screen saver off for the window,
// so a key wait there still wakes twice a minute for SDL to do it. The window
// takes events only while the game waits or polls for keys, so a game that
// computed for long without either would leave the window unanswered meanwhile
// (the game never does). With a video driver other than X11 there is no
// connection to sleep on, and a wait looks at SDL's events every few
// milliseconds. An input method that answers over a connection of its own is
// heard at the next event or shortly after the last one.
//
// Endings: a signal that would end the program (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT and the like) only marks the run interrupted and wakes the game's
// wait, which ends the run at its next call into the host; the files are
// written and the terminal put back. When the game's thread is blocked in a
// call to a display server that no longer answers, the signal's watchdog cuts
// the connection under it (display_cut.h). SIGPIPE is ignored by the program,
// so a closed pipe is a failed write, not a death.
#include "hosts/sdl/sdl_host.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <optional>

#include "hosts/ending_signals.h"
#include "hosts/sdl/display_cut.h"
#include "hosts/sdl/sdl_window.h"
#include "hosts/sdl/terminal.h"
#include "hosts/speaker_synth.h"

namespace {

using Clock = std::chrono::steady_clock;

// A signal handler can reach nothing but globals, so the signals are the one
// thing this program keeps in them: the signal seen, and the eventfd that
// wakes the game thread wherever it waits.
std::atomic<int> gSignal{0};
std::atomic<int> gWakeFd{-1};

extern "C" void OnSignal(int signal) {
  const int savedErrno = errno;  // the call it interrupted may look at errno next
  gSignal.store(signal);
  const int fd = gWakeFd.load();
  if (fd >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(fd, &one, sizeof one);
  }
  // The game's thread may be blocked in a call to a display server that no
  // longer answers, where the wake cannot reach it.
  DisplayCutOnSignal();
  errno = savedErrno;
}

// Routes the ending signals to the host for its lifetime, then puts back what
// was there. Owns the eventfd the game's waits watch.
class SignalRoute {
 public:
  SignalRoute() {
    gSignal = 0;
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    gWakeFd = wakeFd_;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < kEndingSignalCount; ++i) sigaction(kEndingSignals[i], &action, &old_[i]);
    // The program kept them blocked while it started; one that came meanwhile
    // arrives now and ends the run as any later one does.
    SetEndingSignalsBlocked(false);
  }
  ~SignalRoute() {
    for (int i = 0; i < kEndingSignalCount; ++i) sigaction(kEndingSignals[i], &old_[i], nullptr);
    gWakeFd = -1;
    if (wakeFd_ >= 0) close(wakeFd_);
  }
  SignalRoute(const SignalRoute&) = delete;
  SignalRoute& operator=(const SignalRoute&) = delete;

  int WakeFd() const { return wakeFd_; }
  static bool Signalled() { return gSignal.load() != 0; }

 private:
  int wakeFd_ = -1;
  struct sigaction old_[kEndingSignalCount] {};
};

class SdlHost final : public Backend {
 public:
  explicit SdlHost(const WindowOptions& options)
      : start_(Clock::now()), speaker_(kSpeakerSampleRate, kSpeakerBufferSamples) {
    // The game's delays are a few milliseconds; the kernel's default leeway of
    // 50 microseconds on every wake-up would be a percent of each.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    window_ =
        std::make_unique<SdlWindow>(options, speaker_, signals_.WakeFd(), SignalRoute::Signalled);
    if (!window_->Opened()) {
      window_.reset();
      terminal_ = std::make_unique<Terminal>(STDIN_FILENO);
    }
    sound_ = window_ != nullptr && !options.mute;
  }

  bool HasDisplay() override { return window_ != nullptr; }

  void Present(const Display& display) override {
    if (window_ != nullptr) window_->Present(display);
  }

  bool PollKey(HostKey& key) override {
    if (terminal_ != nullptr) return terminal_->PollKey(key);
    return window_->PollKey(key);
  }

  bool WaitKey(int timeoutMs) override {
    // Woken (the other player's key came over the network): the caller looks.
    if (Interrupted() != HostInterrupt::Nothing || TakeWake()) return false;
    if (terminal_ != nullptr) {
      const bool key = terminal_->WaitKey(timeoutMs, signals_.WakeFd());
      TakeWake();
      return key;
    }
    std::optional<Clock::time_point> deadline;
    if (timeoutMs >= 0) deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    window_->Wait(deadline, true, &woken_);
    TakeWake();
    return Interrupted() == HostInterrupt::Nothing && window_->HasKey();
  }

  bool Wakeable() override { return true; }
  void Wake() override {
    woken_.store(true);
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(signals_.WakeFd(), &one, sizeof one);
  }

  void Sleep(int ms) override {
    // The game moves (a flight, a pause): the sound device is made ready for
    // the sound that may end it.
    if (sound_) window_->Moving(ms);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(ms, 0));
    // A sleep ends a little after its time. When the next one follows at once
    // (a flight's Delay after Delay), it is that much shorter, so a run of
    // delays keeps the pace of a PC's timer instead of falling behind.
    Clock::time_point target = deadline;
    if (window_ != nullptr && Clock::now() - lastWake_ < kCarryWindow) {
      target -= std::min(lastOvershoot_, (deadline - Clock::now()) / 2);
    }
    // The window's events are taken meanwhile, so it stays alive through a
    // long delay; a closed window or a signal ends the sleep at once.
    if (window_ != nullptr) {
      window_->Wait(target, false);
    } else {
      while (Interrupted() == HostInterrupt::Nothing && Clock::now() < target) WaitForWake(target);
    }
    lastWake_ = Clock::now();
    lastOvershoot_ = std::max(Clock::duration::zero(), lastWake_ - target);
  }

  HostInterrupt Interrupted() override {
    if (signals_.Signalled()) return HostInterrupt::Quit;
    return window_ != nullptr ? window_->Interrupted() : HostInterrupt::Nothing;
  }

  uint64_t NowMs() override {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count());
  }

  void ToneOn(int hz) override {
    if (!sound_) return;
    speaker_.ToneOn(NowNs(), hz);
    window_->SoundWaiting();
  }
  // (An off needs no device: it either ends a sound the open device plays, or
  // is dropped as silence.)
  void ToneOff() override {
    if (sound_) speaker_.ToneOff(NowNs());
  }
  void Beep() override {
    if (!sound_) return;
    speaker_.Beep(NowNs());
    window_->SoundWaiting();
  }

  void ShowStatus(std::string_view text) override {
    if (window_ != nullptr) window_->ShowStatus(std::string(text));
  }

 private:
  static int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
  }

  // Without a window: sleeps until the wake eventfd is written (a signal) or
  // the deadline passes, then empties it; the caller looks again.
  void WaitForWake(Clock::time_point deadline) {
    pollfd fd{signals_.WakeFd(), POLLIN, 0};
    const auto left = std::max(Clock::duration::zero(), deadline - Clock::now());
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    timespec timeout{};
    timeout.tv_sec = static_cast<time_t>(ns / 1000000000);
    timeout.tv_nsec = static_cast<long>(ns % 1000000000);
    ppoll(&fd, 1, &timeout, nullptr);
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t drained = read(fd.fd, &count, sizeof count);
  }

  // Whether Wake was called since the last look; its write to the eventfd is
  // taken with it, so that the next wait sleeps again.
  bool TakeWake() {
    if (!woken_.exchange(false)) return false;
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t drained = read(signals_.WakeFd(), &count, sizeof count);
    return true;
  }

  static constexpr Clock::duration kCarryWindow = std::chrono::milliseconds(2);

  Clock::time_point start_;
  Clock::time_point lastWake_{};
  Clock::duration lastOvershoot_{};
  SignalRoute signals_;
  SpeakerSynth speaker_;
  bool sound_ = false;
  std::atomic<bool> woken_{false};  // Wake was called: the next WaitKey returns at once
  std::unique_ptr<Terminal> terminal_;
  // Last, so that it goes first: it stops the sound thread, which uses the
  // speaker, and closes the window while the signals still reach it.
  std::unique_ptr<SdlWindow> window_;
};

}  // namespace

std::unique_ptr<Backend> MakeSdlHost(const WindowOptions& options) {
  return std::make_unique<SdlHost>(options);
}
