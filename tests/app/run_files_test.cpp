// The files a run leaves behind, tried as a hostile user would: an old file is
// kept until the new one is whole, runs writing one path at once, a FIFO with
// one reader and with none, links (to files not made yet, in a loop), two
// names for one file, standard file descriptors closed, and a stdout that is
// full.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/run_files.h"
#include "support/whole_program.h"
#include "support/x_session.h"

extern char** environ;

namespace {

class OutputFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = FreshDir(std::string("files-") +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  // Whatever the folder holds besides the named files: left-over temporary files.
  std::vector<std::string> Others(const std::vector<std::string>& named) const {
    std::vector<std::string> others;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      if (std::find(named.begin(), named.end(), name) == named.end()) others.push_back(name);
    }
    return others;
  }

  std::string dir_;
};

TEST_F(OutputFiles, TheOldFileStaysUntilTheNewOneIsCommitted) {
  const std::string path = Path("out.txt");
  std::ofstream(path) << "old contents";
  chmod(path.c_str(), 0640);
  std::string error;
  {
    OutputFile file;
    ASSERT_TRUE(file.Open(path, error)) << error;
    file.Stream() << "new contents";
    std::fflush(file.File());
    EXPECT_EQ(Slurp(path), "old contents") << "overwritten before the end";
    // Not committed (the run died): the old file stays, and nothing else is left.
  }
  EXPECT_EQ(Slurp(path), "old contents");
  EXPECT_EQ(Others({"out.txt"}), std::vector<std::string>{});

  OutputFile file;
  ASSERT_TRUE(file.Open(path, error)) << error;
  file.Stream() << "new ";
  std::fputs("contents", file.File());
  ASSERT_TRUE(file.Commit(error)) << error;
  EXPECT_EQ(Slurp(path), "new contents");
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u) << "the new file keeps the old one's permissions";
  EXPECT_EQ(Others({"out.txt"}), std::vector<std::string>{});
}

TEST_F(OutputFiles, ALinkStaysALinkAndAReadOnlyFileIsRefused) {
  std::ofstream(Path("real.txt")) << "old";
  std::filesystem::create_symlink("real.txt", Path("link.txt"));
  std::string error;
  OutputFile file;
  ASSERT_TRUE(file.Open(Path("link.txt"), error)) << error;
  file.Stream() << "new";
  ASSERT_TRUE(file.Commit(error)) << error;
  EXPECT_TRUE(std::filesystem::is_symlink(Path("link.txt")));
  EXPECT_EQ(Slurp(Path("real.txt")), "new");

  if (geteuid() != 0) {  // root may write anything
    std::ofstream(Path("locked.txt")) << "keep";
    chmod(Path("locked.txt").c_str(), 0444);
    OutputFile locked;
    EXPECT_FALSE(locked.Open(Path("locked.txt"), error));
    EXPECT_EQ(error, "cannot open '" + Path("locked.txt") + "' for writing");
    EXPECT_EQ(Slurp(Path("locked.txt")), "keep");
  }
}

TEST_F(OutputFiles, AFullDeviceFailsTheCommit) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  std::string error;
  OutputFile file;
  ASSERT_TRUE(file.Open("/dev/full", error)) << error;
  file.Stream() << std::string(100000, 'x');
  EXPECT_FALSE(file.Commit(error));
  EXPECT_EQ(error, "could not write '/dev/full'");
}

// A FIFO with one reader gets the whole file from the one open, every time.
TEST_F(OutputFiles, AFifoWithOneReaderGetsTheWholeFile) {
  const std::string expected = Path("dump.txt");
  ASSERT_EQ(Dskduel({"--headless", "--seed", "3", "--keys", "c0\rx", "--text-dump", expected}).code,
            255);
  const std::string fifo = Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (int round = 0; round < 10; ++round) {
    // The reader is there before the run starts, as it must be.
    const int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    std::string got;
    std::thread reader([&] {
      pollfd ready{fd, POLLIN, 0};
      char buffer[4096];
      while (poll(&ready, 1, 20000) > 0) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EAGAIN) continue;
        if (n <= 0) break;  // the writer closed its end
        got.append(buffer, static_cast<size_t>(n));
      }
      close(fd);
    });
    const Outcome o =
        Dskduel({"--headless", "--seed", "3", "--keys", "c0\rx", "--text-dump", fifo});
    reader.join();
    EXPECT_EQ(o.code, 255) << o.err;
    ASSERT_EQ(got, Slurp(expected)) << "round " << round;
  }
}

