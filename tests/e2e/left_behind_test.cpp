// A test process that dies (a crash, a sanitizer's abort, a kill by ctest's timeout) leaves
// nothing running: its private X server and the programs it started end with it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "support/x_session.h"

namespace {

// Gone, or a zombie waiting for whoever inherited it.
bool ProcessGone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const size_t close = line.rfind(')');
  return close == std::string::npos || line.substr(close + 2, 1) == "Z";
}

// The pid of this process's child running `name`, or -1.
pid_t ChildNamed(const std::string& name) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const size_t open = line.find('(');
    const size_t close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    int parent = 0;
    char state = 0;
    std::istringstream rest(line.substr(close + 2));
    rest >> state >> parent;
    if (line.substr(open + 1, close - open - 1) == name && parent == getpid()) {
      return static_cast<pid_t>(std::stoi(line.substr(0, open)));
    }
  }
  return -1;
}

// Runs start() in a process of its own that then dies by SIGKILL, and returns the pid of the
// process start() left running (-1 when it started none).
pid_t StartThenDie(const std::function<pid_t()>& start) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t dying = fork();
  if (dying == 0) {
    close(fds[0]);
    const pid_t started = start();
    if (write(fds[1], &started, sizeof started) != sizeof started) _exit(1);
    raise(SIGKILL);
  }
  close(fds[1]);
  pid_t started = -1;
  if (read(fds[0], &started, sizeof started) != sizeof started) started = -1;
  close(fds[0]);
  int status = 0;
  waitpid(dying, &status, 0);
  return started;
}

bool EndsWithin(pid_t pid, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!ProcessGone(pid)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

TEST(LeftBehindTest, TheXServerAndTheProgramsOfADeadTestEndWithIt) {
  if (!XServer::Available()) GTEST_SKIP() << "Xvfb is not installed";
  const std::string dir = FreshDir("left-behind");
  struct Case {
    const char* what;
    std::function<pid_t()> start;
  };
  const Case cases[] = {
      {"Xvfb",
       [] {
         // Left running on purpose: the process dies before its destructor could stop it.
         auto* x = new XServer();
         return x->Running() ? ChildNamed("Xvfb") : -1;
       }},
      {"a program",
       [dir] {
         auto* child = new Child({"sleep", "600"}, {}, dir);
         return child->Started() ? child->Pid() : -1;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const pid_t left = StartThenDie(c.start);
    ASSERT_GT(left, 0) << "it did not start";
    const bool ended = EndsWithin(left, std::chrono::seconds(10));
    if (!ended) kill(left, SIGKILL);
    EXPECT_TRUE(ended) << "pid " << left << " outlived the test that started it";
  }
}

}  // namespace
