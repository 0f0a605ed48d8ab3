// Scratch folders for tests.
#include "support/scratch_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <system_error>

// Gives a test an empty folder and takes it away again. Removal errors are ignored at both ends,
// but a folder that cannot be created throws, so a test does not run without it.
ScratchDir::ScratchDir() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = "dskduel_" + std::to_string(getpid());
  if (test != nullptr) name += std::string("_") + test->test_suite_name() + "_" + test->name();
  for (char& c : name) {
    if (c == '/') c = '_';  // parameterised tests carry a slash in their names
  }
  dir_ = std::filesystem::temp_directory_path() / name;
  std::error_code ec;
  // Clears what an earlier process with the same id may have left.
  std::filesystem::remove_all(dir_, ec);
  std::filesystem::create_directories(dir_);
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}
