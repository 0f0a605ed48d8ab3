// One PC put together: the graphics surface and the console over a host, and
// the heap the picture buffers are taken from.
#include "platform/machine.h"

#include <utility>

Machine::Machine(Backend& hostIn, MachineOptions options)
    : host(hostIn),
      console(hostIn, graph, std::move(options.console)),
      heapLeft(options.heapLimit) {
  graph.SetAdapterPresent(host.HasDisplay());
  graph.SetFontDirs(std::move(options.fontDirs));
}

void Machine::GetMem(std::size_t bytes) {
  if (bytes > heapLeft) console.Halt(203);
  heapLeft -= bytes;
}
