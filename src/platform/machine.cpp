// One PC put together: the graphics surface and the console over a host.
#include "platform/machine.h"

#include <utility>

Machine::Machine(Backend& hostIn, MachineOptions options)
    : host(hostIn),
      console(hostIn, graph, std::move(options.console)) {
  graph.SetAdapterPresent(host.HasDisplay());
  graph.SetFontDirs(std::move(options.fontDirs));
}
