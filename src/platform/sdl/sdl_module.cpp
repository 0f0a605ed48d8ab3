// The window module's entry point: the program finds it by name with dlsym.
#include "platform/sdl/sdl_module.h"

extern "C" __attribute__((visibility("default"))) Backend* dskduel_sdl_host_v1(
    const SdlOptions* options) {
  return MakeSdlHost(*options).release();
}
