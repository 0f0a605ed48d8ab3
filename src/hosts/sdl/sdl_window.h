// The window, on the game's own thread: SDL's events are taken, and the latest
// picture the game handed over is drawn, inside the game's waits, at most once
// per display refresh; between them the thread sleeps on the X connection and
// the signals' wake descriptor, so an idle window costs nothing. The speaker's
// sound thread starts as the window opens.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "hosts/sdl/frame_image.h"
#include "hosts/sdl/sdl_gamepad.h"
#include "hosts/sdl/sdl_sound.h"
#include "hosts/speaker_synth.h"
#include "hosts/window_options.h"
#include "machine/backend.h"

// A PC's keyboard buffer holds this many keystrokes; the window's live keys
// wait in one as small.
constexpr int kTypeAheadKeystrokes = 15;

struct SDL_Window;
struct SDL_Surface;
struct SDL_Rect;
union SDL_Event;

class SdlWindow {
 public:
  using Clock = std::chrono::steady_clock;

  // Opens the window; Opened() says whether it could, and when it could not,
  // SDL's reason is on stderr. wakeFd is written by the ending signals'
  // handler, and every wait watches it; signalled() says whether one came. A
  // signal before or while the window opens ends the opening: the window
  // counts as open, and the run finds itself interrupted at its first wait.
  SdlWindow(const WindowOptions& options, SpeakerSynth& speaker, int wakeFd, bool (*signalled)());
  // Stops the sound thread, then closes the window.
  ~SdlWindow();

  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  bool Opened() const { return opened_; }
  // Keeps a copy of the picture and draws it when a refresh is due; else the
  // next wait draws it. Never waits for the display's refresh.
  void Present(const Display& display);
  // Takes SDL's events first when no key is waiting.
  bool PollKey(HostKey& key);
  bool HasKey() const { return !keys_.empty(); }
  // Why the run must end: the window closed or lost, Ctrl+C, a signal.
  HostInterrupt Interrupted() const;
  // Takes SDL's events and draws a waiting picture when a refresh is due,
  // until the run is interrupted, until (when given) has passed, or, with
  // forKey, until a key is waiting, or, when given, until woken is set.
  void Wait(std::optional<Clock::time_point> until, bool forKey,
            const std::atomic<bool>* woken = nullptr);
  // The speaker has a new event, or the game moves for ms milliseconds: the
  // sound thread readies the device.
  // The title names where a match stands (text), or the game again ("").
  void ShowStatus(const std::string& text);
  void SoundWaiting() { sound_.SoundWaiting(); }
  void Moving(int ms) { sound_.Moving(ms); }

 private:
  bool Open();
  void Close();
  void TakeEvents();
  // Sleeps on the X connection, the wake descriptor and the controllers'
  // device folders for up to timeoutMs (-1: no limit).
  void Block(int timeoutMs);
  // The milliseconds until the wait must look again: the end of the wait, a
  // due refresh, the title's change back, SDL's screen-saver heartbeat where
  // the server's saver is not held off, a pad being set up; -1 for none.
  int NextLookMs(std::optional<Clock::time_point> until, Clock::time_point now) const;
  // When the picture held may be drawn next (if there is one to draw).
  Clock::time_point DrawAt() const;
  bool DrawDue(Clock::time_point now) const;
  bool Refresh();
  void Handle(const SDL_Event& event);
  bool AddKeys(const std::vector<HostKey>& keys);
  void Draw();
  void DrawScaled(const uint8_t* colours, SDL_Surface* surface, const SDL_Rect& target, int scale);
  void HoldPictureSize(int drawW, int drawH);
  void ToggleFullscreen();
  void SaveScreenshot();
  void ConnectionLost();
  void WindowLost();
  void Interrupt(HostInterrupt why);

  WindowOptions options_;
  SpeakerSynth& speaker_;
  const int wakeFd_;
  bool (*const signalled_)();
  bool opened_ = false;
  bool closing_ = false;   // the run is over: a refused request is no news
  bool lost_ = false;      // the display server's connection is gone: SDL is not called again
  int connectionFd_ = -1;  // the X connection, -1 when none
  HostInterrupt interrupt_ = HostInterrupt::Nothing;
  std::deque<HostKey> keys_;  // live keys waiting for the game (the type-ahead)

  SDL_Window* window_ = nullptr;
  SDL_Surface* oddDepth_ = nullptr;  // the picture in 32 bits, for a display of another depth
  std::string failure_;              // why the window could not be opened
  bool fullscreen_ = false;
  Clock::duration refresh_ = std::chrono::microseconds(16667);
  Clock::time_point lastDraw_{};
  Clock::time_point openedAt_{};
  Frame frame_;                     // the picture the game handed over last
  bool framePending_ = false;       // handed over and not drawn yet
  bool pictureShown_ = false;       // a picture of the game's has been drawn
  bool redraw_ = true;              // exposed, resized: drawn again
  bool sizeHeld_ = false;           // the window's smallest size has been set
  bool eventsTaken_ = false;        // the last look found events: look once more soon
  Clock::time_point titleUntil_{};  // when the title says what PrtSc did, until then
  Clock::time_point screenSaverDue_{};
  bool saverAsked_ = false;            // the server has been asked to hold its saver off
  bool saverHeld_ = false;             // no wait needs to wake to keep the saver off
  Clock::time_point devicesSettle_{};  // until then a pad may be being set up
  std::vector<uint8_t> colours_;
  std::vector<HostKey> eventKeys_;
  Gamepad gamepad_;  // a game controller, typing keys
  SdlSound sound_;   // started by the first picture, stopped before the window closes
};
