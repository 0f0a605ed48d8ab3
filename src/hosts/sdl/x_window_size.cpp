// The window's size from the X server itself. Xlib is looked up in the process
// (SDL has loaded it when it talks to X) rather than linked.
#include "hosts/sdl/x_window_size.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

bool XWindowSize(SDL_Window* window, int& w, int& h) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
    return false;
  using GetGeometry = Status (*)(Display*, Drawable, Window*, int*, int*, unsigned*, unsigned*,
                                 unsigned*, unsigned*);
  const auto get = reinterpret_cast<GetGeometry>(dlsym(RTLD_DEFAULT, "XGetGeometry"));
  if (get == nullptr) return false;
  Window root = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  if (get(info.info.x11.display, info.info.x11.window, &root, &x, &y, &width, &height, &border,
          &depth) == 0) {
    return false;
  }
  w = static_cast<int>(width);
  h = static_cast<int>(height);
  return w > 0 && h > 0;
}
