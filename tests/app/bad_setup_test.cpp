// The bad-input table, set-up and command line: what a player gets without
// the stroked font files, without a display, without a sound card, with an
// output file that cannot be written, and for mistakes in the options and the
// key script. Every row says what the player gets: the game's own answer, a
// clear message or a clean exit with the right code, and no earlier file lost.
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/run.h"
#include "shell/screen_helpers.h"
#include "shell/shell.h"
#include "support/scratch_dir.h"
#include "support/test_rig.h"
#include "support/whole_program.h"
#include "support/x_session.h"

namespace {

// A folder of its own for every test.
class ScratchTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return scratch_.Path(name); }

  ScratchDir scratch_;
  const std::filesystem::path& dir_ = scratch_.Dir();
};

// A whole run whose stroked fonts are looked for in one folder only.
struct FontlessRun {
  FontlessRun(const std::string& keys, const std::string& fontDir)
      : rig(keys, {}, 1, true, {fontDir}),
        machine(&rig.machine),
        game(&rig.game),
        exitCode(rig.Play()) {}
  TestRig rig;
  Machine* machine;
  Game* game;
  int exitCode;
};

// Whether the screen shows text in the 8 x 8 font at (x, y), in this colour, on
// this background, exactly as a fresh surface draws it.
::testing::AssertionResult ShowsDefaultText(const Graph& screen, int x, int y,
                                            const std::string& text, int color, int background) {
  Graph expected;
  int16_t driver = Detect;
  int16_t mode = 0;
  expected.InitGraph(driver, mode, "");
  expected.SetFillStyle(SolidFill, background);
  expected.Bar(0, 0, kScreenWidth - 1, kScreenHeight - 1);
  expected.SetColor(color);
  expected.MoveTo(x, y);
  expected.OutText(text);
  const int width = 8 * static_cast<int>(text.size());
  for (int py = y; py < y + 8; ++py) {
    for (int px = x; px < x + width; ++px) {
      if (screen.GetPixel(px, py) != expected.GetPixel(px, py)) {
        return ::testing::AssertionFailure()
               << "\"" << text << "\" differs at (" << px << ", " << py << ")";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

class MissingFonts : public ScratchTest {};

// Without the stroked font files, or with damaged ones, every text the game
// meant for them comes out in the 8 x 8 font at size 1, and the match is
// played to its end as usual.
TEST_F(MissingFonts, TheGameGoesOnInTheEightByEightFont) {
  const std::string damaged = Path("damaged");
  std::filesystem::create_directories(damaged);
  for (const char* file : {"triplex.jhf", "sansserif.jhf"}) {
    std::ofstream(damaged + "/" + file) << "  1 12 this is no font\n";
  }
  const std::string empty = Path("empty");
  std::filesystem::create_directories(empty);
  for (const std::string& fontDir : {empty, damaged}) {
    SCOPED_TRACE(fontDir);
    FontlessRun title("", fontDir);
    EXPECT_EQ(title.exitCode, 255) << "stopped at the menu for want of keys";
    EXPECT_TRUE(ShowsDefaultText(title.machine->graph, 100, 59, "DisketteDuel", 15, 0));
    EXPECT_TRUE(ShowsDefaultText(title.machine->graph, 128, 360, "Play With ", 15, 0));

    FontlessRun instructions("i", fontDir);
    EXPECT_EQ(instructions.exitCode, 255) << "stopped on the instructions for want of keys";
    EXPECT_TRUE(ShowsDefaultText(instructions.machine->graph, 20, 10,
                                 "The object of the game is to hit the other computer with", 2, 0));
    EXPECT_TRUE(ShowsDefaultText(instructions.machine->graph, 20, 380,
                                 "               against the computer or the demo)", 2, 0));

    FontlessRun gameOver("c1\r90\r10\r", fontDir);
    EXPECT_EQ(gameOver.exitCode, 255) << "stopped at the game-over wait for want of keys";
    EXPECT_EQ(gameOver.game->match.macScore, 1);
    EXPECT_TRUE(ShowsDefaultText(gameOver.machine->graph, 220, 220, "GAME OVER!", 0, 3));
    EXPECT_TRUE(ShowsDefaultText(gameOver.machine->graph, 220, 240, "Mac Wins", 0, 3));

    FontlessRun match("c1\r90\r10\rxy", fontDir);
    EXPECT_EQ(match.exitCode, 0);
    EXPECT_EQ(RowText(match.machine->console.Screen(), 1), "Have a nice day!");
  }
}

// Without a display: see StartGraphics in tests/shell/start_up_test.cpp, and
// RealProgram below for the real program on a terminal.

// ---------------------------------------------------------------------------
// The command line and the files a run leaves behind.

bool OneLine(const std::string& text) {
  return text.rfind("dskduel: ", 0) == 0 && text.find('\n') == text.size() - 1;
}

class CommandLine : public ScratchTest {};

// A mistake in the options or the key script: one line on stderr, exit 2, and
// no run: the sound log asked for alongside is never created.
TEST_F(CommandLine, MistakesEndWith2BeforeTheRun) {
  const std::vector<std::vector<std::string>> mistakes = {
      {"--bogus"},
      {"--seed", "-1"},
      {"--seed", "99999999999"},
      {"--seed", "12ab"},
      {"--scale", "0"},
      {"--seed"},
      {"-x"},
      {"-"},
      {"--scale", "0x10"},
      {"--host", "7600x"},
      {"--host", "--bind", "not an address"},
      {"--keys", "\\q"},
      {"--keys", "abc\\"},
      {"--keys", "\\x4"},
      {"--keys", "\\xZZ"},
      {"--keys", "\xff"},
      {"--keys", "\xe2\x82\xac"},
  };
  for (const std::vector<std::string>& mistake : mistakes) {
    std::string line;
    for (const std::string& a : mistake) line += "[" + a + "]";
    SCOPED_TRACE(line);
    std::vector<std::string> args = {"--headless", "--sound-log", Path("sound.log")};
    args.insert(args.end(), mistake.begin(), mistake.end());
    const Outcome o = Dskduel(args);
    EXPECT_EQ(o.code, 2);
    EXPECT_TRUE(OneLine(o.err)) << o.err;
    EXPECT_EQ(o.out, "");
    EXPECT_FALSE(std::filesystem::exists(Path("sound.log")));
  }
}

// An output file that cannot be opened (a --screenshot, --text-dump or
// --sound-log in a missing folder, on a folder, or below a plain file) is
// refused before the run starts: exit 2 and one line naming it. The other
// output files are not touched: one already there keeps what it held, and a
// missing one is not created.
TEST_F(CommandLine, AnUnwritableOutputEndsWith2AndLeavesTheOthersAlone) {
  std::ofstream(Path("plain.txt")) << "a file, not a folder";
  const std::vector<std::string> options = {"--screenshot", "--text-dump", "--sound-log"};
  const std::vector<std::string> badPaths = {Path("missing/file"), dir_.string(),
                                             Path("plain.txt/file")};
  for (std::size_t bad = 0; bad < options.size(); ++bad) {
    for (const std::string& badPath : badPaths) {
      SCOPED_TRACE(options[bad] + " " + badPath);
      const std::string kept = Path("kept");
      const std::string unborn = Path("unborn");
      std::filesystem::remove(unborn);
      std::ofstream(kept) << "old contents";
      std::vector<std::string> args = {"--headless", "--keys", "c0\rxy"};
      bool first = true;
      for (std::size_t i = 0; i < options.size(); ++i) {
        args.push_back(options[i]);
        args.push_back(i == bad ? badPath : (first ? kept : unborn));
        if (i != bad) first = false;
      }
      const Outcome o = Dskduel(args);
      EXPECT_EQ(o.code, 2);
      EXPECT_TRUE(OneLine(o.err)) << o.err;
      EXPECT_NE(o.err.find("'" + badPath + "'"), std::string::npos) << o.err;
      EXPECT_EQ(o.out, "");
      EXPECT_EQ(Slurp(kept), "old contents");
      EXPECT_FALSE(std::filesystem::exists(unborn));
    }
  }
}

// Two outputs in one file would write over each other: refused before the run,
// with the file left as it was.
TEST_F(CommandLine, TwoOutputsInOneFileEndWith2) {
  const std::vector<std::pair<std::string, std::string>> pairs = {{"--screenshot", "--text-dump"},
                                                                  {"--screenshot", "--sound-log"},
                                                                  {"--text-dump", "--sound-log"}};
  for (const auto& [a, b] : pairs) {
    SCOPED_TRACE(a + " " + b);
    std::ofstream(Path("same")) << "old contents";
    // The second name reaches the same file by another way.
    const Outcome o =
        Dskduel({"--headless", "--keys", "c0\rxy", a, Path("same"), b, Path("./same")});
    EXPECT_EQ(o.code, 2);
    EXPECT_TRUE(OneLine(o.err)) << o.err;
    EXPECT_NE(o.err.find(a), std::string::npos) << o.err;
    EXPECT_NE(o.err.find(b), std::string::npos) << o.err;
    EXPECT_EQ(Slurp(Path("same")), "old contents");
  }
  // A device is no file to spoil: both outputs may go there.
  EXPECT_EQ(Dskduel({"--headless", "--keys", "c0\rxy", "--text-dump", "/dev/null", "--sound-log",
                     "/dev/null"})
                .code,
            0);
}

// A file that opens but cannot be filled (a full disk) is only found when the
// run ends: the file is named on stderr and the run ends with 4.
TEST_F(CommandLine, AFullDiskIsReportedWhenTheRunEnds) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  for (const char* option : {"--screenshot", "--text-dump", "--sound-log"}) {
    SCOPED_TRACE(option);
    const Outcome o = Dskduel({"--headless", "--keys", "c0\rxy", option, "/dev/full"});
    EXPECT_EQ(o.code, 4);
    EXPECT_NE(o.err.find("dskduel: could not write '/dev/full'\n"), std::string::npos) << o.err;
  }
}

// ---------------------------------------------------------------------------
// The real program in a child process: no display at all, and a display
// without a sound card.

// The sanitizer build's program would report what the X and SDL libraries keep
// until the process ends; the game's own code is checked for leaks in-process.
const EnvChanges kQuietLibraries = {{"ASAN_OPTIONS", "detect_leaks=0"},
                                    {"WAYLAND_DISPLAY", std::nullopt},
                                    {"SDL_VIDEODRIVER", std::nullopt}};

class RealProgram : public ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    if (!std::filesystem::exists(DskDuelPath())) GTEST_SKIP() << DskDuelPath() << " is not built";
  }
};

// A display number with no server behind it: no socket for it in the X
// server's folder (the tests' servers listen on no TCP port).
std::string UnansweredDisplay() {
  for (int number = 900;; ++number) {
    if (!std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number))) {
      return ":" + std::to_string(number);
    }
  }
}

