// The host a player meets: the game thread's side of the window (keys, waits,
// pictures handed over), the speaker, and the way out on a closed window or a
// signal. Without a window it reads keys from the terminal instead.
#include "platform/sdl/sdl_host.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>

#include "platform/program_exit.h"
#include "platform/sdl/sdl_window.h"
#include "platform/speaker_synth.h"
#include "platform/sdl/terminal.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kExitOnClose = 255;

// A signal handler can reach nothing but globals, so SIGINT and SIGTERM are the
// one thing this program keeps in them: the signal seen, and a pipe that wakes
// whoever waits on the terminal.
std::atomic<int> gSignal{0};
std::atomic<int> gWakeFd{-1};

extern "C" void OnSignal(int signal) {
  gSignal.store(signal);
  const int fd = gWakeFd.load();
  if (fd >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(fd, &byte, 1);
  }
}

// Routes SIGINT and SIGTERM to the host for its lifetime, then puts back what was there.
class SignalRoute {
 public:
  SignalRoute() {
    gSignal = 0;
    if (pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) pipe_[0] = pipe_[1] = -1;
    gWakeFd = pipe_[1];
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &oldInt_);
    sigaction(SIGTERM, &action, &oldTerm_);
  }
  ~SignalRoute() {
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
    gWakeFd = -1;
    if (pipe_[0] >= 0) close(pipe_[0]);
    if (pipe_[1] >= 0) close(pipe_[1]);
  }
  SignalRoute(const SignalRoute&) = delete;
  SignalRoute& operator=(const SignalRoute&) = delete;

  int WakeFd() const { return pipe_[0]; }
  bool Signalled() const { return gSignal.load() != 0; }

 private:
  int pipe_[2] = {-1, -1};
  struct sigaction oldInt_ {};
  struct sigaction oldTerm_ {};
};

class SdlHost final : public Backend {
 public:
  explicit SdlHost(const SdlOptions& options)
      : start_(Clock::now()), speaker_(kSpeakerSampleRate, kSpeakerBufferSamples) {
    // The game's delays are a few milliseconds; the kernel's default leeway of
    // 50 microseconds on every wake-up would be a percent of each.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    speaker_.SetVolume(options.volume);
    window_ = std::make_unique<SdlWindow>(options, link_, speaker_, gSignal);
    if (!window_->Opened()) {
      window_.reset();
      terminal_ = std::make_unique<Terminal>(STDIN_FILENO);
    }
    sound_ = window_ != nullptr && !options.mute;
  }

  bool HasDisplay() override { return window_ != nullptr; }

  void Present(const Display& display) override {
    if (window_ == nullptr) return;
    {
      std::lock_guard<std::mutex> lock(link_.mutex);
      // A key-polling loop hands over the same picture again and again; drawing
      // it once is enough.
      if (!link_.frame.CopyFrom(display) && link_.frameSerial != 0) return;
      ++link_.frameSerial;
    }
    window_->FrameReady();
  }

  bool PollKey(HostKey& key) override {
    if (terminal_ != nullptr) {
      EndIfSignalled();
      return terminal_->PollKey(key);
    }
    std::lock_guard<std::mutex> lock(link_.mutex);
    EndIfClosed();
    if (link_.keys.empty()) return false;
    key = link_.keys.front();
    link_.keys.pop_front();
    return true;
  }

  bool WaitKey(int timeoutMs) override {
    if (terminal_ != nullptr) {
      EndIfSignalled();
      const bool ready = terminal_->WaitKey(timeoutMs, signals_.WakeFd());
      EndIfSignalled();
      return ready;
    }
    std::unique_lock<std::mutex> lock(link_.mutex);
    const auto ready = [this] { return link_.quit || !link_.keys.empty(); };
    if (timeoutMs < 0) {
      link_.changed.wait(lock, ready);
    } else {
      link_.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
    }
    EndIfClosed();
    return !link_.keys.empty();
  }

  void Sleep(int ms) override {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(ms, 0));
    if (terminal_ != nullptr) {
      EndIfSignalled();
      pollfd fd{signals_.WakeFd(), POLLIN, 0};
      for (Clock::time_point now = Clock::now(); now < deadline; now = Clock::now()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        poll(&fd, fd.fd >= 0 ? 1 : 0, static_cast<int>(left));
        EndIfSignalled();
      }
      return;
    }
    // A sleep ends a little after its time. When the next one follows at once
    // (a flight's Delay after Delay), it is that much shorter, so a run of
    // delays keeps the pace of a PC's timer instead of falling behind.
    Clock::time_point target = deadline;
    if (Clock::now() - lastWake_ < kCarryWindow) {
      target -= std::min(lastOvershoot_, (deadline - Clock::now()) / 2);
    }
    // The window thread keeps taking events meanwhile, so the window stays alive
    // through a long delay, and a closed window ends the wait at once.
    std::unique_lock<std::mutex> lock(link_.mutex);
    link_.changed.wait_until(lock, target, [this] { return link_.quit; });
    EndIfClosed();
    lastWake_ = Clock::now();
    lastOvershoot_ = std::max(Clock::duration::zero(), lastWake_ - target);
  }

  uint64_t NowMs() override {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count());
  }

  void ToneOn(int hz) override {
    if (sound_) speaker_.ToneOn(NowNs(), hz);
  }
  void ToneOff() override {
    if (sound_) speaker_.ToneOff(NowNs());
  }
  void Beep() override {
    if (sound_) speaker_.Beep(NowNs());
  }

 private:
  static int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
  }

  // Called with link_.mutex held.
  void EndIfClosed() const {
    if (link_.quit) throw ProgramExit{kExitOnClose};
  }
  void EndIfSignalled() const {
    if (signals_.Signalled()) throw ProgramExit{kExitOnClose};
  }

  static constexpr Clock::duration kCarryWindow = std::chrono::milliseconds(2);

  Clock::time_point start_;
  Clock::time_point lastWake_{};
  Clock::duration lastOvershoot_{};
  SignalRoute signals_;
  HostLink link_;
  SpeakerSynth speaker_;
  bool sound_ = false;
  // Last, so the window thread is gone before what it uses.
  std::unique_ptr<Terminal> terminal_;
  std::unique_ptr<SdlWindow> window_;
};

}  // namespace

std::unique_ptr<Backend> MakeSdlHost(const SdlOptions& options) {
  return std::make_unique<SdlHost>(options);
}
