// One PC put together: the stroked fonts, loaded here and handed to the graphics
// surface, and the console over a host.
#include "machine/machine.h"

#include <utility>

Machine::Machine(Backend& hostIn, MachineOptions options)
    : host(hostIn),
      fonts(std::move(options.fontDirs)),
      graph(&fonts),
      console(hostIn, graph, std::move(options.console)) {
  graph.SetAdapterPresent(host.HasDisplay());
}