// With no display to open, the player's program writes the three lines on the
// terminal, takes the typed-ahead key (or, with none, the terminal's) as the one
// it waits for, and ends with 1. A display that is named but does not answer
// is no display either (not a window drawn where no one can see it), and
// stderr says why.
TEST_F(RealProgram, WithoutADisplayAsksForVgaAndEndsWith1) {
  const std::string unanswered = UnansweredDisplay();
  const struct {
    std::optional<std::string> display;
    std::vector<std::string> keys;
    const char* why;
  } cases[] = {
      {std::nullopt, {"--keys", "q"}, "no display server is named"},
      {std::nullopt, {}, "no display server is named"},
      {unanswered, {"--keys", "q"}, "no display server answered"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE((c.display ? "DISPLAY=" + *c.display : "no DISPLAY") +
                 (c.keys.empty() ? ", no keys" : ", --keys q"));
    EnvChanges env = kQuietLibraries;
    env.emplace_back("DISPLAY", c.display);
    std::vector<std::string> argv = {DskDuelPath()};
    argv.insert(argv.end(), c.keys.begin(), c.keys.end());
    const RunOutcome o = RunToEnd(argv, env, dir_.string(), 20000);
    EXPECT_EQ(o.exitCode, 1) << o.err;
    EXPECT_EQ(o.out,
              "Color VGA is required for this program to execute.\n"
              "Please purchase one at your earliest convenience.\n"
              "Press Any Key To Continue...\n");
    EXPECT_NE(o.err.find(c.why), std::string::npos) << o.err;
  }
}

// At the no-VGA prompt on a real terminal the keys are read raw (no echo, no
// line editing). Every signal that ends the program there leaves the terminal
// as it was: one that would end it orderly ends the run with 255, a crash-type
// one still dies of itself, after the terminal has been put back.
TEST_F(RealProgram, AtTheNoVgaPromptEverySignalLeavesTheTerminalAsItWas) {
  const struct {
    int signal;
    int status;  // the exit code, or 128 + n for death by signal n
  } cases[] = {
      {SIGTERM, 255},           {SIGHUP, 255},          {SIGQUIT, 255},
      {SIGUSR1, 255},           {SIGALRM, 255},         {SIGSEGV, 128 + SIGSEGV},
      {SIGABRT, 128 + SIGABRT}, {SIGBUS, 128 + SIGBUS}, {SIGFPE, 128 + SIGFPE},
      {SIGILL, 128 + SIGILL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(strsignal(c.signal));
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios before{};
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    ASSERT_TRUE(before.c_lflag & ECHO);
    const std::string program = DskDuelPath();
    // The child's environment is made here: after fork only async-signal-safe calls.
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('='));
      if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "SDL_VIDEODRIVER" &&
          name != "ASAN_OPTIONS") {
        env.push_back(entry);
      }
    }
    env.push_back(
        "ASAN_OPTIONS=detect_leaks=0:handle_segv=0:handle_abort=0:handle_sigbus=0:"
        "handle_sigfpe=0:handle_sigill=0");
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      setsid();
      dup2(slave, 0);
      dup2(slave, 1);
      dup2(slave, 2);
      close(master);
      const rlimit noCore{0, 0};
      setrlimit(RLIMIT_CORE, &noCore);  // a crash here leaves no core file behind
      execle(program.c_str(), program.c_str(), static_cast<char*>(nullptr), envp.data());
      _exit(127);
    }
    // The prompt is up once the terminal has been made raw.
    termios now{};
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string said;
    while (tcgetattr(slave, &now) == 0 && (now.c_lflag & ECHO) &&
           std::chrono::steady_clock::now() < until) {
      pollfd fd{master, POLLIN, 0};
      if (poll(&fd, 1, 20) > 0) {
        char buffer[256];
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got > 0) said.append(buffer, static_cast<std::size_t>(got));
      }
    }
    EXPECT_FALSE(now.c_lflag & ECHO) << "the prompt never read the terminal raw: " << said;
    ASSERT_EQ(kill(pid, c.signal), 0);
    int status = 0;
    for (int tries = 0; tries < 1000 && waitpid(pid, &status, WNOHANG) == 0; ++tries) {
      pollfd fd{master, POLLIN, 0};  // keeps the terminal's output flowing
      if (poll(&fd, 1, 10) > 0) {
        char buffer[256];
        [[maybe_unused]] const ssize_t got = read(master, buffer, sizeof buffer);
      }
    }
    if (waitpid(pid, &status, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "still running 10 s after the signal";
    }
    const int ended = WIFEXITED(status)     ? WEXITSTATUS(status)
                      : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                            : -1;
    EXPECT_EQ(ended, c.status);
    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
    close(master);
    close(slave);
  }
}

