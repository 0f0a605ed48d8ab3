// Opening the window host: the window module (SDL and everything it brings) is
// loaded here, and only here, so that a headless run, --help, --version and a
// bad command line load none of it.
#pragma once

#include <filesystem>
#include <memory>
#include <ostream>
#include <vector>

#include "hosts/window_options.h"
#include "machine/backend.h"

// Where the window module is looked for, in order: beside the executable (the
// build folder), then ../lib/dskduel/ from the executable's folder (installed:
// /usr/bin/dskduel loads /usr/lib/dskduel/dskduel-sdl.so).
std::vector<std::filesystem::path> WindowModulePaths(const std::filesystem::path& executable);

// The window host from the first of those paths that loads. When none does, one
// line on err says why and the host returned has no display, so the game takes
// its no-VGA path; it answers that path's key wait at once.
std::unique_ptr<Backend> OpenWindowHost(const WindowOptions& options, std::ostream& err);
