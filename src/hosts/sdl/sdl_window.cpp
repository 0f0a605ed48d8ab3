// The window thread: SDL's video, the events turned into keys, the picture
// drawn at whole-number scale, centred, at the display's own pace, and the
// sound thread started once the first picture is shown.
#include "hosts/sdl/sdl_window.h"

#include <SDL.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "hosts/screenshot.h"
#include "hosts/sdl/sdl_gamepad.h"
#include "hosts/sdl/sdl_keys.h"
#include "hosts/sdl/socket_cut.h"
#include "hosts/sdl/video_start.h"
#include "hosts/sdl/x11_watch.h"
#include "hosts/sdl/x_window_size.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kTitle = "DisketteDuel";
// The longest the window thread sleeps when nothing happens: a backstop only,
// as every event, picture and stop wakes it at once (each wake-up costs SDL's
// whole event pump, so a shorter one is a visible share of an idle game's CPU).
constexpr int kIdleWakeMs = 1000;
// How long the game thread, ending the run, lets the window thread sit blocked
// before it cuts the display server's connection under a call that does not return.
constexpr auto kStopGrace = std::chrono::milliseconds(40);
// How often it looks meanwhile whether the thread is still at work.
constexpr auto kStopLook = std::chrono::milliseconds(2);

int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

// The window whose thread this is: the X library's handlers take no argument
// of ours, and only the window thread talks to the display server.
thread_local SdlWindow* tWindow = nullptr;

// Keystrokes in a run of keys: an extended key is its 0 and its scan code.
int Keystrokes(const std::deque<HostKey>& keys) {
  int count = 0;
  for (std::size_t i = 0; i < keys.size(); ++i, ++count) {
    if (keys[i].code == 0 && i + 1 < keys.size()) ++i;
  }
  return count;
}

// The CPU time a thread has used so far, or -1 when it cannot be read.
int64_t ThreadCpuNs(std::thread& thread) {
  clockid_t clock{};
  timespec used{};
  if (pthread_getcpuclockid(thread.native_handle(), &clock) != 0 || clock_gettime(clock, &used) != 0) {
    return -1;
  }
  return int64_t{used.tv_sec} * 1000000000 + used.tv_nsec;
}

// Whether the thread is running or waiting for a core (not blocked), from the
// kernel's own account of it.
bool IsRunnable(pid_t tid) {
  if (tid <= 0) return false;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", static_cast<int>(tid));
  std::FILE* file = std::fopen(path, "re");
  if (file == nullptr) return false;
  char line[512];
  const bool read = std::fgets(line, sizeof line, file) != nullptr;
  std::fclose(file);
  // The state follows the name in parentheses, which may itself hold any character.
  const char* close = read ? std::strrchr(line, ')') : nullptr;
  return close != nullptr && close[1] == ' ' && close[2] == 'R';
}

// Whether a display server is named at all: without one there is no window to try for.
bool DisplayNamed() { return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("SDL_VIDEODRIVER"); }

// SDL's settings for the game's window, set before its video starts.
void SetSdlHints() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // the host handles SIGINT and SIGTERM
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  // Presenting must never wait for a vertical blank; the pace is kept here.
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  // A 640 x 480 picture of 16 colours needs no graphics card, and starting one
  // (or SDL's probe of whether it is a fast one) costs more than the game's whole
  // start-up. SDL_RENDER_DRIVER in the environment still picks another renderer.
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
}

// The largest whole-number scale at which the picture fits into w x h, at least 1.
int FittingScale(int w, int h) { return std::max(1, std::min(w / kScreenWidth, h / kScreenHeight)); }

// The smallest window the player may size it to: the one that still holds the
// picture at scale 1. On a high-density display the window is measured in
// points and drawn in pixels, so it is sized in points from pixels.
void HoldPictureSize(SDL_Window* window, SDL_Renderer* renderer) {
  int windowW = 0, windowH = 0, drawW = 0, drawH = 0;
  SDL_GetWindowSize(window, &windowW, &windowH);
  SDL_GetRendererOutputSize(renderer, &drawW, &drawH);
  if (windowW > 0 && windowH > 0 && drawW > 0 && drawH > 0) {
    SDL_SetWindowMinimumSize(window, std::max(1, kScreenWidth * windowW / drawW),
                             std::max(1, kScreenHeight * windowH / drawH));
  }
}

}  // namespace