// With a window but no sound card, the game says so in one line of its own
// and plays silently: the IBM's shot comes down on itself with its bell and its
// 31 tones, and the match ends with 0 and the farewell on the terminal. Tried
// with an audio driver that does not exist, and with the platform's own choice
// of driver, whose sound library has its own messages to say about a missing
// card (where the machine has a sound card, that run has sound and no line).
TEST_F(RealProgram, WithoutASoundCardPlaysSilently) {
  if (!XServer::Available()) GTEST_SKIP() << "Xvfb is not installed";
  XServer x;
  ASSERT_TRUE(x.Running()) << "Xvfb did not start";
  const std::optional<std::string> drivers[] = {"no-such-sound-card", std::nullopt};
  for (const std::optional<std::string>& driver : drivers) {
    SCOPED_TRACE(driver.value_or("the platform's own driver"));
    EnvChanges env = kQuietLibraries;
    env.emplace_back("DISPLAY", x.Display());
    env.emplace_back("SDL_AUDIODRIVER", driver);
    const std::string soundLog = Path("sound.log");
    const RunOutcome o = RunToEnd(
        {DskDuelPath(), "--seed", "1", "--keys", "c1\\r90\\r10\\rxy", "--sound-log", soundLog}, env,
        dir_.string(), 30000);
    EXPECT_EQ(o.exitCode, 0) << o.err;
    if (driver || !o.err.empty()) {
      EXPECT_EQ(o.err.rfind("dskduel: no sound device could be opened (", 0), 0u) << o.err;
      EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << "one line: " << o.err;
    }
    EXPECT_EQ(o.out, "Have a nice day!\n");
    const std::string log = Slurp(soundLog);
    int tones = 0;
    for (std::size_t at = log.find(" tone "); at != std::string::npos;
         at = log.find(" tone ", at + 1))
      ++tones;
    EXPECT_EQ(tones, 31) << log;
    EXPECT_NE(log.find(" beep\n"), std::string::npos) << log;
  }
}

}  // namespace
