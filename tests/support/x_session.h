// What the tests of the real program need: child processes with their own
// environment, and around a real X server a private Xvfb, the window's pixels
// through xwd, keys through xdotool, and the close button a window manager would press.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/whole_program.h"

// Environment changes for a child: a value sets the variable, nullopt removes it.
using EnvChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Where a test may put files: a fresh folder under the build tree.
std::string FreshDir(const std::string& name);

// A program started in the background, its stdout and stderr kept in files.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const EnvChanges& env, const std::string& dir);
  ~Child();  // kills it if it still runs
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t Pid() const { return pid_; }
  bool Started() const { return pid_ > 0; }
  // The exit code once it has ended within timeoutMs; -1 if it is still running,
  // 128 + n if signal n ended it.
  int Wait(int timeoutMs);
  bool Running();
  std::string Out() const { return Slurp(outPath_); }
  std::string Err() const { return Slurp(errPath_); }

 private:
  pid_t pid_ = -1;
  int status_ = -1;
  std::string outPath_;
  std::string errPath_;
};

// Runs a program to its end (at most timeoutMs) and returns its exit code and stdout.
struct RunOutcome {
  int exitCode = -1;
  std::string out;
  std::string err;
};
RunOutcome RunToEnd(const std::vector<std::string>& argv, const EnvChanges& env,
                    const std::string& dir, int timeoutMs = 20000);

// A private X server for one test.
class XServer {
 public:
  XServer();
  ~XServer();  // stops the server
  void Stop();
  // Stops the server answering (SIGSTOP) or lets it go on (SIGCONT).
  void Freeze(bool frozen);
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  static bool Available();
  bool Running() const { return !display_.empty(); }
  const std::string& Display() const { return display_; }
  EnvChanges Env() const;  // DISPLAY set to this server, no Wayland

  // The id of the window with this exact title, waiting up to timeoutMs; 0 if none.
  unsigned long FindWindow(const std::string& title, int timeoutMs = 10000) const;
  // Runs xdotool with these arguments; false when it failed.
  bool XDoTool(const std::vector<std::string>& args) const;
  // Gives the window the keyboard and types text into it; names are xdotool key names.
  bool Type(unsigned long window, const std::string& text) const;
  bool Keys(unsigned long window, const std::vector<std::string>& names) const;
  // The window's pixels as 0xRRGGBB; empty when the grab failed.
  std::vector<uint32_t> Grab(unsigned long window, int& width, int& height) const;
  // Asks the window to close, as a window manager's close button does.
  bool CloseWindow(unsigned long window) const;
  // Puts these keysyms (X names, such as "eacute") on unused keys, so typing
  // them needs no change of the keyboard map while a program reads the keys.
  bool MapKeysyms(const std::vector<std::string>& names) const;
  // The server's own screen saver: comes after this many idle seconds; and
  // whether it is on now (1), off (0), or cannot be told (-1: no
  // MIT-SCREEN-SAVER extension or library).
  bool SetScreenSaverTimeout(int seconds) const;
  int ScreenSaverOn() const;

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// The screen a --headless run leaves behind: runs dskduel --headless with the
// seed and keys and reads its --screenshot as colour numbers.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> colours;
};
std::optional<Picture> HeadlessScreenshot(uint32_t seed, const std::string& keys,
                                          const std::string& dir);

// The picture a window at scale 1 shows for a screenshot: the graphics frame as
// it is, the 640 x 400 text screen stretched to 480 rows.
Picture AsShown(const Picture& screenshot);

// Grabs the window until it shows the picture (as VGA colours), up to timeoutMs;
// on failure writes what it saw next to the test output under name.
::testing::AssertionResult WindowShows(const XServer& x, unsigned long window,
                                       const Picture& expected, const std::string& name,
                                       int timeoutMs = 10000);

std::string DskDuelPath();