struct SdlWindow::Parts {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  bool fullscreen = false;
  Clock::duration refresh = std::chrono::microseconds(16667);
  Clock::time_point lastDraw{};
  Frame shown;  // the picture on the window now
  uint64_t shownSerial = 0;
  bool redraw = true;
  Clock::time_point titleUntil{};  // when the title says what PrtSc did, until then
  std::vector<uint8_t> colours;
  std::vector<HostKey> keys;
  std::string failure;  // why the window could not be opened
  bool sizeHeld = false;  // the window's smallest size has been set
  Gamepad gamepad;
};

SdlWindow::SdlWindow(const WindowOptions& options, HostLink& link, SpeakerSynth& speaker,
                     bool (*signalled)())
    : options_(options), link_(link), speaker_(speaker), sound_(speaker) {
  // A PulseAudio server (or one that speaks its protocol) queues only about one
  // of the speaker's small buffers unless asked for more, and then runs dry
  // whenever a busy machine keeps the sound thread waiting. A player's own
  // setting wins. Set before the window thread starts: the environment is no
  // place to write while other threads may be reading it.
  if (!options_.mute) setenv("PULSE_LATENCY_MSEC", std::to_string(kSoundServerQueueMs).c_str(), 0);
  wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  socketsBefore_ = OpenSockets();
  StartVideo(signalled);
  std::promise<bool> opened;
  std::future<bool> result = opened.get_future();
  std::promise<void> finished;
  finished_ = finished.get_future();
  thread_ = std::thread([this, promise = std::move(opened), done = std::move(finished)]() mutable {
    Run(promise);
    done.set_value();
  });
  // A display server that has stopped answering keeps the window opening for
  // ever; a signal meanwhile ends the run as it would later: the host is told
  // the window is up, the game's first wait finds the run interrupted, and the
  // closing cuts the connection the opening hangs on.
  while (result.wait_for(kStopLook) == std::future_status::timeout) {
    if (signalled()) {
      openingGivenUp_ = true;
      opened_ = true;
      return;
    }
  }
  opened_ = result.get();
}

SdlWindow::~SdlWindow() {
  stop_ = true;
  Wake();
  // The grace counts only while the window thread sits blocked: it may take
  // longer than that to close the window (under a sanitizer, on a loaded
  // machine), and cutting the connection under SDL's own closing of the window
  // leaves SDL waiting for an answer that never comes. Stopping the sound
  // thread blocks too (SDL's dummy driver takes 60 ms), but is no call to the
  // display server.
  int64_t lastCpuNs = ThreadCpuNs(thread_);
  Clock::time_point blockedSince = Clock::now();
  while (finished_.wait_for(kStopLook) == std::future_status::timeout) {
    const int64_t cpuNs = ThreadCpuNs(thread_);
    if (soundClosing_ || cpuNs != lastCpuNs || IsRunnable(threadId_.load())) {
      lastCpuNs = cpuNs;
      blockedSince = Clock::now();
      continue;
    }
    if (Clock::now() - blockedSince < kStopGrace) continue;
    // The window thread is stuck in a call to the display server (a server
    // that has stopped answering): cut the connection under it, and the call
    // fails, Xlib reports the connection lost, and the thread comes out.
    const int fd = connectionFd_.load();
    if (fd >= 0) {
      shutdown(fd, SHUT_RDWR);
    } else {
      // Still opening: the connection's number is not known yet (Xlib may not
      // even have finished connecting), but it is one of the sockets opened
      // since the window thread began, as nothing else opens one meanwhile.
      CutSocketsOpenedSince(socketsBefore_);
    }
    // Looked at again after another grace: a thread that blocked before its
    // connection existed finds it cut then.
    blockedSince = Clock::now();
  }
  thread_.join();
  if (wakeFd_ >= 0) close(wakeFd_);
}

