// Every test process, and every program it starts, gets a home of its own: a
// fresh folder under the system's temporary folder named in HOME,
// XDG_CONFIG_HOME and XDG_CACHE_HOME, removed at the end. So no test reads the
// settings a player left in their own home (a remembered mute would silence
// the sound tests), and none leaves a setting or a cache there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

class OwnHome : public ::testing::Environment {
 public:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("dskduel_home_" + std::to_string(getpid()));
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    std::filesystem::create_directories(dir_ / "config");
    std::filesystem::create_directories(dir_ / "cache");
    setenv("HOME", dir_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (dir_ / "cache").c_str(), 1);
  }

  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

 private:
  std::filesystem::path dir_;
};

// Registered before main runs; gtest owns and deletes it.
[[maybe_unused]] ::testing::Environment* const kOwnHome =
    ::testing::AddGlobalTestEnvironment(new OwnHome);

}  // namespace
