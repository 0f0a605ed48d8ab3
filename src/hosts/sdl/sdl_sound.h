// The speaker's sound device, on a thread of its own. SDL's sound thread wakes
// for every buffer, sounding or silent, so the device is open only while the
// game plays: a sound or the game's moving (a flight's steps, a pause) opens
// it, half a second of silence with the game standing still closes it again,
// and a game waiting for a key has no sound thread running. A flight opens the
// device at its first step, so the bell at its end finds it open: opening one
// through a busy sound server can take longer than a player should wait. The
// speaker's events keep their samples across a reopening (see
// SpeakerSynth::Restart). Opening the device, which can take a while, never
// holds up the window or the game.
//
// DEPENDENCIES: SDL2's audio subsystem, started and stopped on this thread
// only. A sound server that stops answering would keep SDL's closing of the
// device waiting for ever: a stop that takes too long cuts the sockets the
// thread has opened, and the closing fails at once. LIMITATIONS: SDL's disk writer starts its file
// afresh at every opening, so with it the device, once opened, stays open.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "hosts/speaker_synth.h"

// The steady clock in nanoseconds: the time every speaker event is given in.
inline int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

class SdlSound {
 public:
  explicit SdlSound(SpeakerSynth& speaker) : speaker_(speaker) {}
  // Stops the thread, closing the device.
  ~SdlSound() { Stop(); }
  SdlSound(const SdlSound&) = delete;
  SdlSound& operator=(const SdlSound&) = delete;

  // Starts the thread, which starts SDL's audio subsystem (as the window
  // opens, so that it runs beside the game's first steps and holds up neither
  // them nor the window). Once only.
  void Begin();
  // The speaker has been handed an event: the device opens if it is closed.
  // Cheap; any thread.
  void SoundWaiting();
  // The game moves for the next ms milliseconds: the device opens if it is
  // closed, and stays open for the silence after. Cheap; any thread.
  void Moving(int ms);
  // Closes the device, stops SDL's audio subsystem and joins the thread.
  // Past a bound, the sound server's connection is cut under the closing.
  void Stop();

 private:
  void Run();
  // SDL's sound thread asking for samples.
  static void Callback(void* userdata, unsigned char* stream, int len);

  SpeakerSynth& speaker_;
  bool raised_ = false;  // the open device's sound thread has been raised (that thread's, reset at
                         // each opening)
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  bool waiting_ = false;  // the device is wanted: set by a sound or a move, cleared as it closes
  std::atomic<int64_t> movingUntilNs_{0};  // the steady clock's time the game's last move ends
  std::vector<int> socketsBefore_;         // the process's sockets before the thread began
  std::atomic<bool> ended_{false};         // the thread has closed everything
  std::thread thread_;
};