void SdlWindow::ConnectionLost() {
  lost_ = true;
  link_.Interrupt(HostInterrupt::Quit);
  // Lost while SDL closes the window: the game thread cut a connection that
  // stopped answering. SDL would go on closing over the dead connection, and
  // one of its waits for the server's answer never ends (it spins). The
  // run is over and the process ends next, so the thread ends here instead,
  // in the middle of SDL's call; its joiner finds it gone.
  if (closingDisplay_) pthread_exit(nullptr);
}

void SdlWindow::WindowLost() {
  if (link_.interrupt.load() == HostInterrupt::Nothing && !stop_) {
    std::cerr << "dskduel: the display server refused a request for the window; the game ends\n";
  }
  link_.Interrupt(HostInterrupt::Quit);
}

void SdlWindow::FrameReady() {
  if (!wakePending_.exchange(true)) Wake();
}

void SdlWindow::Wake() {
  if (wakeFd_ >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(wakeFd_, &one, sizeof one);
  }
  // Without an X connection to wait on, the window thread waits in SDL.
  const uint32_t type = wakeEvent_.load();
  if (connectionFd_.load() >= 0 || type == 0 || lost_) return;
  SDL_Event event{};
  event.type = type;
  SDL_PushEvent(&event);
}

void SdlWindow::Run(std::promise<bool>& opened) {
  tWindow = this;
  threadId_ = gettid();
  Parts parts;
  struct Opening {
    SdlWindow* window;
    Parts* parts;
    bool ok;
  } opening{this, &parts, false};
  const bool ok = X11Guarded(
                      [](void* arg) {
                        auto* o = static_cast<Opening*>(arg);
                        o->ok = o->window->Open(*o->parts);
                      },
                      &opening) &&
                  opening.ok;
  if (ok) {
    const Uint32 type = SDL_RegisterEvents(1);
    if (type != static_cast<Uint32>(-1)) wakeEvent_ = type;
  } else if (!lost_ && !openingGivenUp_) {
    std::cerr << "dskduel: no window could be opened: " << parts.failure << '\n';
  }
  // A display server that goes away while the window opens ends the run the
  // way one lost later does (exit code 255, the files written), not as a
  // missing display: the host is told the window is up, and the game's first
  // wait finds the run interrupted.
  opened.set_value(ok || lost_);
  if (!ok) {
    Close(parts);
    return;
  }

  while (!stop_ && !lost_) {
    SDL_Event event;
    while (!lost_ && SDL_PollEvent(&event) != 0) Handle(parts, &event);
    if (stop_ || lost_) break;
    bool dirty = parts.redraw;
    {
      std::lock_guard<std::mutex> lock(link_.mutex);
      dirty = dirty || link_.frameSerial != parts.shownSerial;
    }
    int timeoutMs = kIdleWakeMs;
    if (parts.titleUntil != Clock::time_point{}) {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(parts.titleUntil - Clock::now()).count();
      if (left <= 0) {
        SDL_SetWindowTitle(parts.window, PadAnnouncement(parts.gamepad).c_str());
        parts.titleUntil = {};
        continue;  // the call may have read events off the connection: take them first
      } else {
        timeoutMs = static_cast<int>(std::min<int64_t>(left, timeoutMs));
      }
    }
    if (dirty) {
      // The game's first picture is drawn at once: the window may have just
      // shown a blank one (its first exposure), and waiting a refresh after
      // that would only hold back the title.
      const Clock::time_point due =
          parts.shownSerial == 0 ? Clock::time_point{} : parts.lastDraw + parts.refresh;
      const Clock::time_point now = Clock::now();
      if (now >= due) {
        Draw(parts);
        // Setting the window's smallest size waits for the display server to
        // answer, so it waits for the game's first picture too.
        if (!parts.sizeHeld && parts.shownSerial != 0) {
          HoldPictureSize(parts.window, parts.renderer);
          parts.sizeHeld = true;
        }
        // The sound thread starts once the first picture is shown: starting
        // SDL's audio can take longer than everything before it.
        if (!options_.mute) sound_.Begin();
        StartGamepads(parts.gamepad);
        continue;
      }
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - now).count();
      timeoutMs = static_cast<int>(std::clamp<int64_t>(wait, 1, timeoutMs));
    }
    WaitForEvents(parts, GamepadWaitMs(parts.gamepad, timeoutMs));
  }
  Close(parts);
}