// Each output named through a symbolic link to a file not made yet fills that
// file and leaves the link as it was.
TEST_F(OutputFiles, EveryOutputWritesThroughALinkToAFileNotMadeYet) {
  std::filesystem::create_directory(Path("made"));
  for (const char* option : {"--screenshot", "--text-dump", "--sound-log", "--record", "--gif",
                             "--wav", "--transcript"}) {
    SCOPED_TRACE(option);
    const std::string name = std::string(option + 2) + ".out";
    const std::string link = Path(std::string(option + 2) + ".link");
    std::filesystem::create_symlink("made/" + name, link);
    const Outcome o = Dskduel({"--headless", "--seed", "3", "--keys", "c0\rx", option, link});
    EXPECT_EQ(o.code, 255) << o.err;
    EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(link)))
        << "the link was replaced";
    EXPECT_EQ(std::filesystem::read_symlink(link), "made/" + name);
    EXPECT_GT(Slurp(Path("made/" + name)).size(), 0u);
  }
  std::vector<std::string> made;
  for (const auto& entry : std::filesystem::directory_iterator(Path("made"))) {
    made.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(made.size(), 7u) << "a temporary file was left behind";
}

// Links that lead back to themselves name no file: refused before the run,
// and the links stay as they were.
TEST_F(OutputFiles, ALoopOfLinksIsRefused) {
  std::filesystem::create_symlink("b", Path("a"));
  std::filesystem::create_symlink("a", Path("b"));
  const Outcome o = Dskduel({"--headless", "--keys", "c0\rx", "--text-dump", Path("a")});
  EXPECT_EQ(o.code, 2);
  EXPECT_NE(o.err.find("loop"), std::string::npos) << o.err;
  EXPECT_EQ(std::filesystem::read_symlink(Path("a")), "b");
  EXPECT_EQ(std::filesystem::read_symlink(Path("b")), "a");
  EXPECT_EQ(Others({"a", "b"}), std::vector<std::string>{});
}

// Two outputs that would land in one file are refused whether the file is
// there yet or not, however the second one is spelled.
TEST_F(OutputFiles, TwoNamesOfOneFileAreRefusedMadeOrNot) {
  std::filesystem::create_directory(Path("sub"));
  std::filesystem::create_symlink("out.txt", Path("link"));
  const struct {
    const char* name;
    std::string other;
    bool needsFile;
  } spellings[] = {
      {"with ./", dir_ + "/./out.txt", false},
      {"through a folder and back", dir_ + "/sub/../out.txt", false},
      {"a link to it", Path("link"), false},
      {"a hard link", Path("hard.txt"), true},
  };
  for (const bool exists : {false, true}) {
    if (exists) {
      std::ofstream(Path("out.txt")) << "old contents";
      std::filesystem::create_hard_link(Path("out.txt"), Path("hard.txt"));
    }
    for (const auto& spelling : spellings) {
      if (spelling.needsFile && !exists) continue;
      SCOPED_TRACE(std::string(spelling.name) + (exists ? ", made" : ", not made yet"));
      const Outcome o = Dskduel({"--headless", "--keys", "c0\rx", "--text-dump", Path("out.txt"),
                                 "--sound-log", spelling.other});
      EXPECT_EQ(o.code, 2);
      EXPECT_NE(o.err.find("name the same file"), std::string::npos) << o.err;
      EXPECT_EQ(std::filesystem::exists(Path("out.txt")), exists);
      if (exists) {
        EXPECT_EQ(Slurp(Path("out.txt")), "old contents");
      }
      EXPECT_EQ(Others({"out.txt", "hard.txt", "link", "sub"}), std::vector<std::string>{});
    }
  }
}

