// The window, on a thread of its own: it takes SDL's events (keys, closing,
// resizing), shows the latest picture the game handed over at most once per
// display refresh, and starts the speaker's sound thread once the first
// picture is shown. The game thread never waits for any of it.
#pragma once

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "machine/backend.h"
#include "hosts/sdl/frame_image.h"
#include "hosts/sdl/sdl_host.h"
#include "hosts/sdl/sdl_sound.h"
#include "hosts/speaker_synth.h"

// What the game thread and the window thread share. The game thread waits on
// wakeFd, an eventfd that is written whenever a key comes or the run must end;
// a signal handler may write it too.
struct HostLink {
  explicit HostLink(int wakeFdIn) : wakeFd(wakeFdIn) {}

  std::mutex mutex;
  std::deque<HostKey> keys;  // live keys waiting for the game
  Frame frame;               // the picture the game handed over last
  uint64_t frameSerial = 0;  // counts the pictures handed over
  std::atomic<HostInterrupt> interrupt{HostInterrupt::Nothing};
  const int wakeFd;

  void Wake() const {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(wakeFd, &one, sizeof one);
  }
  // The first reason given stays.
  void Interrupt(HostInterrupt why) {
    HostInterrupt nothing = HostInterrupt::Nothing;
    interrupt.compare_exchange_strong(nothing, why);
    Wake();
  }
};

// A PC's keyboard buffer holds this many keystrokes; the window's live keys
// wait in one as small.
constexpr int kTypeAheadKeystrokes = 15;

class SdlWindow {
 public:
  // Opens the window; Opened() says whether it could, and when it could not,
  // SDL's reason is on stderr. signalled() says whether a signal has ended the
  // run; the opening is not waited for after that.
  SdlWindow(const WindowOptions& options, HostLink& link, SpeakerSynth& speaker, bool (*signalled)());
  // Stops and joins the window thread, which stops the sound thread first.
  ~SdlWindow();

  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  bool Opened() const { return opened_; }
  // Tells the window thread that a new picture is waiting. Cheap; any thread.
  void FrameReady();
  // Tells the sound thread that the speaker has a new event. Cheap; any thread.
  void SoundWaiting() { sound_.SoundWaiting(); }
  // Tells the sound thread that the game moves for ms milliseconds. Cheap; any thread.
  void Moving(int ms) { sound_.Moving(ms); }

 private:
  struct Parts;  // the SDL objects, known to the window thread only

  void StartVideo(bool (*signalled)());
  void Run(std::promise<bool>& opened);
  bool Open(Parts& parts);
  void Close(Parts& parts);
  void WaitForEvents(Parts& parts, int timeoutMs);
  void Handle(Parts& parts, const void* event);
  bool AddKeys(const std::vector<HostKey>& keys);
  void Draw(Parts& parts);
  void ToggleFullscreen(Parts& parts);
  void SaveScreenshot(Parts& parts);
  void Wake();
  void ConnectionLost();
  void WindowLost();

  WindowOptions options_;
  HostLink& link_;
  SpeakerSynth& speaker_;
  bool opened_ = false;
  int wakeFd_ = -1;                // eventfd: a picture is waiting, or stop
  std::atomic<int> connectionFd_{-1};  // the X connection, -1 when none
  std::atomic<pid_t> threadId_{0};     // the window thread's, for the kernel's account of it
  std::atomic<bool> stop_{false};
  std::atomic<bool> lost_{false};
  std::atomic<bool> soundClosing_{false};
  std::atomic<bool> openingGivenUp_{false};  // a signal came before the window was open
  std::vector<int> socketsBefore_;  // the sockets open before the window thread began  // the window thread is stopping the sound thread
  bool closingDisplay_ = false;  // window thread only: SDL is closing the window
  std::atomic<bool> wakePending_{false};
  std::atomic<uint32_t> wakeEvent_{0};
  std::future<void> finished_;     // ready once the window thread has closed everything
  SdlSound sound_;                 // begun and stopped by the window thread
  std::thread thread_;
};
