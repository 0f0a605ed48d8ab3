// The close button of a window manager, for a server that has none: the
// WM_DELETE_WINDOW message sent through the X library, loaded at run time so
// that the tests need not link against it. Apart from the rest of the helpers,
// because the X headers define names that clash with ordinary code.
#include "e2e/x_session.h"

#include <dlfcn.h>

#include <X11/Xlib.h>

bool XServer::CloseWindow(unsigned long window) const {
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (x11 == nullptr) return false;
  const auto openDisplay = reinterpret_cast<decltype(&XOpenDisplay)>(dlsym(x11, "XOpenDisplay"));
  const auto internAtom = reinterpret_cast<decltype(&XInternAtom)>(dlsym(x11, "XInternAtom"));
  const auto sendEvent = reinterpret_cast<decltype(&XSendEvent)>(dlsym(x11, "XSendEvent"));
  const auto sync = reinterpret_cast<decltype(&XSync)>(dlsym(x11, "XSync"));
  const auto closeDisplay = reinterpret_cast<decltype(&XCloseDisplay)>(dlsym(x11, "XCloseDisplay"));
  bool sent = false;
  if (openDisplay && internAtom && sendEvent && sync && closeDisplay) {
    if (::Display* dpy = openDisplay(display_.c_str())) {
      XEvent event{};
      event.xclient.type = ClientMessage;
      event.xclient.window = window;
      event.xclient.message_type = internAtom(dpy, "WM_PROTOCOLS", False);
      event.xclient.format = 32;
      event.xclient.data.l[0] = static_cast<long>(internAtom(dpy, "WM_DELETE_WINDOW", False));
      event.xclient.data.l[1] = CurrentTime;
      sent = sendEvent(dpy, window, False, NoEventMask, &event) != 0;
      sync(dpy, False);
      closeDisplay(dpy);
    }
  }
  dlclose(x11);
  return sent;
}
