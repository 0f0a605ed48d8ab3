// The window on the game's thread: opening and closing it, and the wait that
// takes SDL's events and draws the picture at the display's pace.
#include "hosts/sdl/sdl_window.h"

#include <SDL.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "hosts/sdl/display_cut.h"
#include "hosts/sdl/x11_watch.h"

namespace {

using Clock = SdlWindow::Clock;

constexpr const char* kTitle = "DisketteDuel";
// SDL keeps the screen saver off by telling the server so from its event pump
// every 30 s: unless the server's saver is held off for the window's
// connection, a wait that sees no event still looks that often.
constexpr auto kScreenSaverLook = std::chrono::seconds(29);
// A controller's node is made before the device manager has set it up and
// told SDL: for a while after a change in the device folders the wait looks
// often, until SDL has heard of the pad.
constexpr auto kDevicesSettle = std::chrono::milliseconds(1500);
constexpr int kDevicesSettleLookMs = 100;
// After events, one more look a moment later: an input method that answers
// over its own connection (not the X one the wait sleeps on) is heard then.
constexpr int kFollowUpMs = 50;
// How long a window that opened waits for the game's first picture before it
// draws a black one.
constexpr auto kFirstPictureGrace = std::chrono::milliseconds(100);
// Without an X connection to sleep on (another video driver), the wait looks
// at SDL's events this often.
constexpr int kNoConnectionLookMs = 10;

// The window whose handlers these are: the X library's take no argument of ours.
SdlWindow* gWindow = nullptr;

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

// Whether a display server is named at all: without one there is no window to try for.
bool DisplayNamed() {
  return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("SDL_VIDEODRIVER");
}

// SDL's settings for the game's window, set before its video starts.
void SetSdlHints() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // the host handles SIGINT and SIGTERM
  // A 640 x 480 picture of 16 colours needs no graphics card, and starting one
  // (or SDL's probe of whether it is a fast one) costs more than the game's whole
  // start-up: the window's picture is the display server's own (Draw).
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
}

// The largest whole-number scale at which the picture fits into w x h, at least 1.
int FittingScale(int w, int h) {
  return std::max(1, std::min(w / kScreenWidth, h / kScreenHeight));
}

int MsUntil(Clock::time_point when, Clock::time_point now) {
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(when - now).count();
  return static_cast<int>(std::clamp<int64_t>(ms, 0, INT32_MAX));
}

}  // namespace

// The smallest window the player may size it to: the one that still holds the
// picture at scale 1. On a high-density display the window is measured in
// points and drawn in pixels (drawW x drawH), so it is sized in points from
// pixels.
void SdlWindow::HoldPictureSize(int drawW, int drawH) {
  int windowW = 0, windowH = 0;
  SDL_GetWindowSize(window_, &windowW, &windowH);
  if (windowW > 0 && windowH > 0 && drawW > 0 && drawH > 0) {
    SDL_SetWindowMinimumSize(window_, std::max(1, kScreenWidth * windowW / drawW),
                             std::max(1, kScreenHeight * windowH / drawH));
  }
}

SdlWindow::SdlWindow(const WindowOptions& options, SpeakerSynth& speaker, int wakeFd,
                     bool (*signalled)())
    : options_(options),
      speaker_(speaker),
      wakeFd_(wakeFd),
      signalled_(signalled),
      sound_(speaker) {
  // A PulseAudio server (or one that speaks its protocol) queues only about one
  // of the speaker's small buffers unless asked for more, and then runs dry
  // whenever a busy machine keeps the sound thread waiting. A player's own
  // setting wins. Set before the sound thread starts: the environment is no
  // place to write while other threads may be reading it.
  if (!options_.mute) setenv("PULSE_LATENCY_MSEC", std::to_string(kSoundServerQueueMs).c_str(), 0);
  gWindow = this;
  DisplayCutOpening();
  // A signal before the opening: nothing is begun, the run ends at its first wait.
  if (signalled_()) {
    opened_ = true;
    DisplayCutEnd();
    gWindow = nullptr;
    return;
  }
  const bool ok = X11Guarded([](void*) { gWindow->opened_ = gWindow->Open(); }, nullptr) && opened_;
  if (ok) DisplayCutOpened(connectionFd_);
  // The watchdog cut the opening short (a signal, and a server that stopped
  // answering): the run ends as with a display server gone while the window
  // opens.
  if (DisplayCutDone()) lost_ = true;
  if (!ok && !lost_ && !signalled_()) {
    std::cerr << "dskduel: no window could be opened: " << failure_ << '\n';
  }
  // A display server that goes away while the window opens, or a signal then,
  // ends the run the way one later does (exit code 255, the files written),
  // not as a missing display: the window counts as open, and the game's first
  // wait finds the run interrupted.
  opened_ = ok || lost_ || signalled_();
  if (!ok) {
    Close();
    return;
  }
  // The sound thread at once, so that its start runs beside the game's first
  // steps. The window's first picture is the game's own, drawn as soon as it
  // is handed over: a blank one before it would only hold back the title by an
  // update of the window.
  if (!options_.mute) sound_.Begin();
}

