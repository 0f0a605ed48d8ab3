// The one entry point of the window module (dskduel-sdl.so): the program loads
// the module, and with it SDL and the display and sound libraries, only when a
// window is to open. The name carries a number that changes whenever Backend or
// WindowOptions change, so a module left over from another build is refused
// instead of called.
#pragma once

#include "hosts/window_options.h"
#include "machine/backend.h"

#define DSKDUEL_SDL_MODULE_ENTRY "dskduel_sdl_host_v2"

// The module's file name.
constexpr const char* kSdlModuleFile = "dskduel-sdl.so";

extern "C" {
// MakeSdlHost across the module's boundary; the caller owns the host and
// deletes it through Backend's virtual destructor.
using SdlModuleEntry = Backend* (*)(const WindowOptions* options);
}