// Sleeps until the display server sends something, the game hands over a
// picture or asks the thread to stop, or timeoutMs has passed. Every event
// queued so far has been taken, so the connection's descriptor tells the truth.
void SdlWindow::WaitForEvents(Parts& parts, int timeoutMs) {
  const int connection = connectionFd_.load();
  if (connection < 0) {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, timeoutMs) != 0) Handle(parts, &event);
    return;
  }
  pollfd fds[2] = {{connection, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
  poll(fds, 2, timeoutMs);
  uint64_t count = 0;
  [[maybe_unused]] const ssize_t drained = read(wakeFd_, &count, sizeof count);
  wakePending_ = false;
}

// SDL's video is started on the game's thread (see video_start.h), and the
// window thread takes it over; when it fails there, the window thread starts
// it again and says why. A signal that cut the start short ends the run as a
// display server gone while the window opens does.
void SdlWindow::StartVideo(bool (*signalled)()) {
  if (!DisplayNamed()) return;
  tWindow = this;
  if (StartVideoHere(SetSdlHints, [] { tWindow->ConnectionLost(); }, [] { tWindow->WindowLost(); },
                     signalled)) {
    lost_ = true;
  }
  tWindow = nullptr;
}

bool SdlWindow::Open(Parts& parts) {
  if (!DisplayNamed()) {
    parts.failure = "no display server is named (DISPLAY is not set)";
    return false;
  }
  // The video's start was cut short (the display server went away, or a
  // signal cut its connection): the run ends.
  if (lost_) return false;
  const auto fail = [&parts] {
    parts.failure = SDL_GetError();
    if (parts.failure.empty()) parts.failure = "SDL gave no reason";
    return false;
  };
  // Started already (StartVideo); this counts the window thread's use of it.
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail();
  // With the display server named unreachable, SDL falls back to a driver that
  // shows nothing, and the game would wait for keys in a window no one can see.
  // Only a player who asks for such a driver by name gets it.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!IsSet("SDL_VIDEODRIVER") && driver != nullptr &&
      (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
    const char* display = std::getenv("DISPLAY");
    parts.failure = std::string("no display server answered (DISPLAY=") +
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
    std::fprintf(stderr, "dskduel: --scale %d does not fit the desktop (%d x %d); using %d\n", scale,
                 usable.w, usable.h, fitting);
    scale = fitting;
  }
  Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE;
  parts.fullscreen = options_.fullscreen;
  if (parts.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  parts.window = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  kScreenWidth * scale, kScreenHeight * scale, flags);
  if (parts.window == nullptr) return fail();
  // A lost connection or a refused request ends the run through its own way
  // out (the files written, the exit code ours) instead of Xlib's exit().
  if (X11CatchTrouble(parts.window, [] { tWindow->ConnectionLost(); }, [] { tWindow->WindowLost(); })) {
    connectionFd_ = X11ConnectionFd(parts.window);
    X11WatchDestroy();
  }
  parts.renderer = SDL_CreateRenderer(parts.window, -1, 0);
  if (parts.renderer == nullptr) {
    parts.renderer = SDL_CreateRenderer(parts.window, -1, SDL_RENDERER_SOFTWARE);
  }
  if (parts.renderer == nullptr) return fail();
  parts.texture = SDL_CreateTexture(parts.renderer, SDL_PIXELFORMAT_ARGB8888,
                                    SDL_TEXTUREACCESS_STREAMING, kScreenWidth, kScreenHeight);
  if (parts.texture == nullptr) return fail();
  SDL_SetTextureScaleMode(parts.texture, SDL_ScaleModeNearest);

  SDL_DisplayMode mode{};
  const int displayIndex = SDL_GetWindowDisplayIndex(parts.window);
  if (SDL_GetCurrentDisplayMode(std::max(0, displayIndex), &mode) == 0 && mode.refresh_rate > 0) {
    parts.refresh = std::chrono::microseconds(1000000 / mode.refresh_rate);
  }
  if (parts.fullscreen) SDL_ShowCursor(SDL_DISABLE);
  SDL_StartTextInput();
  return true;
}

void SdlWindow::Close(Parts& parts) {
  // The sound thread first: its device calls into the speaker, which the host
  // destroys once this thread has been joined, and SDL stops only after it.
  soundClosing_ = true;
  sound_.Stop();
  soundClosing_ = false;
  wakeEvent_ = 0;
  // One round trip first: a server that has stopped answering holds it up
  // until the game thread cuts the connection, and the window is then left as
  // a lost one is. Cut later, under SDL's own closing, the connection would
  // leave SDL half-way through freeing the window.
  if (!lost_) X11Sync(X11DisplayOf(parts.window));
  if (lost_) {
    // The display server has gone: SDL's closing would wait for it for ever
    // (it waits to see the window unmapped), so SDL is left to the end of the
    // process, which follows at once. What SDL keeps for this thread (its
    // error text) is freed, as the thread ends here and nothing else would
    // free it.
    X11ForgetDisplay();
    SDL_TLSCleanup();
    return;
  }
  closingDisplay_ = true;
  // SDL's other connections to a display server that goes away under the
  // closing would make Xlib end the process: the rest of the closing is left
  // off then.
  X11Guarded(
      [](void* arg) {
        auto* p = static_cast<Parts*>(arg);
        if (p->texture != nullptr) SDL_DestroyTexture(p->texture);
        if (p->renderer != nullptr) SDL_DestroyRenderer(p->renderer);
        void* display = X11DisplayOf(p->window);
        if (p->window != nullptr) SDL_DestroyWindow(p->window);
        X11Sync(display);
        SDL_Quit();
      },
      &parts);
  X11ForgetDisplay();
  SDL_TLSCleanup();
}

void SdlWindow::Handle(Parts& parts, const void* raw) {
  const SDL_Event& event = *static_cast<const SDL_Event*>(raw);
  parts.keys.clear();
  switch (event.type) {
    case SDL_QUIT:
      link_.Interrupt(HostInterrupt::Quit);
      return;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
        link_.Interrupt(HostInterrupt::Quit);
      } else {
        parts.redraw = true;  // shown, exposed, resized: the picture is drawn again
      }
      return;
    case SDL_SYSWMEVENT:
      // Destroyed by another program (xdotool windowclose, xkill): as closed.
      if (X11IsDestroyOf(event, parts.window)) link_.Interrupt(HostInterrupt::Quit);
      return;
    case SDL_KEYDOWN: {
      const WindowAction action = KeyDownToKeys(event.key.keysym, parts.keys);
      if (action == WindowAction::ToggleFullscreen && event.key.repeat == 0) ToggleFullscreen(parts);
      if (action == WindowAction::SaveScreenshot && event.key.repeat == 0) SaveScreenshot(parts);
      break;
    }
    case SDL_TEXTINPUT:
      TextToKeys(event.text.text, parts.keys);
      break;
    default:
      if (event.type == wakeEvent_.load()) wakePending_ = false;
      break;
  }
  // A gamepad types keys as the keyboard does.
  GamepadEvent(event, parts.window, parts.gamepad, parts.keys);
  // A live Ctrl+C or Ctrl+Break ends the run at once, not at the next key wait.
  for (const HostKey& key : parts.keys) {
    if (key.kind == HostKey::Kind::Break) {
      link_.Interrupt(HostInterrupt::Break);
      return;
    }
  }
  if (!parts.keys.empty() && !AddKeys(parts.keys) && !options_.mute) {
    speaker_.Beep(SteadyNs());
    sound_.SoundWaiting();
  }
}