SdlWindow::~SdlWindow() { Close(); }

bool SdlWindow::Open() {
  if (!DisplayNamed()) {
    failure_ = "no display server is named (DISPLAY is not set)";
    return false;
  }
  const auto fail = [this] {
    failure_ = SDL_GetError();
    if (failure_.empty()) failure_ = "SDL gave no reason";
    return false;
  };
  // From SDL's first request on, a lost connection or a refused request ends
  // the run through its own way out instead of Xlib's exit().
  X11CatchEarly([] { gWindow->ConnectionLost(); }, [] { gWindow->WindowLost(); });
  SetSdlHints();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail();
  if (signalled_()) return false;
  // With the display server named unreachable, SDL falls back to a driver that
  // shows nothing, and the game would wait for keys in a window no one can see.
  // Only a player who asks for such a driver by name gets it.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!IsSet("SDL_VIDEODRIVER") && driver != nullptr &&
      (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
    const char* display = std::getenv("DISPLAY");
    failure_ = std::string("no display server answered (DISPLAY=") +
               (display != nullptr ? display : "") + "), and SDL's " + driver +
               " driver shows nothing";
    return false;
  }
  // For the tests alone: a pause while the window opens, so that a signal or a
  // lost display can be made to come just then.
  if (const char* pause = std::getenv("DSKDUEL_TEST_OPENING_PAUSE_MS")) {
    std::fputs("dskduel: the window's opening pauses (DSKDUEL_TEST_OPENING_PAUSE_MS)\n", stderr);
    SDL_Delay(static_cast<Uint32>(std::atoi(pause)));
  }

  // A window larger than the desktop would hang off its edges with no way to
  // see the rest, so --scale is lowered to what fits.
  SDL_Rect usable{};
  const bool knowsDesktop = SDL_GetDisplayUsableBounds(0, &usable) == 0;
  const int fitting = knowsDesktop ? FittingScale(usable.w, usable.h) : 1;
  int scale = options_.scale;
  if (scale <= 0) {
    scale = fitting;
  } else if (knowsDesktop && scale > fitting) {
    std::fprintf(stderr, "dskduel: --scale %d does not fit the desktop (%d x %d); using %d\n",
                 scale, usable.w, usable.h, fitting);
    scale = fitting;
  }
  Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE;
  fullscreen_ = options_.fullscreen;
  if (fullscreen_) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             kScreenWidth * scale, kScreenHeight * scale, flags);
  if (window_ == nullptr) return fail();
  // A lost connection or a refused request ends the run through its own way
  // out (the files written, the exit code ours) instead of Xlib's exit().
  if (X11CatchTrouble(
          window_, [] { gWindow->ConnectionLost(); }, [] { gWindow->WindowLost(); })) {
    connectionFd_ = X11ConnectionFd(window_);
    X11WatchDestroy();
  }
  // The window's own picture, which the game draws into (Draw).
  if (SDL_GetWindowSurface(window_) == nullptr) return fail();

  SDL_DisplayMode mode{};
  const int displayIndex = SDL_GetWindowDisplayIndex(window_);
  if (SDL_GetCurrentDisplayMode(std::max(0, displayIndex), &mode) == 0 && mode.refresh_rate > 0) {
    refresh_ = std::chrono::microseconds(1000000 / mode.refresh_rate);
  }
  if (fullscreen_) SDL_ShowCursor(SDL_DISABLE);
  SDL_StartTextInput();
  openedAt_ = Clock::now();
  return true;
}

