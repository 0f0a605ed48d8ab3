// The end of a run: Halt throws this, and whoever started the run (main, a test,
// the fuzzer) catches it and takes the exit code.
#pragma once

struct ProgramExit {
  int code;
};
