// Xvfb, child processes, xwd and xdotool for the tests of the real program.
#include "support/x_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "machine/palette.h"
#include "support/golden.h"

// Starts programs as children tied to the test process, drives them on a private Xvfb and compares
// a window's pixels with a headless run's screenshot. Child and XServer both start their process
// through SpawnTied; RunToEnd wraps Child for short commands such as xdotool and xwd, which reach
// the right server through XServer::Env. A window test needs the server up first, then the program
// started with Env(), then the id from FindWindow for Type, Keys and WindowShows. WindowShows
// polls Grab and turns RGB back into VGA colour numbers, the form HeadlessScreenshot and AsShown
// deliver.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Copies this process's environment without the names in changes, then appends those that carry a
// value. Dropping the old entry first matters: with DISPLAY listed twice, a child could find the
// inherited one instead of the new.
std::vector<std::string> ChildEnvironment(const EnvChanges& changes) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool changed = false;
    for (const auto& change : changes) changed = changed || change.first == name;
    if (!changed) env.push_back(entry);
  }
  for (const auto& [name, value] : changes) {
    if (value) env.push_back(name + "=" + *value);
  }
  return env;
}

// The pointers lead into the strings themselves, so the vector passed in must stay alive and
// unchanged until the exec. The closing nullptr is how exec finds the end of the list.
std::vector<char*> CStrings(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Bytes 00 00 02 80 give 640. The caller makes sure that four bytes exist at this offset. The
// casts to uint32_t keep a top byte of 128 or more from overflowing a signed int.
uint32_t BigEndian32(const std::string& data, size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(data.data() + at);
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// The position of the mask's lowest set bit: 0xFF00 gives 8. A zero mask gives 0; without that
// test the loop would never end.
int Shift(uint32_t mask) {
  int shift = 0;
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

// Packs a palette entry as 0xRRGGBB, the same form Grab returns, so that ColourOf can compare the
// two directly. The & 15 keeps the index inside the 16 colours.
uint32_t PaletteRgb(int colour) {
  const Rgb c = kVgaPalette[static_cast<size_t>(colour & 15)];
  return (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b;
}

// The VGA colour number of an RGB value, or 16 when it is none of them.
uint8_t ColourOf(uint32_t rgb) {
  for (int i = 0; i < 16; ++i) {
    if (PaletteRgb(i) == rgb) return static_cast<uint8_t>(i);
  }
  return 16;
}

// How a child's standard files and folder are set up; nullptr leaves them as they are.
struct Setup {
  const char* in = nullptr;
  const char* out = nullptr;
  const char* err = nullptr;
  const char* dir = nullptr;
  int keepFd = -1;  // a pipe end the child writes to (Xvfb's -displayfd)
};

// Puts the file at path on descriptor fd. When open already returned fd itself, as it can if that
// descriptor was closed, there is nothing to duplicate, and closing it would undo the redirection.
// It runs between fork and exec, so it must not allocate memory.
bool Redirect(const char* path, int fd, int flags) {
  if (path == nullptr) return true;
  const int opened = open(path, flags, 0644);
  if (opened < 0) return false;
  if (opened != fd && (dup2(opened, fd) < 0 || close(opened) != 0)) return false;
  return true;
}

// Starts argv[0] from PATH as a child the kernel sends `dying` when this process ends, however
// it ends: a test that crashes or is killed leaves no X server or game behind. The signal goes
// when the thread that forked ends, so children are started from the test's own thread.
// Returns the child's pid, or -1 when it could not be started (a program not found included).
pid_t SpawnTied(std::vector<char*>& argv, std::vector<char*>& envp, const Setup& setup, int dying) {
  // The child reports a failed exec through this pipe; a successful one closes it empty.
  int report[2];
  // O_CLOEXEC makes a successful exec close the child's write end, which the parent sees as end of
  // file.
  if (pipe2(report, O_CLOEXEC) != 0) return -1;
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here to the exec: the parent may have threads.
    int error = 0;
    // If the parent died between the fork and prctl, its death signal would never come; a changed
    // parent pid reveals that, and the child leaves at once.
    if (prctl(PR_SET_PDEATHSIG, dying) != 0 || getppid() != parent) _exit(127);
    // The files are opened before the chdir, so relative output paths still count from the
    // parent's folder. A relative argv[0] containing a slash, however, is looked up from the new
    // one.
    if (!Redirect(setup.in, 0, O_RDONLY) || !Redirect(setup.out, 1, O_WRONLY | O_CREAT | O_TRUNC) ||
        !Redirect(setup.err, 2, O_WRONLY | O_CREAT | O_TRUNC) ||
        (setup.dir != nullptr && chdir(setup.dir) != 0)) {
      error = errno;
    } else {
      // The descriptor was made close-on-exec; clearing the flag here, in the child alone, hands
      // it to this program and not to others the test starts.
      if (setup.keepFd >= 0) fcntl(setup.keepFd, F_SETFD, 0);
      execvpe(argv[0], argv.data(), envp.data());
      error = errno;
    }
    if (write(report[1], &error, sizeof error) < 0) _exit(127);
    _exit(127);
  }
  // The parent must drop its own write end before reading, or the read below would never reach end
  // of file.
  close(report[1]);
  if (pid < 0) {
    close(report[0]);
    return -1;
  }
  int error = 0;
  ssize_t got = -1;
  do {
    got = read(report[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  // Nothing read means that the exec closed the pipe and the program is running. An errno value in
  // the pipe means it never started, and the dead child is then reaped so that no zombie stays.
  if (got == 0) return pid;
  int status = 0;
  waitpid(pid, &status, 0);
  return -1;
}

}  // namespace

std::string DskDuelPath() { return DD_BINARY_DIR "/dskduel"; }

// The pid in the name keeps test processes running side by side apart. A second call with the same
// name in one process empties the folder again. Errors from the file system are dropped, so a path
// comes back even if the folder could not be made.
std::string FreshDir(const std::string& name) {
  const std::filesystem::path dir =
      std::filesystem::path(DD_BINARY_DIR) / "e2e-out" / (name + "-" + std::to_string(getpid()));
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  std::filesystem::create_directories(dir, ec);
  return dir.string();
}

// Starts the program in dir, with empty input and its output in childN files there. A failed start
// leaves pid_ at -1, which Started() reports. The counter is shared by the whole process, so
// several children in one folder get separate files.
Child::Child(const std::vector<std::string>& argv, const EnvChanges& env, const std::string& dir) {
  static int serial = 0;
  const std::string stem = dir + "/child" + std::to_string(++serial);
  outPath_ = stem + ".out";
  errPath_ = stem + ".err";
  // exec wants writable char pointers, hence the copies. They outlive their use, as SpawnTied
  // returns after the exec has succeeded or failed.
  std::vector<std::string> args = argv;
  std::vector<std::string> envStrings = ChildEnvironment(env);
  std::vector<char*> argp = CStrings(args);
  std::vector<char*> envp = CStrings(envStrings);
  Setup setup;
  setup.in = "/dev/null";
  setup.out = outPath_.c_str();
  setup.err = errPath_.c_str();
  setup.dir = dir.c_str();
  pid_ = SpawnTied(argp, envp, setup, SIGKILL);
}

// The Wait after the kill reaps the process.
Child::~Child() {
  if (Running()) {
    kill(pid_, SIGKILL);
    Wait(5000);
  }
}

// Wait(0) polls once and, if the child has ended, stores its status. A reaped pid is thereby never
// signalled, even if the system gives the number to another process.
bool Child::Running() { return pid_ > 0 && status_ < 0 && Wait(0) < 0; }

// A child can be reaped once, so the result is kept in status_ and later calls return it without
// asking the kernel. A child that never started gives -1 at once.
int Child::Wait(int timeoutMs) {
  if (pid_ <= 0) return -1;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (status_ < 0) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // Exit code 3 stays 3; a child ended by SIGKILL, signal 9, gives 137, as a shell would
      // report it.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (done < 0 || Clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return status_;
}

// Output is read after the wait, so a program that ended in time has written all of it. On a
// timeout exitCode is -1, the output so far is returned, and child's destructor kills the program.
RunOutcome RunToEnd(const std::vector<std::string>& argv, const EnvChanges& env,
                    const std::string& dir, int timeoutMs) {
  Child child(argv, env, dir);
  RunOutcome outcome;
  outcome.exitCode = child.Wait(timeoutMs);
  outcome.out = child.Out();
  outcome.err = child.Err();
  return outcome;
}

bool XServer::Available() {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (access((dir + "/Xvfb").c_str(), X_OK) == 0) return true;
  }
  return false;
}

// Any failure leaves display_ empty, which is what Running() tests. If the server starts but
// reports no display in time, pid_ is still set, so the destructor stops it.
XServer::XServer() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  // With -displayfd the server picks a free display number itself, so tests running side by side
  // don't collide. -noreset keeps it from resetting when its last client disconnects.
  std::vector<std::string> args = {"Xvfb",      "-displayfd", std::to_string(fds[1]),
                                   "-screen",   "0",          "1280x1024x24",
                                   "-nolisten", "tcp",        "-noreset"};
  std::vector<char*> argp = CStrings(args);
  std::vector<std::string> envStrings = ChildEnvironment({});
  std::vector<char*> envp = CStrings(envStrings);
  Setup setup;
  setup.out = "/dev/null";
  setup.err = "/dev/null";
  setup.keepFd = fds[1];
  // SIGTERM, so that a server outliving its test still removes its lock file and socket.
  const pid_t pid = SpawnTied(argp, envp, setup, SIGTERM);
  // With this copy closed, a server that dies early gives end of file and ends the loop below
  // instead of using up the whole deadline.
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return;
  }
  pid_ = pid;
  // Xvfb writes its display number once it accepts connections.
  std::string number;
  pollfd fd{fds[0], POLLIN, 0};
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(15);
  // The number may arrive in pieces, so the newline marks it complete: "99\n" becomes ":99".
  // Polling in steps of 100 ms lets the deadline be checked while the server is silent.
  while (Clock::now() < deadline && number.find('\n') == std::string::npos) {
    if (poll(&fd, 1, 100) <= 0) continue;
    char buffer[16];
    const ssize_t got = read(fds[0], buffer, sizeof buffer);
    if (got <= 0) break;
    number.append(buffer, static_cast<size_t>(got));
  }
  close(fds[0]);
  if (number.find('\n') != std::string::npos) display_ = ":" + number.substr(0, number.find('\n'));
}

XServer::~XServer() { Stop(); }

// Allows about two seconds (200 rounds of 10 ms) for a clean exit before SIGKILL. Setting pid_ to
// -1 makes a second call, such as the destructor's, do nothing.
void XServer::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  kill(pid_, SIGCONT);  // a frozen server takes its SIGTERM only once going again
  int status = 0;
  for (int i = 0; i < 200 && waitpid(pid_, &status, WNOHANG) == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // If the loop already reaped the server, waitpid returns -1 here, not 0, so no signal goes to a
  // pid that is no longer ours.
  if (waitpid(pid_, &status, WNOHANG) == 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
  }
  pid_ = -1;
}

void XServer::Freeze(bool frozen) {
  if (pid_ > 0) kill(pid_, frozen ? SIGSTOP : SIGCONT);
}

// Removing WAYLAND_DISPLAY and SDL_VIDEODRIVER keeps settings of the developer's desktop from
// steering the program away from this X server.
EnvChanges XServer::Env() const {
  return {
      {"DISPLAY", display_}, {"WAYLAND_DISPLAY", std::nullopt}, {"SDL_VIDEODRIVER", std::nullopt}};
}

bool XServer::XDoTool(const std::vector<std::string>& args) const {
  std::vector<std::string> argv = {"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  // xdotool reads the text it types through the locale, and the tests write theirs in UTF-8:
  // under C (no locale set at all) "é" is no character to it and it types nothing. Only
  // xdotool is given the locale; the program under test keeps the suite's own.
  EnvChanges env = Env();
  env.emplace_back("LC_ALL", "C.UTF-8");
  return RunToEnd(argv, env, "/tmp", 20000).exitCode == 0;
}

unsigned long XServer::FindWindow(const std::string& title, int timeoutMs) const {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  do {
    // xdotool matches the name as a regular expression anywhere in the title; the anchors demand
    // the whole title.
    const RunOutcome found =
        RunToEnd({"xdotool", "search", "--name", "^" + title + "$"}, Env(), "/tmp");
    // xdotool prints one id per line, and strtoul stops at the first newline, so the first match
    // wins.
    if (found.exitCode == 0 && !found.out.empty())
      return std::strtoul(found.out.c_str(), nullptr, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (Clock::now() < deadline);
  return 0;
}

// --sync waits until the window has the focus; typing sooner could send the first keys elsewhere.
// If focusing fails, nothing is typed.
bool XServer::Type(unsigned long window, const std::string& text) const {
  return XDoTool({"windowfocus", "--sync", std::to_string(window)}) &&
         XDoTool({"type", "--delay", "40", text});
}

bool XServer::Keys(unsigned long window, const std::vector<std::string>& names) const {
  std::vector<std::string> args = {"key", "--delay", "40"};
  args.insert(args.end(), names.begin(), names.end());
  return XDoTool({"windowfocus", "--sync", std::to_string(window)}) && XDoTool(args);
}

// width and height stay 0 whenever the result is empty, so callers can tell a failed grab by them.
std::vector<uint32_t> XServer::Grab(unsigned long window, int& width, int& height) const {
  width = height = 0;
  char name[64];
  std::snprintf(name, sizeof name, "/tmp/dd-grab-%d.xwd", static_cast<int>(getpid()));
  const RunOutcome grabbed =
      RunToEnd({"xwd", "-id", std::to_string(window), "-silent", "-out", name}, Env(), "/tmp");
  const std::string data = Slurp(name);
  std::remove(name);
  if (grabbed.exitCode != 0 || data.size() < 100) return {};
  // The header is 25 big-endian words; the pixels follow it and the colour map.
  const uint32_t headerSize = BigEndian32(data, 0);
  const uint32_t w = BigEndian32(data, 16);
  const uint32_t h = BigEndian32(data, 20);
  const uint32_t byteOrder = BigEndian32(data, 28);
  const uint32_t bitsPerPixel = BigEndian32(data, 44);
  const uint32_t bytesPerLine = BigEndian32(data, 48);
  const uint32_t masks[3] = {BigEndian32(data, 56), BigEndian32(data, 60), BigEndian32(data, 64)};
  const uint32_t colours = BigEndian32(data, 76);
  // A colour map entry takes 12 bytes in the file. headerSize comes from the file because the
  // header also holds the window's name, whose length varies.
  const size_t start = headerSize + size_t{colours} * 12;
  // A row must hold its pixels, and the file all its rows.
  if (bitsPerPixel != 32 || bytesPerLine < size_t{w} * 4 ||
      start + size_t{bytesPerLine} * h > data.size()) {
    return {};
  }
  std::vector<uint32_t> pixels(size_t{w} * h);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const auto* p =
          reinterpret_cast<const unsigned char*>(data.data() + start + y * bytesPerLine + x * 4);
      const uint32_t v =
          byteOrder == 0
              ? (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0]
              : (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
      uint32_t rgb = 0;
      // Takes red, green and blue in turn and shifts each in from the right. With masks FF0000,
      // FF00 and FF, a value of 00AA5500 gives AA, then AA55, then AA5500.
      for (const uint32_t mask : masks) rgb = (rgb << 8) | (((v & mask) >> Shift(mask)) & 0xFF);
      pixels[size_t{y} * w + x] = rgb;
    }
  }
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return pixels;
}

// The exit code is not looked at: success is judged by whether the PNG can be read.
std::optional<Picture> HeadlessScreenshot(uint32_t seed, const std::string& keys,
                                          const std::string& dir) {
  static int serial = 0;
  const std::string path = dir + "/headless" + std::to_string(++serial) + ".png";
  RunToEnd({DskDuelPath(), "--headless", "--seed", std::to_string(seed), "--keys", keys,
            "--screenshot", path},
           {}, dir);
  Picture picture;
  if (!ReadIndexedPng(path, picture.colours, picture.width, picture.height)) return std::nullopt;
  return picture;
}

Picture AsShown(const Picture& screenshot) {
  if (screenshot.height != 400) return screenshot;
  Picture shown;
  shown.width = screenshot.width;
  shown.height = 480;
  for (int y = 0; y < 480; ++y) {
    // Integer division repeats one row in six: rows 0 to 6 of the result come from rows 0, 0, 1,
    // 2, 3, 4 and 5.
    const auto row = screenshot.colours.begin() + (y * 400 / 480) * screenshot.width;
    shown.colours.insert(shown.colours.end(), row, row + screenshot.width);
  }
  return shown;
}

::testing::AssertionResult WindowShows(const XServer& x, unsigned long window,
                                       const Picture& expected, const std::string& name,
                                       int timeoutMs) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::vector<uint8_t> seen;
  int width = 0, height = 0;
  size_t wrong = 0;
  size_t first = 0;
  do {
    const std::vector<uint32_t> rgb = x.Grab(window, width, height);
    seen.assign(rgb.size(), 0);
    wrong = 0;
    for (size_t i = 0; i < rgb.size(); ++i) {
      seen[i] = ColourOf(rgb[i]);
      // The && order matters: wrong goes up at differing pixels alone, and first is set while the
      // count is still 0. The index test protects against a window larger than the picture.
      if (i < expected.colours.size() && seen[i] != expected.colours[i] && wrong++ == 0) first = i;
    }
    // The sizes must match too, since a failed grab has no pixels and therefore none that differ.
    if (width == expected.width && height == expected.height && wrong == 0) {
      return ::testing::AssertionSuccess();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (Clock::now() < deadline);

  const std::string out = FreshDir("window-" + name);
  // ColourOf's 16 for a colour outside the palette has no place in a 16-colour PNG; the mask turns
  // it into 0, so such pixels appear as colour 0 in actual.png.
  for (uint8_t& c : seen) c &= 15;
  if (width > 0) WriteIndexedPng(out + "/actual.png", seen.data(), width, height);
  WriteIndexedPng(out + "/expected.png", expected.colours.data(), expected.width, expected.height);
  auto failure = ::testing::AssertionFailure()
                 << "the window (" << width << " x " << height << ") does not show the expected "
                 << expected.width << " x " << expected.height << " picture; see " << out;
  if (wrong > 0) {
    const auto columns = static_cast<size_t>(expected.width);
    // The index becomes column and row: in a picture 640 wide, 1290 is reported as (10, 2).
    failure << "; " << wrong << " pixels differ, the first at (" << first % columns << ", "
            << first / columns << ")";
  }
  return failure;
}