void SdlWindow::Close() {
  if (gWindow != this) return;  // closed already
  closing_ = true;
  // One round trip first, while the watchdog may still cut: a server that has
  // stopped answering holds it up until an ending signal's watchdog cuts the
  // connection, and the window is then left as a lost one is.
  if (!lost_ && window_ != nullptr) X11Sync(X11DisplayOf(window_));
  if (!DisplayCutClosing()) lost_ = true;
  // The sound thread before SDL stops: its device calls into the speaker, and
  // SDL's audio goes with SDL.
  sound_.Stop();
  StopGamepads(gamepad_);
  if (lost_) {
    // The display server has gone: SDL's closing would wait for it for ever
    // (it waits to see the window unmapped), so SDL is left to the end of the
    // process, which follows at once.
    X11ForgetDisplay();
  } else {
    // SDL's other connections to a display server that goes away under the
    // closing would make Xlib end the process: the rest of the closing is left
    // off then.
    X11Guarded(
        [](void* arg) {
          auto* w = static_cast<SdlWindow*>(arg);
          if (w->oddDepth_ != nullptr) SDL_FreeSurface(w->oddDepth_);
          void* display = X11DisplayOf(w->window_);
          if (w->window_ != nullptr) SDL_DestroyWindow(w->window_);
          X11Sync(display);
          SDL_Quit();
        },
        this);
    X11ForgetDisplay();
    SDL_TLSCleanup();
  }
  DisplayCutEnd();
  window_ = nullptr;
  oddDepth_ = nullptr;
  gWindow = nullptr;
}

void SdlWindow::ConnectionLost() {
  lost_ = true;
  Interrupt(HostInterrupt::Quit);
}

void SdlWindow::WindowLost() {
  if (interrupt_ == HostInterrupt::Nothing && !closing_) {
    std::cerr << "dskduel: the display server refused a request for the window; the game ends\n";
  }
  Interrupt(HostInterrupt::Quit);
}

// The first reason given stays.
void SdlWindow::Interrupt(HostInterrupt why) {
  if (interrupt_ == HostInterrupt::Nothing) interrupt_ = why;
}

HostInterrupt SdlWindow::Interrupted() const {
  if (interrupt_ != HostInterrupt::Nothing) return interrupt_;
  return signalled_() ? HostInterrupt::Quit : HostInterrupt::Nothing;
}

void SdlWindow::Present(const Display& display) {
  if (window_ == nullptr) return;
  // A key-polling loop hands over the same picture again and again; drawing
  // it once is enough.
  if (frame_.CopyFrom(display) || !pictureShown_) framePending_ = true;
  // The game hands a picture over as it starts to wait: shown now when a
  // refresh is due, else by the wait.
  Refresh();
}

// A caller that polls between waits of its own (the network's handshake) is
// still heard: the events are taken when no key is waiting.
// A title that says what PrtSc did keeps it for its two seconds; the status
// follows when the game's name comes back.
void SdlWindow::ShowStatus(const std::string& text) {
  gamepad_.name = text.empty() ? kTitle : text;
  if (window_ == nullptr || lost_ || titleUntil_ != Clock::time_point{}) return;
  const std::string said = PadAnnouncement(gamepad_);
  if (said == gamepad_.announced) return;
  gamepad_.announced = said;
  SDL_SetWindowTitle(window_, said.c_str());
}

bool SdlWindow::PollKey(HostKey& key) {
  if (keys_.empty() && window_ != nullptr && !lost_) {
    TakeEvents();
    Refresh();
  }
  if (keys_.empty()) return false;
  key = keys_.front();
  keys_.pop_front();
  return true;
}

// Puts the game's name back in the title and draws a waiting picture, when
// either is due; true when it called SDL (which may have read events).
bool SdlWindow::Refresh() {
  if (window_ == nullptr || lost_ || Interrupted() != HostInterrupt::Nothing) return false;
  const Clock::time_point now = Clock::now();
  if (titleUntil_ != Clock::time_point{} && now >= titleUntil_) {
    gamepad_.announced = PadAnnouncement(gamepad_);
    SDL_SetWindowTitle(window_, gamepad_.announced.c_str());
    titleUntil_ = {};
    return true;
  }
  if (!DrawDue(now)) return false;
  Draw();
  if (pictureShown_ && !saverAsked_) {
    // Starting SDL's game controllers takes a while: once the first picture is shown.
    StartGamepads(gamepad_);
    // With the server's saver suspended for as long as the window lasts, a
    // wait need not wake to keep it off (nor when the player lets it come:
    // SDL then does not keep it off either). A desktop's own saver heeds the
    // request SDL makes over the session bus, where there is one.
    saverAsked_ = true;
    saverHeld_ = SDL_IsScreenSaverEnabled() == SDL_TRUE || X11SuspendScreenSaver(window_);
  }
  return true;
}

