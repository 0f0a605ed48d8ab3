// Whole runs of the program on the headless host: how a match ends, who wins,
// Esc during the shots, the end screens' waits and the demo.
//
// The shots that hit are worked out, not searched for: thrown straight up at
// 10 m/s, the diskette rises about 5 m, and in under 3 s the wind (less than
// 1 m/s²) moves it less than 5 pixels sideways, so it comes down inside the
// box of the computer that threw it. Thrown backward (180 degrees) at 100 m/s
// from the IBM, it leaves the screen at the left or strikes a building there,
// and scores for nobody.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "shell/screen_helpers.h"
#include "shell/shell.h"
#include "support/test_rig.h"

namespace {

const std::string kSelfHit = "90\r10\r";
const std::string kHarmless = "180\r100\r";
// The key that ends the game-over wait, then one for the closing screen's wait.
const std::string kEndKeys = "xy";

struct MatchCase {
  const char* name;
  std::string keys;
  uint16_t ibmScore;
  uint16_t macScore;
};

void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }

class WholeMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(WholeMatch, EndsWithTheWinnerAndTheFarewell) {
  const MatchCase& c = GetParam();
  for (const uint32_t seed : {1u, 2u, 3u}) {
    const RunResult result = PlayHeadless(c.keys, {}, seed);
    ASSERT_EQ(result.exitCode, 0) << "seed " << seed;
    EXPECT_EQ(result.match.ibmScore, c.ibmScore) << "seed " << seed;
    EXPECT_EQ(result.match.macScore, c.macScore) << "seed " << seed;
    const std::vector<uint8_t> expected = GameOverBox(GameOverFrame(c.ibmScore, c.macScore));
    EXPECT_EQ(FrameDifference(GameOverBox(result.pixels), expected), "") << "seed " << seed;
    EXPECT_FALSE(result.graphicsOpen);
    EXPECT_EQ(RowText(result.text, 1), "Have a nice day!");
    EXPECT_EQ(RowText(result.text, 2), "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Points, WholeMatch,
    ::testing::Values(
        MatchCase{"NoPoints", "c0\r" + kEndKeys, 0, 0},
        MatchCase{"NonDigitMeansNoPoints", "cx\r" + kEndKeys, 0, 0},
        MatchCase{"EscClosesThePointsEntry", "c0\x1b" + kEndKeys, 0, 0},
        MatchCase{"IbmHitsItself", "c1\r" + kSelfHit + kEndKeys, 0, 1},
        // If the Mac got a turn after the deciding hit, it would take the end keys as its angle.
        MatchCase{"IbmsHitEndsTheMatchAtOnce", "t1\r" + kSelfHit + kEndKeys, 0, 1},
        MatchCase{"MacHitsItself", "t1\r" + kHarmless + kSelfHit + kEndKeys, 1, 0},
        MatchCase{"OneAllIsATie", "t2\r" + kSelfHit + kSelfHit + kEndKeys, 1, 1},
        MatchCase{"MissesDoNotCount",
                  "t2\r" + kHarmless + kHarmless + kSelfHit + kSelfHit + kEndKeys, 1, 1}),
    [](const auto& param) { return std::string(param.param.name); });

// No points to play: no scene, no shot, the box alone on a black screen.
TEST(WholeMatch, NoPointsShowsOnlyTheBoxOnBlack) {
  const RunResult result = PlayHeadless("c0\r" + kEndKeys);
  ASSERT_EQ(result.exitCode, 0);
  EXPECT_EQ(FrameDifference(result.pixels, GameOverFrame(0, 0)), "");
  EXPECT_EQ(result.soundLog.find("tone"), std::string::npos);
}

// The deciding hit's scene, explosion included, stays under the box.
TEST(WholeMatch, TheLastSceneStaysUnderTheBox) {
  const RunResult result = PlayHeadless("c1\r" + kSelfHit + kEndKeys);
  ASSERT_EQ(result.exitCode, 0);
  const ScreenPos ibm = result.playfield.ibmPos;
  int white = 0;
  for (int y = ibm.y; y < ibm.y + 39; ++y) {
    for (int x = ibm.x; x < ibm.x + 43; ++x)
      white += result.pixels[static_cast<std::size_t>(y * kScreenWidth + x)] == 15;
  }
  EXPECT_GT(white, 0) << "the hit IBM and the explosion are still on the screen";
}

TEST(EscDuringAShot, EndsTheProgramWithCode1) {
  const std::vector<std::string> scripts = {
      "\x1b",                            // menu
      "c\x1b",                           // points
      "c1\r\x1b",                        // first key of the angle
      "c1\r4\x1b",                       // later key of the angle
      "c1\r45\r\x1b",                    // first key of the velocity
      "c1\r45\r5\x1b",                   // later key of the velocity
      "t1\r" + kHarmless + "\x1b",       // the Mac's angle
      "t1\r" + kHarmless + "45\r6\x1b",  // the Mac's velocity
  };
  for (const std::string& keys : scripts) {
    const RunResult result = PlayHeadless(keys);
    EXPECT_EQ(result.exitCode, 1) << "keys " << keys;
    EXPECT_FALSE(result.graphicsOpen) << "keys " << keys;
  }
}

// An extended key at the game-over wait leaves its second code waiting, which
// ends the closing screen's wait at once.
TEST(EndScreens, ExtendedKeyAtGameOverEndsBothWaits) {
  const RunResult result = PlayHeadless(std::string("c0\r\0\x48", 5));
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(RowText(result.text, 1), "Have a nice day!");
}

TEST(EndScreens, EscAtGameOverIsAnyKey) {
  const RunResult result = PlayHeadless("c0\r\x1by");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(RowText(result.text, 1), "Have a nice day!");
}

// Without a key for the closing screen the run stops in its wait, panel showing.
TEST(EndScreens, ClosingPanelWaitsForAKey) {
  const RunResult result = PlayHeadless("c0\rx");
  EXPECT_EQ(result.exitCode, 255);
  EXPECT_EQ(RowText(result.text, 4).find("If you enjoyed DISKETTEDUEL, please send $10 to"),
            std::string("║  ").size());
}

// The demo needs no key between the points prompt and the game-over wait.
TEST(Demo, PlaysToTheEndWithNoKeys) {
  for (const uint32_t seed : {1u, 2u, 3u, 4u}) {
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{}, std::vector<std::string>{"trace", "maccheat"}}) {
      const RunResult result = PlayHeadless("d3\r" + kEndKeys, words, seed);
      ASSERT_EQ(result.exitCode, 0) << "seed " << seed;
      EXPECT_EQ(result.match.ibmScore + result.match.macScore, 3) << "seed " << seed;
      EXPECT_EQ(result.match.playMode, 'd');
      EXPECT_EQ(RowText(result.text, 1), "Have a nice day!");
    }
  }
}

}  // namespace
