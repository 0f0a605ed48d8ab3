// The window module: which runs load SDL and the display and sound libraries
// (only those that open a window), where the program finds the module, and what
// a player gets when it cannot be loaded. The real program in a child process,
// with the dynamic loader's own log (LD_DEBUG) as the witness.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/window_module.h"
#include "support/x_session.h"

namespace {

namespace fs = std::filesystem;

const char* const kVgaLines =
    "Color VGA is required for this program to execute.\n"
    "Please purchase one at your earliest convenience.\n"
    "Press Any Key To Continue...\n";

// Any of these in the loader's log means a window's library was loaded.
const std::vector<std::string> kWindowLibraries = {"libSDL2", "libX11", "libpulse", "libasound",
                                                   "dskduel-sdl.so"};
// And these, that libsndfile was (with the sound formats it brings).
const std::vector<std::string> kSoundFileLibraries = {"libsndfile", "libFLAC",   "libvorbis",
                                                      "libopus",    "libmpg123", "libmp3lame"};
// And these, that libpng was (with zlib): only a picture to write loads them.
const std::vector<std::string> kPictureLibraries = {"libpng", "libz.so"};

std::string FirstOf(const std::vector<std::string>& names, const std::string& loaderLog) {
  for (const std::string& name : names) {
    if (loaderLog.find(name) != std::string::npos) return name;
  }
  return "";
}

std::string FirstWindowLibrary(const std::string& loaderLog) {
  return FirstOf(kWindowLibraries, loaderLog);
}

// No display, so a run that does reach for a window ends at the no-VGA message.
EnvChanges LoaderLogged() {
  return {{"LD_DEBUG", "libs"},
          {"ASAN_OPTIONS", "detect_leaks=0"},
          {"DISPLAY", std::nullopt},
          {"WAYLAND_DISPLAY", std::nullopt},
          {"SDL_VIDEODRIVER", std::nullopt}};
}

class WindowModule : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(DskDuelPath())) GTEST_SKIP() << DskDuelPath() << " is not built";
    dir_ = FreshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string dir_;
};

TEST_F(WindowModule, OnlyARunThatOpensAWindowLoadsTheWindowLibraries) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
  };
  const std::vector<Case> withoutWindow = {
      {{"--headless", "--seed", "3", "--keys", "d1\\r"}, 255},
      {{"--help"}, 0},
      {{"--version"}, 0},
      {{"--scale", "zero"}, 2},
      {{"--keys", "\\q"}, 2},
      {{"--screenshot", "/no/such/folder/shot.png"}, 2},
  };
  for (const Case& c : withoutWindow) {
    std::vector<std::string> argv = {DskDuelPath()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const RunOutcome o = RunToEnd(argv, LoaderLogged(), dir_);
    EXPECT_EQ(o.exitCode, c.exitCode) << c.args[0] << ": " << o.err.substr(0, 2000);
    EXPECT_NE(o.err.find("libstdc++"), std::string::npos) << "no loader log for " << c.args[0];
    EXPECT_EQ(FirstWindowLibrary(o.err), "") << c.args[0] << " loaded a window's library";
    EXPECT_EQ(FirstOf(kSoundFileLibraries, o.err), "") << c.args[0] << " loaded libsndfile";
    EXPECT_EQ(FirstOf(kPictureLibraries, o.err), "") << c.args[0] << " loaded libpng";
  }

  // A headless run that writes a picture loads libpng (and zlib) for it, at its
  // end, still no window and no libsndfile.
  const std::string png = dir_ + "/shot.png";
  RunOutcome shot =
      RunToEnd({DskDuelPath(), "--headless", "--seed", "3", "--keys", "d1\\r", "--screenshot", png},
               LoaderLogged(), dir_);
  EXPECT_EQ(shot.exitCode, 255) << shot.err.substr(0, 2000);
  const std::size_t started = shot.err.find("calling init: ");
  ASSERT_NE(started, std::string::npos) << shot.err.substr(0, 2000);
  EXPECT_NE(shot.err.find("libpng16.so.16", started), std::string::npos)
      << shot.err.substr(0, 2000);
  EXPECT_GT(fs::file_size(png), 100u);
  EXPECT_EQ(FirstWindowLibrary(shot.err), "");
  EXPECT_EQ(FirstOf(kSoundFileLibraries, shot.err), "");

  // A headless run that writes a WAV file loads libsndfile (and the sound
  // formats it brings), still no window.
  const std::string wav = dir_ + "/run.wav";
  RunOutcome o =
      RunToEnd({DskDuelPath(), "--headless", "--seed", "3", "--keys", "d1\\r", "--wav", wav},
               LoaderLogged(), dir_);
  EXPECT_EQ(o.exitCode, 255) << o.err.substr(0, 2000);
  const std::size_t init = o.err.find("calling init: ");
  EXPECT_NE(o.err.find("libsndfile.so.1", init), std::string::npos) << o.err.substr(0, 2000);
  EXPECT_GT(fs::file_size(wav), 44u);
  EXPECT_EQ(FirstWindowLibrary(o.err), "");

  // The player's run without a display does reach for a window, and loads it all.
  o = RunToEnd({DskDuelPath(), "--keys", "q"}, LoaderLogged(), dir_);
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_EQ(o.out, kVgaLines);
  EXPECT_NE(o.err.find("dskduel-sdl.so"), std::string::npos);
  EXPECT_NE(o.err.find("libSDL2"), std::string::npos);
}