void SdlWindow::Wait(std::optional<Clock::time_point> until, bool forKey,
                     const std::atomic<bool>* woken) {
  if (window_ == nullptr || lost_) {
    // Nothing to show or take: only the signals' wake descriptor and the clock.
    while (Interrupted() == HostInterrupt::Nothing) {
      const Clock::time_point now = Clock::now();
      if ((until && now >= *until) || (woken != nullptr && woken->load())) return;
      pollfd fd{wakeFd_, POLLIN, 0};
      poll(&fd, 1, until ? std::max(1, MsUntil(*until, now)) : -1);
    }
    return;
  }
  for (;;) {
    TakeEvents();
    if (Interrupted() != HostInterrupt::Nothing || (forKey && HasKey())) return;
    if (woken != nullptr && woken->load()) return;
    if (Refresh()) continue;  // the calls may have read events off the connection: take them first
    const Clock::time_point now = Clock::now();
    if (until && now >= *until) return;
    Block(NextLookMs(until, now));
  }
}

Clock::time_point SdlWindow::DrawAt() const {
  // Until the game hands over its first picture the window waits a moment for
  // it, rather than drawing a black one first (it was exposed as it opened):
  // the title is then the first picture, an update of the window sooner.
  if (!framePending_ && !pictureShown_) return openedAt_ + kFirstPictureGrace;
  // The game's first picture is drawn at once: waiting a refresh after an
  // exposure would only hold back the title.
  if (!pictureShown_) return Clock::time_point::min();
  return lastDraw_ + refresh_;
}

bool SdlWindow::DrawDue(Clock::time_point now) const {
  return (framePending_ || redraw_) && now >= DrawAt();
}

int SdlWindow::NextLookMs(std::optional<Clock::time_point> until, Clock::time_point now) const {
  constexpr Clock::time_point kNever = Clock::time_point::max();
  Clock::time_point next = saverHeld_ ? kNever : screenSaverDue_;
  if (until) next = std::min(next, *until);
  if (framePending_ || redraw_) next = std::min(next, DrawAt());
  if (titleUntil_ != Clock::time_point{}) next = std::min(next, titleUntil_);
  int ms = next == kNever ? -1 : std::max(1, MsUntil(next, now));
  const auto atMost = [&ms](int limit) { ms = ms < 0 ? limit : std::min(ms, limit); };
  if (eventsTaken_) atMost(kFollowUpMs);
  if (now < devicesSettle_) atMost(kDevicesSettleLookMs);
  // SDL reads a controller only when its events are pumped.
  return GamepadWaitMs(gamepad_, ms);
}

// Every event queued so far has been taken (SDL_PollEvent's last, empty look
// flushed the requests and emptied Xlib's queue), so the connection's
// descriptor tells the truth.
void SdlWindow::Block(int timeoutMs) {
  if (connectionFd_ < 0 && (timeoutMs < 0 || timeoutMs > kNoConnectionLookMs)) {
    timeoutMs = kNoConnectionLookMs;
  }
  // poll() passes over a descriptor of -1.
  pollfd fds[3] = {
      {wakeFd_, POLLIN, 0}, {connectionFd_, POLLIN, 0}, {gamepad_.devices.fd, POLLIN, 0}};
  poll(fds, 3, timeoutMs);
  if ((fds[0].revents & POLLIN) != 0) {
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t drained = read(wakeFd_, &count, sizeof count);
  }
  if ((fds[2].revents & POLLIN) != 0 && DevicesChanged(gamepad_.devices)) {
    devicesSettle_ = Clock::now() + kDevicesSettle;
  }
}

void SdlWindow::TakeEvents() {
  eventsTaken_ = false;
  SDL_Event event;
  while (!lost_ && SDL_PollEvent(&event) != 0) {
    eventsTaken_ = true;
    Handle(event);
  }
  const Clock::time_point now = Clock::now();
  if (now >= screenSaverDue_) screenSaverDue_ = now + kScreenSaverLook;
}
