// Plays one whole headless run per input. A run must end by itself with 0 (a
// finished match), 1 (Esc) or 255 (Ctrl-Break, or the keys ran out); anything
// else, a crash or a sanitizer report is a fault.
#include <cstdio>
#include <cstdlib>

#include "app/run.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const FuzzRun run = DecodeFuzzInput(data, size);
  const int code = PlayHeadlessRun(run.seed, run.words, run.keys);
  if (code != 0 && code != 1 && code != 255) {
    std::fprintf(stderr, "run ended with exit code %d\n", code);
    std::abort();
  }
  return 0;
}
