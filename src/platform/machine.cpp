// One PC put together: the stroked fonts, loaded here and handed to the graphics
// surface, the console over a host, and the heap the picture buffers are taken from.
#include "platform/machine.h"

#include <utility>

Machine::Machine(Backend& hostIn, MachineOptions options)
    : host(hostIn),
      fonts(std::move(options.fontDirs)),
      graph(&fonts),
      console(hostIn, graph, std::move(options.console)),
      heapLeft(options.heapLimit) {
  graph.SetAdapterPresent(host.HasDisplay());
}

void Machine::GetMem(std::size_t bytes) {
  if (bytes > heapLeft) console.Halt(203);
  heapLeft -= bytes;
}
