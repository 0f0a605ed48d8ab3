// The host a player meets: an SDL2 window, keyboard and speaker.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "hosts/window_options.h"
#include "machine/backend.h"

// Never null. When no window can be opened, the host's HasDisplay() is false and
// the game takes its no-VGA path.
std::unique_ptr<Backend> MakeSdlHost(const WindowOptions& options);
