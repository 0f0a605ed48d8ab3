// The X connection under SDL. libX11 is the one SDL has loaded; its functions
// are looked up there, so that the program does not load it before a window opens.
#include "hosts/sdl/x11_watch.h"

#include <SDL_syswm.h>
#include <dlfcn.h>

#include <csetjmp>

namespace {

// Written on the game's thread before the handlers that read them can run; the
// X library's handlers take no argument of ours.
void (*gOnLost)() = nullptr;
void (*gOnError)() = nullptr;
// The display Xlib has been told to survive the loss of (X11CatchTrouble's),
// null when none.
Display* gCaught = nullptr;
// Where X11Guarded resumes when a connection is lost under it.
thread_local std::jmp_buf* tEscape = nullptr;

void* X11Function(const char* name) {
  void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  void* function = lib != nullptr ? dlsym(lib, name) : nullptr;
  if (lib != nullptr) dlclose(lib);
  return function;
}

bool X11Info(SDL_Window* window, SDL_SysWMinfo& info) {
  SDL_VERSION(&info.version);
  return window != nullptr && SDL_GetWindowWMInfo(window, &info) == SDL_TRUE &&
         info.subsystem == SDL_SYSWM_X11 && info.info.x11.display != nullptr;
}

int OnIoError(Display* display) {
  if (gOnLost != nullptr) gOnLost();
  // On a display Xlib was not told about, returning ends the process: a
  // guarded caller resumes instead, and SDL never uses that connection again.
  if (tEscape != nullptr && display != gCaught) std::longjmp(*tEscape, 1);
  return 0;
}

// Called instead of exit() once the I/O error handler has returned; returning
// leaves the display dead but the process alive.
void OnIoErrorExit(Display*, void*) {}

int OnError(Display*, XErrorEvent*) {
  if (gOnError != nullptr) gOnError();
  return 0;
}

}  // namespace

int X11ConnectionFd(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!X11Info(window, info)) return -1;
  return ConnectionNumber(info.info.x11.display);
}

bool X11CatchTrouble(SDL_Window* window, void (*onLost)(), void (*onError)()) {
  SDL_SysWMinfo info;
  if (!X11Info(window, info)) return false;
  using SetExit = void (*)(Display*, XIOErrorExitHandler, void*);
  using SetIo = XIOErrorHandler (*)(XIOErrorHandler);
  using SetError = XErrorHandler (*)(XErrorHandler);
  const auto setExit = reinterpret_cast<SetExit>(X11Function("XSetIOErrorExitHandler"));
  const auto setIo = reinterpret_cast<SetIo>(X11Function("XSetIOErrorHandler"));
  const auto setError = reinterpret_cast<SetError>(X11Function("XSetErrorHandler"));
  if (setExit == nullptr || setIo == nullptr || setError == nullptr) return false;
  gOnLost = onLost;
  gOnError = onError;
  setExit(info.info.x11.display, OnIoErrorExit, nullptr);
  gCaught = info.info.x11.display;
  setIo(OnIoError);
  setError(OnError);
  return true;
}

bool X11CatchEarly(void (*onLost)(), void (*onError)()) {
  // Never closed: SDL opens the same library and the handler must outlive it.
  void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) return false;
  using SetIo = XIOErrorHandler (*)(XIOErrorHandler);
  using SetError = XErrorHandler (*)(XErrorHandler);
  const auto setIo = reinterpret_cast<SetIo>(dlsym(lib, "XSetIOErrorHandler"));
  const auto setError = reinterpret_cast<SetError>(dlsym(lib, "XSetErrorHandler"));
  if (setIo == nullptr || setError == nullptr) return false;
  gOnLost = onLost;
  gOnError = onError;
  setIo(OnIoError);
  // SDL keeps the error handler it finds and puts it back when it quits, just
  // before it closes the display: with ours found, a refused request still
  // pending then (a window destroyed from outside is destroyed once more) does
  // not end the process.
  setError(OnError);
  return true;
}

bool X11Guarded(void (*body)(void*), void* arg) {
  std::jmp_buf escape;
  std::jmp_buf* const outer = tEscape;
  if (setjmp(escape) != 0) {
    tEscape = outer;
    return false;
  }
  tEscape = &escape;
  body(arg);
  tEscape = outer;
  return true;
}

void X11ForgetDisplay() { gCaught = nullptr; }

void* X11DisplayOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  return X11Info(window, info) ? info.info.x11.display : nullptr;
}

void X11Sync(void* display) {
  using Sync = int (*)(Display*, Bool);
  const auto sync = reinterpret_cast<Sync>(X11Function("XSync"));
  if (display != nullptr && sync != nullptr) sync(static_cast<Display*>(display), False);
}

void X11WatchDestroy() { SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE); }

bool X11IsDestroyOf(const SDL_Event& event, SDL_Window* window) {
  SDL_SysWMinfo info;
  if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr ||
      event.syswm.msg->subsystem != SDL_SYSWM_X11 || !X11Info(window, info)) {
    return false;
  }
  const XEvent& x = event.syswm.msg->msg.x11.event;
  return x.type == DestroyNotify && x.xdestroywindow.window == info.info.x11.window;
}

bool X11SuspendScreenSaver(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!X11Info(window, info)) return false;
  // Loaded by SDL when it can use the extension itself; never loaded here.
  void* lib = dlopen("libXss.so.1", RTLD_NOW | RTLD_NOLOAD);
  if (lib == nullptr) return false;
  using Query = Bool (*)(Display*, int*, int*);
  using Suspend = void (*)(Display*, Bool);
  const auto queryExtension = reinterpret_cast<Query>(dlsym(lib, "XScreenSaverQueryExtension"));
  const auto queryVersion = reinterpret_cast<Query>(dlsym(lib, "XScreenSaverQueryVersion"));
  const auto suspend = reinterpret_cast<Suspend>(dlsym(lib, "XScreenSaverSuspend"));
  dlclose(lib);
  if (queryExtension == nullptr || queryVersion == nullptr || suspend == nullptr) return false;
  Display* display = info.info.x11.display;
  int event = 0, error = 0, major = 0, minor = 0;
  if (queryExtension(display, &event, &error) == False ||
      queryVersion(display, &major, &minor) == 0 || major < 1 || (major == 1 && minor < 1)) {
    return false;
  }
  // SDL suspends it too, unless a desktop's session bus took its request to
  // keep the screen on: then only the server's own saver is left to hold off.
  // The server counts the requests, and ends them with the connection.
  suspend(display, True);
  using Flush = int (*)(Display*);
  if (const auto flush = reinterpret_cast<Flush>(X11Function("XFlush"))) flush(display);
  return true;
}
