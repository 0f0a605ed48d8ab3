// One PC: the graphics surface, its stroked fonts and the console over a host.
#pragma once

#include <string>
#include <vector>

#include "machine/backend.h"
#include "machine/console.h"
#include "machine/fonts/fonts.h"
#include "machine/graph.h"

struct MachineOptions {
  ConsoleOptions console;
  std::vector<std::string> fontDirs;
};

struct Machine {
  Machine(Backend& hostIn, MachineOptions options);

  Backend& host;
  StrokedFontShelf fonts;  // handed to the graphics, so declared before them
  Graph graph;
  Console console;
};