// Puts live keys into the type-ahead; false when it was full and some were
// dropped (the PC beeped for each of them; one beep stands for them all here).
bool SdlWindow::AddKeys(const std::vector<HostKey>& keys) {
  bool added = false;
  bool dropped = false;
  {
    std::lock_guard<std::mutex> lock(link_.mutex);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const std::size_t length = keys[i].code == 0 && i + 1 < keys.size() ? 2 : 1;
      if (Keystrokes(link_.keys) >= kTypeAheadKeystrokes) {
        dropped = true;
      } else {
        link_.keys.insert(link_.keys.end(), keys.begin() + static_cast<std::ptrdiff_t>(i),
                          keys.begin() + static_cast<std::ptrdiff_t>(i + length));
        added = true;
      }
      i += length - 1;
    }
  }
  if (added) link_.Wake();
  return !dropped;
}

void SdlWindow::Draw(Parts& parts) {
  {
    std::lock_guard<std::mutex> lock(link_.mutex);
    if (link_.frameSerial != parts.shownSerial) {
      parts.shown = link_.frame;
      parts.shownSerial = link_.frameSerial;
    }
  }
  // A graphics frame is converted from its own colour numbers; only the text
  // screen is laid out as a picture first (a copy, and 300 KB of fresh memory,
  // saved on the way to the first picture).
  const uint8_t* colours = parts.shown.pixels.data();
  if (parts.shown.isText || parts.shown.pixels.size() != size_t{kScreenWidth} * kScreenHeight) {
    ShownColours(parts.shown, parts.colours);
    colours = parts.colours.data();
  }
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(parts.texture, nullptr, &pixels, &pitch) == 0) {
    for (int y = 0; y < kScreenHeight; ++y) {
      ColoursToArgb(colours + static_cast<size_t>(y) * kScreenWidth,
                    reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch),
                    kScreenWidth);
    }
    SDL_UnlockTexture(parts.texture);
  }
  // Sizes in pixels, not in points, so a high-density display stays sharp. The
  // part of the drawing the window really shows is its top left corner, as
  // large as the window is: the picture is centred in that.
  int drawW = 0, drawH = 0;
  SDL_GetRendererOutputSize(parts.renderer, &drawW, &drawH);
  int realW = 0, realH = 0;
  if (XWindowSize(parts.window, realW, realH)) {
    drawW = std::min(drawW, realW);
    drawH = std::min(drawH, realH);
  }
  const int scale = FittingScale(drawW, drawH);
  const SDL_Rect target{(drawW - kScreenWidth * scale) / 2, (drawH - kScreenHeight * scale) / 2,
                        kScreenWidth * scale, kScreenHeight * scale};
  SDL_SetRenderDrawColor(parts.renderer, 0, 0, 0, 255);
  SDL_RenderClear(parts.renderer);
  SDL_RenderCopy(parts.renderer, parts.texture, nullptr, &target);
  SDL_RenderPresent(parts.renderer);
  parts.lastDraw = Clock::now();
  parts.redraw = false;
}

