// The watchdog an ending signal arms: it cuts the display's socket under a
// thread that sits blocked, never under one that is working, and while the
// window opens it cuts only the sockets opened since the opening began. A
// socket pair stands in for the display server's connection: a read on it
// with nothing sent blocks as a call to a frozen server does.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>

#include "hosts/sdl/display_cut.h"

namespace {

using Clock = std::chrono::steady_clock;

struct SocketPair {
  SocketPair() { socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds); }
  ~SocketPair() {
    close(fds[0]);
    close(fds[1]);
  }
  SocketPair(const SocketPair&) = delete;
  SocketPair& operator=(const SocketPair&) = delete;
  // Whether the near end has been shut down: a read then ends at once.
  bool Cut() const {
    char byte = 0;
    return recv(fds[0], &byte, 1, MSG_DONTWAIT) == 0;
  }
  int fds[2] = {-1, -1};
};

// Waits on the near end, as a call waiting for the server's answer does, until
// it is readable (cut) or limit has passed, through the watchdog's looks.
void BlockOn(const SocketPair& pair, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const Clock::time_point until = Clock::now() + limit;
  for (Clock::time_point now = Clock::now(); now < until; now = Clock::now()) {
    pollfd fd{pair.fds[0], POLLIN, 0};
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    if (poll(&fd, 1, static_cast<int>(left)) > 0) return;
  }
}

TEST(DisplayCut, ASignalCutsTheConnectionUnderABlockedCallButNotUnderWork) {
  {
    SCOPED_TRACE("blocked at a key wait's call to a frozen server");
    SocketPair pair;
    DisplayCutOpening();
    DisplayCutOpened(pair.fds[0]);
    DisplayCutOnSignal();
    BlockOn(pair);
    EXPECT_TRUE(DisplayCutDone());
    EXPECT_TRUE(pair.Cut());
    EXPECT_FALSE(DisplayCutClosing()) << "a cut connection is left to the process's end";
    DisplayCutEnd();
  }
  {
    SCOPED_TRACE("working for a while after the signal");
    SocketPair pair;
    DisplayCutOpening();
    DisplayCutOpened(pair.fds[0]);
    DisplayCutOnSignal();
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(400);
    volatile uint64_t work = 0;
    while (Clock::now() < until) work = work + 1;
    EXPECT_FALSE(DisplayCutDone());
    EXPECT_FALSE(pair.Cut());
    EXPECT_TRUE(DisplayCutClosing());
    DisplayCutEnd();
  }
  {
    SCOPED_TRACE("no signal: a blocked call is left alone");
    SocketPair pair;
    DisplayCutOpening();
    DisplayCutOpened(pair.fds[0]);
    BlockOn(pair, std::chrono::milliseconds(300));
    EXPECT_FALSE(DisplayCutDone());
    EXPECT_FALSE(pair.Cut());
    DisplayCutEnd();
  }
}

TEST(DisplayCut, WhileTheWindowOpensOnlyTheSocketsOpenedSinceAreCut) {
  SocketPair older;
  DisplayCutOpening();
  SocketPair connection;
  DisplayCutOnSignal();
  BlockOn(connection);
  EXPECT_TRUE(DisplayCutDone());
  EXPECT_TRUE(connection.Cut());
  EXPECT_FALSE(older.Cut()) << "a socket the program had before the opening is not the display's";
  DisplayCutEnd();
}

}  // namespace
