// The window module's entry point: the program finds it by name with dlsym.
#include "hosts/window_module_entry.h"

#include "hosts/sdl/sdl_host.h"

extern "C" __attribute__((visibility("default"))) Backend* dskduel_sdl_host_v2(
    const WindowOptions* options) {
  return MakeSdlHost(*options).release();
}
