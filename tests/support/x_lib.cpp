// What xdotool cannot do, done through the X library (loaded at run time, so
// the tests need not link against it): the close button of a window manager,
// for a server that has none, keys for characters the keyboard map lacks, and
// the server's own screen saver.
// Apart from the rest of the helpers, because the X headers define names that
// clash with ordinary code.
#include "support/x_session.h"

#include <dlfcn.h>

#include <X11/Xlib.h>

namespace {

// Talks to the X server at display_ through libraries opened by name at run time. Each method
// loads its library, looks up the functions it needs, opens a connection of its own, makes its
// requests and closes everything again, so no X state is kept between calls. A missing library,
// function or server is reported through the return value. The display is closed before the
// library is unloaded, because closing it runs code from that library.
template <typename F>
F Symbol(void* library, const char* name) {
  return reinterpret_cast<F>(dlsym(library, name));
}

}  // namespace

bool XServer::CloseWindow(unsigned long window) const {
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (x11 == nullptr) return false;
  const auto openDisplay = Symbol<decltype(&XOpenDisplay)>(x11, "XOpenDisplay");
  const auto internAtom = Symbol<decltype(&XInternAtom)>(x11, "XInternAtom");
  const auto sendEvent = Symbol<decltype(&XSendEvent)>(x11, "XSendEvent");
  const auto sync = Symbol<decltype(&XSync)>(x11, "XSync");
  const auto closeDisplay = Symbol<decltype(&XCloseDisplay)>(x11, "XCloseDisplay");
  bool sent = false;
  if (openDisplay && internAtom && sendEvent && sync && closeDisplay) {
    if (::Display* dpy = openDisplay(display_.c_str())) {
      // This is the message a window manager sends for its close button: type WM_PROTOCOLS, format
      // 32, with WM_DELETE_WINDOW as the first value. It asks the program to close, which leaves
      // the program to end in its own way.
      XEvent event{};
      event.xclient.type = ClientMessage;
      event.xclient.window = window;
      event.xclient.message_type = internAtom(dpy, "WM_PROTOCOLS", False);
      event.xclient.format = 32;
      event.xclient.data.l[0] = static_cast<long>(internAtom(dpy, "WM_DELETE_WINDOW", False));
      event.xclient.data.l[1] = CurrentTime;
      // With an empty event mask the event goes to the client that created the window. A nonzero
      // result means that the event was sent, not that the window has closed.
      sent = sendEvent(dpy, window, False, NoEventMask, &event) != 0;
      // Requests are buffered, so the sync pushes them out and waits until the server has handled
      // them.
      sync(dpy, False);
      closeDisplay(dpy);
    }
  }
  dlclose(x11);
  return sent;
}

bool XServer::MapKeysyms(const std::vector<std::string>& names) const {
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (x11 == nullptr) return false;
  const auto openDisplay = Symbol<decltype(&XOpenDisplay)>(x11, "XOpenDisplay");
  const auto displayKeycodes = Symbol<decltype(&XDisplayKeycodes)>(x11, "XDisplayKeycodes");
  const auto getMapping = Symbol<decltype(&XGetKeyboardMapping)>(x11, "XGetKeyboardMapping");
  const auto changeMapping =
      Symbol<decltype(&XChangeKeyboardMapping)>(x11, "XChangeKeyboardMapping");
  const auto stringToKeysym = Symbol<decltype(&XStringToKeysym)>(x11, "XStringToKeysym");
  const auto freeMemory = Symbol<decltype(&XFree)>(x11, "XFree");
  const auto sync = Symbol<decltype(&XSync)>(x11, "XSync");
  const auto closeDisplay = Symbol<decltype(&XCloseDisplay)>(x11, "XCloseDisplay");
  bool mapped = false;
  ::Display* dpy = openDisplay ? openDisplay(display_.c_str()) : nullptr;
  if (dpy != nullptr && displayKeycodes && getMapping && changeMapping && stringToKeysym &&
      freeMemory && sync && closeDisplay) {
    int low = 0, high = 0, perCode = 0;
    displayKeycodes(dpy, &low, &high);
    // The table holds perCode symbols for each key code, starting at low. With low 8 and perCode
    // 7, code 10 begins at index 14.
    KeySym* map = getMapping(dpy, static_cast<KeyCode>(low), high - low + 1, &perCode);
    // Serves both as the index of the name to place and as the count of names placed.
    size_t next = 0;
    // Each name goes to a key code that has no symbol yet.
    for (int code = high; code >= low && next < names.size() && map != nullptr; --code) {
      // A code is free only if all its columns are empty, so keys that already type something keep
      // their symbols.
      bool unused = true;
      for (int i = 0; i < perCode; ++i)
        unused = unused && map[(code - low) * perCode + i] == NoSymbol;
      if (!unused) continue;
      KeySym symbol = stringToKeysym(names[next].c_str());
      // An unknown name ends the search and the result is false, but names placed before it stay
      // mapped.
      if (symbol == NoSymbol) break;
      // The fetched table is not updated, which does no harm: the loop only moves down, so no code
      // is taken twice.
      changeMapping(dpy, code, 1, &symbol, 1);
      ++next;
    }
    if (map != nullptr) freeMemory(map);
    sync(dpy, False);
    // False also when the free codes ran out before the names did; an empty list counts as mapped.
    mapped = next == names.size();
  }
  if (dpy != nullptr && closeDisplay) closeDisplay(dpy);
  dlclose(x11);
  return mapped;
}

