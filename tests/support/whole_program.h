// The real program's entry point called in-process, as the command line would,
// with what it wrote captured; and a file read back whole.
#pragma once

#include <string>
#include <vector>

struct Outcome {
  int code = 0;
  std::string out;
  std::string err;
};

// Runs dskduel with these arguments (the program name is added).
Outcome Dskduel(std::vector<std::string> args);

// The whole contents of a file, or "" when it cannot be read.
std::string Slurp(const std::string& path);
