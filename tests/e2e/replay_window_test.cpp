// Kept matches and the window: a match typed into the real window with xdotool
// and recorded replays headless to the same screen and the same sounds; a
// replay played in the window ends on the screen of its headless run, waits
// at each key as its player waited, pauses on Space and skips on Tab; and
// otherwise the player's keys do nothing but Esc, which ends it.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/game_window_test.h"
#include "support/sound_events.h"
#include "support/whole_program.h"
#include "support/x_session.h"

namespace {

class ReplayWindowTest : public GameWindowTest {};

TEST_F(ReplayWindowTest, AMatchTypedInTheWindowReplaysHeadlessToTheSameEnd) {
  constexpr uint32_t kSeed = 4;
  Start({"--seed", std::to_string(kSeed), "--record", dir_ + "/typed.ddr", "--screenshot",
         dir_ + "/window.png", "--sound-log", dir_ + "/window.log"});
  // A field corrected with Backspace, a throw each, and Esc at the next angle.
  ASSERT_TRUE(x_->Type(window_, "c3"));
  ASSERT_TRUE(x_->Keys(window_, {"Return"}));
  ASSERT_TRUE(x_->Type(window_, "7"));
  ASSERT_TRUE(x_->Keys(window_, {"BackSpace"}));
  ASSERT_TRUE(x_->Type(window_, "45"));
  ASSERT_TRUE(x_->Keys(window_, {"Return"}));
  ASSERT_TRUE(x_->Type(window_, "60"));
  ASSERT_TRUE(x_->Keys(window_, {"Return"}));
  ASSERT_TRUE(ShowsAsHeadless(kSeed, "c3\\r7\\b45\\r60\\r", "next-angle"));
  ASSERT_TRUE(x_->Keys(window_, {"Escape"}));
  ASSERT_EQ(game_->Wait(10000), 1) << game_->Err();

  const std::string replay = Slurp(dir_ + "/typed.ddr");
  EXPECT_NE(replay.find("\nkeys c3\\r\n"), std::string::npos) << replay;
  EXPECT_NE(replay.find("\nwaits "), std::string::npos)
      << "the player's waits are kept: " << replay;
  const RunOutcome headless =
      RunToEnd({DskDuelPath(), "--headless", "--replay", dir_ + "/typed.ddr", "--screenshot",
                dir_ + "/headless.png", "--sound-log", dir_ + "/headless.log"},
               {}, dir_);
  EXPECT_EQ(headless.exitCode, 1) << headless.err;
  EXPECT_TRUE(Slurp(dir_ + "/window.png") == Slurp(dir_ + "/headless.png"))
      << "the same last screen";
  const std::vector<std::string> heard = SoundEvents(Slurp(dir_ + "/window.log"));
  EXPECT_GT(heard.size(), 2u);
  EXPECT_EQ(heard, SoundEvents(Slurp(dir_ + "/headless.log")));
}

TEST_F(ReplayWindowTest, AReplayInTheWindowEndsWhereItsHeadlessRunEnds) {
  const std::string keys = "c3\\r45\\r60\\r";
  const RunOutcome recorded = RunToEnd(
      {DskDuelPath(), "--headless", "--seed", "4", "--keys", keys, "--record", dir_ + "/m.ddr",
       "--screenshot", dir_ + "/headless.png", "--sound-log", dir_ + "/headless.log"},
      {}, dir_);
  ASSERT_EQ(recorded.exitCode, 255);
  Start({"--replay", dir_ + "/m.ddr", "--screenshot", dir_ + "/window.png", "--sound-log",
         dir_ + "/window.log"});
  EXPECT_EQ(game_->Wait(30000), 255) << game_->Err();
  EXPECT_NE(game_->Err().find("the replay's keys are used up"), std::string::npos) << game_->Err();
  EXPECT_TRUE(Slurp(dir_ + "/window.png") == Slurp(dir_ + "/headless.png"));
  EXPECT_EQ(SoundEvents(Slurp(dir_ + "/window.log")), SoundEvents(Slurp(dir_ + "/headless.log")));
}

TEST_F(ReplayWindowTest, DuringAReplayThePlayersKeysAreIgnoredAndEscEndsIt) {
  std::ofstream(dir_ + "/demo.ddr") << "dskduel-replay 1\nseed 3\nkeys d9\\r\\r\\r\n";
  Start({"--replay", dir_ + "/demo.ddr"});
  // Typed at the title or the points prompt, these would start another game.
  ASSERT_TRUE(x_->Type(window_, "t5"));
  ASSERT_TRUE(x_->Keys(window_, {"Return"}));
  EXPECT_EQ(game_->Wait(1000), -1) << "the demo goes on";
  ASSERT_TRUE(x_->Keys(window_, {"Escape"}));
  EXPECT_EQ(game_->Wait(10000), 1);
}

TEST_F(ReplayWindowTest, AReplayWaitsAsItsPlayerWaitedPausesAndSkips) {
  // A demo match whose player looked at the game-over box for 5 s and at the
  // closing screen for a minute.
  std::ofstream(dir_ + "/waited.ddr")
      << "dskduel-replay 2\nseed 3\nkeys d1\\r\nkeys \\r\nwaits 5000\n"
      << "keys \\r\nwaits 60000\n";
  Start({"--replay", dir_ + "/waited.ddr"});
  ASSERT_TRUE(ShowsAsHeadless(3, "d1\\r", "game-over")) << "the box stands as it stood";
  ASSERT_TRUE(x_->Keys(window_, {"space"}));
  EXPECT_EQ(game_->Wait(6000), -1) << "paused past the key's wait";
  ASSERT_TRUE(x_->Keys(window_, {"space"}));
  ASSERT_TRUE(x_->Keys(window_, {"Tab"}));
  ASSERT_TRUE(ShowsAsHeadless(3, "d1\\r\\r", "closing")) << "Tab skips the rest of the wait";
  EXPECT_EQ(game_->Wait(1000), -1) << "the closing screen waits its minute";
  ASSERT_TRUE(x_->Keys(window_, {"Right"}));
  EXPECT_EQ(game_->Wait(10000), 0) << game_->Err();
  EXPECT_NE(game_->Out().find("Have a nice day!"), std::string::npos) << game_->Out();
}

}  // namespace