TEST(WindowModulePaths, BesideTheExecutableThenInItsLibFolder) {
  const std::vector<fs::path> paths = WindowModulePaths("/usr/bin/dskduel");
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[0], "/usr/bin/dskduel-sdl.so");
  EXPECT_EQ(paths[1], "/usr/lib/dskduel/dskduel-sdl.so");
}

// The program copied into a folder laid out as installed (bin/ and lib/dskduel/),
// with the module there, missing, or not a module at all.
TEST_F(WindowModule, FoundWhereInstalledAndMissedWithOneLine) {
  const fs::path bin = fs::path(dir_) / "bin";
  const fs::path lib = fs::path(dir_) / "lib" / "dskduel";
  fs::create_directories(bin);
  fs::copy_file(DskDuelPath(), bin / "dskduel");
  const fs::path built = fs::path(DskDuelPath()).parent_path() / "dskduel-sdl.so";
  EnvChanges env = LoaderLogged();
  env.front() = {"LD_DEBUG", std::nullopt};
  const std::vector<std::string> argv = {(bin / "dskduel").string(), "--keys", "q"};

  // Missing: the no-VGA lines, and on stderr the one line that says where it was looked for.
  RunOutcome o = RunToEnd(argv, env, dir_);
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_EQ(o.out, kVgaLines);
  // (The copy has no font files beside it either; that has a line of its own.)
  const std::string line = "dskduel: cannot open a window: no dskduel-sdl.so in " + bin.string() +
                           " or " + lib.string() + "\n";
  EXPECT_EQ(o.err.substr(0, line.size()), line);

  // Not a module: the loader's reason.
  fs::create_directories(lib);
  std::ofstream(lib / "dskduel-sdl.so") << "not a module\n";
  o = RunToEnd(argv, env, dir_);
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_EQ(o.out, kVgaLines);
  EXPECT_NE(o.err.find("dskduel: cannot open a window: " + (lib / "dskduel-sdl.so").string()),
            std::string::npos)
      << o.err;

  // Installed: loaded from lib/dskduel, and the run is the ordinary no-display one.
  fs::copy_file(built, lib / "dskduel-sdl.so", fs::copy_options::overwrite_existing);
  o = RunToEnd(argv, LoaderLogged(), dir_);
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_EQ(o.out, kVgaLines);
  EXPECT_NE(o.err.find("calling init: " + (lib / "dskduel-sdl.so").string()), std::string::npos)
      << o.err.substr(0, 3000);
  EXPECT_EQ(o.err.find("cannot open a window"), std::string::npos);
}

}  // namespace