void SdlWindow::ToggleFullscreen(Parts& parts) {
  parts.fullscreen = !parts.fullscreen;
  SDL_SetWindowFullscreen(parts.window, parts.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  SDL_ShowCursor(parts.fullscreen ? SDL_DISABLE : SDL_ENABLE);
  if (options_.fullscreenChanged) options_.fullscreenChanged(parts.fullscreen);
  parts.redraw = true;
}

void SdlWindow::SaveScreenshot(Parts& parts) {
  // The picture handed over last is drawn first, so the file holds what the
  // window shows once the key has been seen to.
  Draw(parts);
  // The first free name: a file already there is never overwritten, not even by
  // another copy of the game saving at the same moment.
  std::string said = "Could not save a picture: dskduel-001.png to dskduel-9999.png all exist";
  for (int number = 1; number <= 9999; ++number) {
    char name[32];
    std::snprintf(name, sizeof name, "dskduel-%03d.png", number);
    std::FILE* file = std::fopen(name, "wbx");
    if (file == nullptr) {
      if (errno == EEXIST) continue;
      said = std::string("Could not save ") + name + ": " + std::strerror(errno);
      break;
    }
    const bool written = WriteScreenshot(file, parts.shown.View());
    const bool closed = std::fclose(file) == 0;
    if (written && closed) {
      said = std::string("Saved ") + name;
    } else {
      said = std::string("Could not save ") + name + ": " + std::strerror(errno);
      std::remove(name);  // half a picture is no use to anyone
    }
    break;
  }
  // The player looks at the window, a script at stderr: both are told.
  std::fprintf(stderr, "dskduel: %c%s\n", std::tolower(static_cast<unsigned char>(said[0])),
               said.c_str() + 1);
  SDL_SetWindowTitle(parts.window, said.c_str());
  parts.titleUntil = Clock::now() + std::chrono::seconds(2);
}
