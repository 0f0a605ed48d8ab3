// A test of the real dskduel in a window on a private X server: the server, a
// fresh folder for the test's files, the game started and its window found, and
// the window compared with the headless runner's picture for the same keys.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/x_session.h"

class GameWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XServer::Available()) GTEST_SKIP() << "Xvfb is not installed";
    x_ = std::make_unique<XServer>();
    ASSERT_TRUE(x_->Running()) << "Xvfb did not start";
    dir_ = FreshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }

  // Starts dskduel at scale 1 and waits for its window.
  void Start(std::vector<std::string> args, EnvChanges env = {}) {
    std::vector<std::string> argv = {DskDuelPath(), "--scale", "1"};
    argv.insert(argv.end(), args.begin(), args.end());
    EnvChanges all = x_->Env();
    if (env.empty()) env = {{"SDL_AUDIODRIVER", "dummy"}};
    all.insert(all.end(), env.begin(), env.end());
    game_ = std::make_unique<Child>(argv, all, dir_);
    ASSERT_TRUE(game_->Started());
    window_ = x_->FindWindow("DisketteDuel");
    ASSERT_NE(window_, 0u) << game_->Err();
  }

  // The window shows what --headless shows after the same keys.
  ::testing::AssertionResult ShowsAsHeadless(uint32_t seed, const std::string& keys,
                                             const std::string& name) {
    const std::optional<Picture> expected = HeadlessScreenshot(seed, keys, dir_);
    if (!expected) return ::testing::AssertionFailure() << "no headless screenshot for " << keys;
    return WindowShows(*x_, window_, AsShown(*expected), name, 30000);
  }

  std::unique_ptr<XServer> x_;
  std::unique_ptr<Child> game_;
  unsigned long window_ = 0;
  std::string dir_;
};
