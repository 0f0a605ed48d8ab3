// One PC: the graphics surface and the console over a host.
#pragma once

#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/console.h"
#include "platform/graph.h"

struct MachineOptions {
  ConsoleOptions console;
  std::vector<std::string> fontDirs;
};

struct Machine {
  Machine(Backend& hostIn, MachineOptions options);

  Backend& host;
  Graph graph;
  Console console;
};
