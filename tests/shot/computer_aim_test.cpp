// The computer's aim: when the Mac cheats, where it aims then, and the random
// aim's ranges and order of draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "shot/shot.h"
#include "support/test_rig.h"

namespace {

// The aim functions learn which side is throwing from the x of its prompt: 5 lies in the left half
// and means the IBM, 329 in the right half and means the Mac. The Geometry cases below pin the
// border between 319 and 320.
constexpr uint16_t kIbmPrompt = 5;
constexpr uint16_t kMacPrompt = 329;

struct CheatCase {
  const char* name;
  // The order matters: the cheat word counts as the first or second entry and is ignored as the
  // third.
  std::vector<std::string> words;
  ScreenPos ibm;
  ScreenPos mac;
  uint16_t promptX;
  bool applies;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CheatCase. Without it a failing case would be printed as raw bytes instead of its name.
void PrintTo(const CheatCase& c, std::ostream* os) { *os << c.name; }

class CheatAim : public ::testing::TestWithParam<CheatCase> {};

// The two positions are set by hand and no scene is built, so each case varies just the words, the
// corners and the prompt's x.
TEST_P(CheatAim, AppliesOnlyForTheWordALowerMacAndTheRightSide) {
  const CheatCase& c = GetParam();
  TestRig rig("", c.words);
  rig.OpenGraphics();
  rig.game.playfield.ibmPos = c.ibm;
  rig.game.playfield.macPos = c.mac;
  EXPECT_EQ(CheatAimApplies(rig.game, c.promptX), c.applies);
}

constexpr ScreenPos kIbm{100, 200};
// Screen y grows downward, so 300 is lower than 200. Seen from kIbm this corner is 412 pixels
// right and 100 down, and atan(100/412) is 13.64 degrees, the 14 that the play mode test expects.
constexpr ScreenPos kMacLower{512, 300};

// The word must match in full, either all small or all capitals; mixed case, an extra letter or a
// missing one leaves the cheat off.
INSTANTIATE_TEST_SUITE_P(
    Words, CheatAim,
    ::testing::Values(
        CheatCase{"FirstWord", {"maccheat"}, kIbm, kMacLower, kMacPrompt, true},
        CheatCase{"FirstWordCapitals", {"MACCHEAT"}, kIbm, kMacLower, kMacPrompt, true},
        CheatCase{"SecondWord", {"trace", "maccheat"}, kIbm, kMacLower, kMacPrompt, true},
        CheatCase{"SecondWordCapitals", {"x", "MACCHEAT"}, kIbm, kMacLower, kMacPrompt, true},
        CheatCase{"BeforeTrace", {"maccheat", "trace"}, kIbm, kMacLower, kMacPrompt, true},
        CheatCase{"MixedCase", {"MacCheat"}, kIbm, kMacLower, kMacPrompt, false},
        CheatCase{"LongerWord", {"maccheats"}, kIbm, kMacLower, kMacPrompt, false},
        CheatCase{"ShorterWord", {"macchea"}, kIbm, kMacLower, kMacPrompt, false},
        CheatCase{"ThirdWordIgnored", {"a", "b", "maccheat"}, kIbm, kMacLower, kMacPrompt, false},
        CheatCase{"NoWords", {}, kIbm, kMacLower, kMacPrompt, false}));

// Both comparisons are strict. With the IBM at y 200, a Mac at 200 does not cheat but one at 201
// does; a prompt at 319 does not count as the right side but one at 320 does.
INSTANTIATE_TEST_SUITE_P(
    Geometry, CheatAim,
    ::testing::Values(CheatCase{"EqualHeights", {"maccheat"}, kIbm, {512, 200}, kMacPrompt, false},
                      CheatCase{"MacHigher", {"maccheat"}, kIbm, {512, 199}, kMacPrompt, false},
                      CheatCase{
                          "MacOnePixelLower", {"maccheat"}, kIbm, {512, 201}, kMacPrompt, true},
                      CheatCase{"IbmSideNever", {"maccheat"}, kIbm, kMacLower, kIbmPrompt, false},
                      CheatCase{"MiddleIsNotRight", {"maccheat"}, kIbm, kMacLower, 319, false},
                      CheatCase{"RightOfMiddle", {"maccheat"}, kIbm, kMacLower, 320, true}));

// The angle of the line from the Mac's corner up to the IBM's, rounded to whole degrees.
TEST(CheatAim, AimsStraightAtTheIbmAndThrowsHard) {
  struct Case {
    int dy, dx;
    double degrees;
  };
  // The cases tell rounding to nearest from cutting off or rounding up: 13.64 must give 14, while
  // 27.45 must give 27.
  const std::vector<Case> cases = {
      {100, 412, 14},  // 13.64
      {50, 412, 7},    // 6.92
      {30, 415, 4},    // 4.13
      {1, 422, 0},     // 0.14
      {214, 412, 27},  // 27.45
  };
  for (const Case& c : cases) {
    TestRig rig("", {"maccheat"});
    rig.OpenGraphics();
    rig.game.playfield.ibmPos = {100, 150};
    rig.game.playfield.macPos = {static_cast<uint16_t>(100 + c.dx),
                                 static_cast<uint16_t>(150 + c.dy)};
    EXPECT_EQ(ComputerAngle(rig.game, kMacPrompt), c.degrees) << c.dy << "/" << c.dx;
    // The throw is 200 at every distance, far above the 94 that random aim can reach.
    EXPECT_EQ(ComputerVelocity(rig.game, kMacPrompt), 200.0) << c.dy << "/" << c.dx;
  }
}

// The cheat draws no random number: the next draw is the same as if it had not aimed.
TEST(CheatAim, DrawsNoRandomNumber) {
  // Both rigs start from seed 7, so their random streams stay in step unless one draws more. A
  // stray draw while cheating would shift that rig's stream, and the final Random(1000) would
  // almost surely differ.
  TestRig cheat("", {"maccheat"}, 7);
  TestRig twin("", {}, 7);
  for (TestRig* rig : {&cheat, &twin}) {
    rig->OpenGraphics();
    rig->game.console.Randomize();
  }
  cheat.game.playfield.ibmPos = kIbm;
  cheat.game.playfield.macPos = kMacLower;
  ComputerAngle(cheat.game, kMacPrompt);
  ComputerVelocity(cheat.game, kMacPrompt);
  EXPECT_EQ(cheat.game.console.Random(1000), twin.game.console.Random(1000));
}

// Random aim: the angle's draw first, Random(40) + 40, then the velocity's, Random(55) + 40.
TEST(RandomAim, DrawsTheAngleThenTheVelocity) {
  // One seed could agree by chance even with the draws swapped; two hundred seeds rule that out.
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    TestRig rig("", {}, seed);
    TestRig twin("", {}, seed);
    for (TestRig* r : {&rig, &twin}) {
      r->OpenGraphics();
      r->game.console.Randomize();
    }
    // In the demo the computer aims the IBM's shot too, so the empty key script is enough.
    rig.game.match.playMode = 'd';
    rig.game.graph.SetFillPattern(kSolidFillPattern, 0);
    // The velocity is passed before the angle, but the angle is drawn first.
    EnterShot(rig.game, kIbmPrompt, rig.game.shot.velocity, rig.game.shot.angle);

    // The twin repeats the draws in separate statements, which fixes their order. The angle is
    // then checked twice: in degrees in lastAngleDegrees and in radians in shot.angle, so 45 would
    // be stored as about 0.785.
    const double degrees = twin.game.console.Random(40) + 40;
    const double velocity = twin.game.console.Random(55) + 40;
    ASSERT_DOUBLE_EQ(rig.game.lastAngleDegrees, degrees) << "seed " << seed;
    ASSERT_DOUBLE_EQ(rig.game.shot.angle, degrees / 180 * std::numbers::pi) << "seed " << seed;
    ASSERT_DOUBLE_EQ(rig.game.shot.velocity, velocity) << "seed " << seed;
  }
}

TEST(RandomAim, StaysWithinItsRangesInWholeNumbers) {
  TestRig rig("", {"maccheat"});
  rig.OpenGraphics();
  rig.game.console.Randomize();
  // The Mac stands higher, so even the cheat word leaves it aiming at random.
  rig.game.playfield.ibmPos = {100, 300};
  rig.game.playfield.macPos = {512, 200};
  // The starting values lie outside any possible draw, so the first pass replaces all four.
  double minAngle = 1e9, maxAngle = -1e9, minVelocity = 1e9, maxVelocity = -1e9;
  for (int i = 0; i < 2000; ++i) {
    const double angle = ComputerAngle(rig.game, kMacPrompt);
    const double velocity = ComputerVelocity(rig.game, kMacPrompt);
    ASSERT_EQ(angle, std::floor(angle));
    ASSERT_EQ(velocity, std::floor(velocity));
    minAngle = std::min(minAngle, angle);
    maxAngle = std::max(maxAngle, angle);
    minVelocity = std::min(minVelocity, velocity);
    maxVelocity = std::max(maxVelocity, velocity);
  }
  // Random(40) gives 0 to 39, hence 40 to 79, and Random(55) gives 0 to 54, hence 40 to 94. Exact
  // equality demands that both ends are really reached, which 2000 draws make all but certain.
  EXPECT_EQ(minAngle, 40);
  EXPECT_EQ(maxAngle, 79);
  EXPECT_EQ(minVelocity, 40);
  EXPECT_EQ(maxVelocity, 94);
}

// The Mac's shot in each play mode, with the cheat word given: the computer aims
// it, and so cheats, unless two players type their shots.
TEST(CheatAim, InEachPlayModeTheComputersMacCheats) {
  struct ModeCase {
    uint8_t playMode;
    const char* keys;
    std::vector<std::string> words;
    double degrees, velocity;
  };
  // Each case meets the cheat's conditions on word, height and side, so the play mode alone
  // decides. Typed 45 and 50 must come through unchanged; the others get 14 degrees and 200 with
  // no keys to read.
  const ModeCase cases[] = {
      {'t', "45\r50\r", {"maccheat"}, 45, 50},    // typed by the second player
      {'d', "", {"trace", "maccheat"}, 14, 200},  // the demo
      {'c', "", {"maccheat"}, 14, 200},           // one player against the computer
      {'T', "", {"maccheat"}, 14, 200},           // only a small t means two players
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(std::string("play mode ") + static_cast<char>(c.playMode));
    TestRig rig(c.keys, c.words);
    rig.OpenGraphics();
    rig.game.match.playMode = c.playMode;
    rig.game.graph.SetFillPattern(kSolidFillPattern, 0);
    rig.game.playfield.ibmPos = kIbm;
    rig.game.playfield.macPos = kMacLower;
    EnterShot(rig.game, kMacPrompt, rig.game.shot.velocity, rig.game.shot.angle);
    EXPECT_DOUBLE_EQ(rig.game.lastAngleDegrees, c.degrees);
    EXPECT_DOUBLE_EQ(rig.game.shot.velocity, c.velocity);
  }
}

}  // namespace