// Runs the real program with its standard file descriptors as set up by
// actions, waits for it and returns its exit code (-1 when it did not end).
int Spawn(const std::vector<std::string>& args, posix_spawn_file_actions_t& actions,
          const std::string& dir) {
  std::vector<std::string> all = {DskDuelPath()};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return -1;
  for (int waited = 0; waited < 20000; waited += 10) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

class RealProgramFiles : public OutputFiles {
 protected:
  void SetUp() override {
    OutputFiles::SetUp();
    if (!std::filesystem::exists(DskDuelPath())) GTEST_SKIP() << DskDuelPath() << " is not built";
  }
};

// A FIFO that nothing reads would hold the run in its open, where the ending
// signals wait: the run says so and ends at once, as an output it cannot
// write, and an ending signal ends a run still reading its replay.
TEST_F(RealProgramFiles, AFifoWithNobodyAtTheOtherEndHoldsNothingUp) {
  const std::string fifo = Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Without a display, as a window run that has not opened its window yet.
  const EnvChanges noDisplay = {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}};
  for (const char* option : {"--screenshot", "--text-dump", "--sound-log", "--record", "--gif",
                             "--wav", "--transcript"}) {
    SCOPED_TRACE(option);
    const RunOutcome run = RunToEnd({DskDuelPath(), option, "fifo"}, noDisplay, dir_, 10000);
    EXPECT_EQ(run.exitCode, 4) << run.err;
    EXPECT_NE(run.err.find("'fifo'"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("FIFO"), std::string::npos) << run.err;
  }

  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    Child replay({DskDuelPath(), "--replay", "fifo"}, noDisplay, dir_);
    ASSERT_TRUE(replay.Started());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(replay.Running()) << "no writer yet: the replay waits for one";
    kill(replay.Pid(), signal);
    EXPECT_EQ(replay.Wait(5000), 128 + signal);
  }
}

// With stdin, stdout and stderr closed, the files are opened on other numbers:
// the message that the keys ran out goes nowhere instead of into a file.
TEST_F(RealProgramFiles, ClosedStandardFdsLeaveTheFilesClean) {
  const std::vector<std::string> args = {"--headless", "--seed",       "4",        "--keys",
                                         "c",          "--screenshot", "shot.png", "--text-dump",
                                         "dump.txt",   "--sound-log",  "sound.log"};
  posix_spawn_file_actions_t open;
  posix_spawn_file_actions_init(&open);
  ASSERT_EQ(Spawn(args, open, dir_), 255);
  const std::string shot = Slurp(Path("shot.png")), dump = Slurp(Path("dump.txt")),
                    log = Slurp(Path("sound.log"));

  posix_spawn_file_actions_t closed;
  posix_spawn_file_actions_init(&closed);
  for (int fd = 0; fd <= 2; ++fd) posix_spawn_file_actions_addclose(&closed, fd);
  ASSERT_EQ(Spawn(args, closed, dir_), 255);
  EXPECT_EQ(Slurp(Path("shot.png")), shot);
  EXPECT_EQ(Slurp(Path("dump.txt")), dump);
  EXPECT_EQ(Slurp(Path("sound.log")), log);
}

// The help and the version that cannot be written end with 4, not 0.
TEST_F(RealProgramFiles, HelpAndVersionIntoAFullStdoutEndWith4) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  for (const char* option : {"--help", "--version"}) {
    posix_spawn_file_actions_t full;
    posix_spawn_file_actions_init(&full);
    posix_spawn_file_actions_addopen(&full, 1, "/dev/full", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&full, 2, Path("err.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_EQ(Spawn({option}, full, dir_), 4) << option;
    EXPECT_EQ(Slurp(Path("err.txt")), "dskduel: could not write to stdout\n") << option;
  }
}

// Twenty runs writing one path at once leave one run's whole picture, never a
// mixture, and no temporary file behind.
TEST_F(RealProgramFiles, RunsWritingOnePathAtOnceLeaveOneWholeFile) {
  constexpr int kRuns = 20;
  std::vector<std::string> alone;
  for (int seed = 0; seed < kRuns; ++seed) {
    const std::string own = "own" + std::to_string(seed) + ".png";
    ASSERT_EQ(RunToEnd({DskDuelPath(), "--headless", "--seed", std::to_string(seed), "--keys",
                        "c1\r", "--screenshot", own},
                       {}, dir_)
                  .exitCode,
              255);
    alone.push_back(Slurp(Path(own)));
    std::filesystem::remove(Path(own));
  }
  for (int round = 0; round < 3; ++round) {
    std::vector<std::unique_ptr<Child>> runs;
    for (int seed = 0; seed < kRuns; ++seed) {
      runs.push_back(std::make_unique<Child>(
          std::vector<std::string>{DskDuelPath(), "--headless", "--seed", std::to_string(seed),
                                   "--keys", "c1\r", "--screenshot", "same.png"},
          EnvChanges{}, dir_));
    }
    for (auto& run : runs) EXPECT_EQ(run->Wait(20000), 255);
    const std::string same = Slurp(Path("same.png"));
    EXPECT_NE(std::find(alone.begin(), alone.end(), same), alone.end())
        << "round " << round << ": a mixture";
    for (const std::string& other : Others({"same.png"})) {
      EXPECT_EQ(other.find("same.png"), std::string::npos) << other << " was left behind";
    }
  }
}

}  // namespace
