// One PC: the graphics surface, its stroked fonts and the console over a host,
// plus the heap the game's picture buffers come from.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/console.h"
#include "platform/fonts/fonts.h"
#include "platform/graph.h"

struct MachineOptions {
  ConsoleOptions console;
  std::vector<std::string> fontDirs;
  std::size_t heapLimit = static_cast<std::size_t>(-1);  // bytes the picture buffers may take
};

struct Machine {
  Machine(Backend& hostIn, MachineOptions options);

  // Takes bytes from the heap for a picture buffer; ends the run with 203 when
  // the heap cannot supply them.
  void GetMem(std::size_t bytes);

  Backend& host;
  StrokedFontShelf fonts;  // handed to the graphics, so declared before them
  Graph graph;
  Console console;
  std::size_t heapLeft;
};