bool XServer::SetScreenSaverTimeout(int seconds) const {
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (x11 == nullptr) return false;
  const auto openDisplay = Symbol<decltype(&XOpenDisplay)>(x11, "XOpenDisplay");
  const auto setSaver = Symbol<decltype(&XSetScreenSaver)>(x11, "XSetScreenSaver");
  const auto sync = Symbol<decltype(&XSync)>(x11, "XSync");
  const auto closeDisplay = Symbol<decltype(&XCloseDisplay)>(x11, "XCloseDisplay");
  bool set = false;
  ::Display* dpy = openDisplay ? openDisplay(display_.c_str()) : nullptr;
  if (dpy != nullptr && setSaver && sync && closeDisplay) {
    // The timeout is in seconds, and 0 turns the saver off. The interval of 0 means no periodic
    // change of the saver's picture.
    setSaver(dpy, seconds, 0, DontPreferBlanking, AllowExposures);
    sync(dpy, False);
    set = true;
  }
  if (dpy != nullptr && closeDisplay) closeDisplay(dpy);
  dlclose(x11);
  return set;
}

// Gives 1 when the saver is on, 0 when it is off or disabled, and -1 when the state could not be
// asked.
int XServer::ScreenSaverOn() const {
  // XScreenSaverInfo's layout, from the extension's header (not needed to build).
  struct SaverInfo {
    // The library fills this struct through a plain pointer, so the order and types of the fields
    // must stay as they are.
    Window window;
    int state;  // 0 off, 1 on, 3 disabled
    int kind;
    unsigned long tilOrSince;
    unsigned long idle;
    unsigned long eventMask;
  };
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  void* xss = dlopen("libXss.so.1", RTLD_NOW | RTLD_LOCAL);
  int on = -1;
  if (x11 != nullptr && xss != nullptr) {
    const auto openDisplay = Symbol<decltype(&XOpenDisplay)>(x11, "XOpenDisplay");
    const auto closeDisplay = Symbol<decltype(&XCloseDisplay)>(x11, "XCloseDisplay");
    const auto queryInfo =
        Symbol<int (*)(::Display*, Drawable, SaverInfo*)>(xss, "XScreenSaverQueryInfo");
    ::Display* dpy = openDisplay && closeDisplay ? openDisplay(display_.c_str()) : nullptr;
    if (dpy != nullptr && queryInfo) {
      SaverInfo info{};
      // A zero result means the query failed, for instance on a server without the extension, and
      // leaves -1.
      if (queryInfo(dpy, DefaultRootWindow(dpy), &info) != 0) on = info.state == 1 ? 1 : 0;
    }
    if (dpy != nullptr) closeDisplay(dpy);
  }
  // Either library may have loaded without the other, so each handle is checked on its own.
  if (xss != nullptr) dlclose(xss);
  if (x11 != nullptr) dlclose(x11);
  return on;
}
