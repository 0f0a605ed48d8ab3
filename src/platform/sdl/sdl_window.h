// The window, on a thread of its own: it takes SDL's events (keys, closing,
// resizing), shows the latest picture the game handed over at most once per
// display refresh, and runs the speaker's sound device. The game thread never
// waits for any of it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/backend.h"
#include "platform/sdl/frame_image.h"
#include "platform/sdl/sdl_host.h"
#include "platform/speaker_synth.h"

// What the game thread and the window thread share.
struct HostLink {
  std::mutex mutex;
  std::condition_variable changed;  // a key has come, or the run must end
  std::deque<HostKey> keys;
  bool quit = false;                // the window was closed or a signal came
  Frame frame;                      // the picture the game handed over last
  uint64_t frameSerial = 0;         // counts the pictures handed over

  void EndRun() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      quit = true;
    }
    changed.notify_all();
  }
};

class SdlWindow {
 public:
  // Opens the window; Opened() says whether it could. quitRequested is polled
  // for signals that ask the program to end.
  SdlWindow(const SdlOptions& options, HostLink& link, SpeakerSynth& speaker,
            const std::atomic<int>& quitRequested);
  ~SdlWindow();

  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  bool Opened() const { return opened_; }
  // The display server has gone: the run ends, and the window thread, which
  // can do nothing more, is left to the end of the process.
  void ConnectionLost();
  // Tells the window thread that a new picture is waiting. Cheap; any thread.
  void FrameReady();

 private:
  struct Parts;  // the SDL objects, known to the window thread only

  void Run(std::promise<bool>& opened);
  bool Open(Parts& parts);
  void Close(Parts& parts);
  void Handle(Parts& parts, const void* event);
  void Draw(Parts& parts);
  void ToggleFullscreen(Parts& parts);
  void SaveScreenshot(Parts& parts);
  void Wake();

  SdlOptions options_;
  HostLink& link_;
  SpeakerSynth& speaker_;
  const std::atomic<int>& quitRequested_;
  bool opened_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<bool> lost_{false};
  std::atomic<bool> wakePending_{false};
  std::atomic<uint32_t> wakeEvent_{0};
  std::thread thread_;
};
