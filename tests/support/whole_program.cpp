// The program's entry point for tests, with stdout and stderr captured.
#include "support/whole_program.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/run.h"

// Calls the entry point with an argument list like the system's. The pointers lead into args,
// which must not change once they are taken; the closing null is not counted in argc. Both
// captures start before the call and are collected after it.
Outcome Dskduel(std::vector<std::string> args) {
  args.insert(args.begin(), "dskduel");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  Outcome o;
  o.code = RunDskDuel(static_cast<int>(args.size()), argv.data());
  o.out = ::testing::internal::GetCapturedStdout();
  o.err = ::testing::internal::GetCapturedStderr();
  return o;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}
