// Typed shot entry: the conversion of the keys, Backspace, Enter, the fourth key,
// extended keys, Esc, the echo and the cleared prompt band, and which side types.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "shell/screen_helpers.h"
#include "shot/shot.h"
#include "support/radians.h"
#include "support/test_rig.h"

namespace {

constexpr uint16_t kIbmPrompt = 5;
constexpr uint16_t kMacPrompt = 329;

// A rig in the state a match leaves for a shot: graphics open, the match's text
// style, the solid black fill that scene building leaves.
struct ShotRig {
  explicit ShotRig(const std::string& keys, uint8_t mode = 'c', std::vector<std::string> words = {})
      : rig(keys, std::move(words)) {
    rig.OpenGraphics();
    rig.game.match.playMode = mode;
    rig.game.graph.SetFillPattern(kSolidFillPattern, 0);
  }
  Game& game() { return rig.game; }
  void Enter(uint16_t promptX) {
    EnterShot(rig.game, promptX, rig.game.shot.velocity, rig.game.shot.angle);
  }
  TestRig rig;
};

struct TypedCase {
  const char* name;
  std::string keys;  // both fields
  double degrees;
  double velocity;
};

void PrintTo(const TypedCase& c, std::ostream* os) { *os << c.name; }

// The previous shot left 30 degrees and 25 m/s; a field with no value repeats them.
constexpr double kLastDegrees = 30;
constexpr double kLastVelocity = 25;

class TypedEntry : public ::testing::TestWithParam<TypedCase> {};

TEST_P(TypedEntry, ConvertsTheKeysOfEachField) {
  const TypedCase& c = GetParam();
  ShotRig s(c.keys + "#");
  s.game().lastAngleDegrees = kLastDegrees;
  s.game().lastVelocity = kLastVelocity;
  s.Enter(kIbmPrompt);
  EXPECT_DOUBLE_EQ(s.game().shot.angle, Radians(c.degrees));
  EXPECT_DOUBLE_EQ(s.game().shot.velocity, c.velocity);
  EXPECT_DOUBLE_EQ(s.game().lastAngleDegrees, c.degrees);
  EXPECT_DOUBLE_EQ(s.game().lastVelocity, c.velocity);
  EXPECT_EQ(s.game().console.ReadKey(), '#') << "the shot took exactly its own keys";
}

INSTANTIATE_TEST_SUITE_P(
    Keys, TypedEntry,
    ::testing::Values(
        TypedCase{"TwoDigits", "45\r50\r", 45, 50}, TypedCase{"OneDigit", "7\r9\r", 7, 9},
        TypedCase{"LeadingZero", "090\r100\r", 90, 100}, TypedCase{"Backward", "180\r5\r", 180, 5},
        TypedCase{"LetterIsCodeMinus48", "1a\r20\r", 59, 20},
        TypedCase{"MinusSign", "-5\r20\r", -25, 20}, TypedCase{"Blank", " 5\r20\r", -155, 20},
        TypedCase{"ThreeLetters", "abc\r20\r", 5451, 20},
        TypedCase{"BackspaceDropsTheWholeField", "12\b3\r20\r", 3, 20},
        TypedCase{"BackspaceInEmptyField", "\b\b7\r20\r", 7, 20},
        TypedCase{"BackspaceAfterThreeKeys", "123\b45\r20\r", 45, 20},
        TypedCase{"BackspaceInVelocity", "45\r99\b60\r", 45, 60},
        TypedCase{"FourKeysEndTheAngleWithNoValue", "123460\r", kLastDegrees, 60},
        TypedCase{"FourKeysEndTheVelocityWithNoValue", "45\r9999", 45, kLastVelocity},
        TypedCase{"EnterFirstInAngle", "\r60\r", kLastDegrees, 60},
        TypedCase{"EnterFirstInVelocity", "45\r\r", 45, kLastVelocity},
        TypedCase{"ExtendedKeyTakesTwoPlaces", std::string("\0\x48", 2) + "5\r20\r",
                  100 * -48 + 10 * (0x48 - 48) + 5, 20},
        TypedCase{"ExtendedKeyThenEnter", std::string("\0\x48", 2) + "\r20\r",
                  10 * -48 + (0x48 - 48), 20},
        TypedCase{"TwoExtendedKeysFillTheField", std::string("\0\x48\0\x50", 4) + "20\r",
                  kLastDegrees, 20}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(TypedEntry, FortyFiveDegreesIsAQuarterOfPi) {
  ShotRig s("45\r50\r");
  s.Enter(kIbmPrompt);
  EXPECT_NEAR(s.game().shot.angle, 0.785398, 1e-6);
}

// A field with no value repeats that field's value from the previous shot, the
// angle in degrees: the radians left in ShotParams are never converted again.
TEST(EmptyField, RepeatsThePreviousShotInDegrees) {
  ShotRig s("45\r50\r\r\r");
  s.Enter(kIbmPrompt);
  s.Enter(kIbmPrompt);
  EXPECT_DOUBLE_EQ(s.game().shot.angle, Radians(45));
  EXPECT_DOUBLE_EQ(s.game().shot.velocity, 50);
}

TEST(EmptyField, IsZeroBeforeTheFirstShotOfARun) {
  ShotRig s("\r1234");
  s.Enter(kIbmPrompt);
  EXPECT_EQ(s.game().shot.angle, 0.0);
  EXPECT_EQ(s.game().shot.velocity, 0.0);
}

TEST(EmptyField, RepeatsAComputerAimedShotWhicheverSideFiredIt) {
  ShotRig s("\r\r");
  s.game().console.Randomize();
  s.Enter(kMacPrompt);
  const ShotParams aimed = s.game().shot;
  s.Enter(kIbmPrompt);
  EXPECT_DOUBLE_EQ(s.game().shot.angle, aimed.angle);
  EXPECT_DOUBLE_EQ(s.game().shot.velocity, aimed.velocity);
}

TEST(EscInAField, EndsTheProgramWithCode1AndClosesGraphics) {
  const std::vector<std::string> scripts = {"\x1b",     "4\x1b",     "12\b\x1b",
                                            "45\r\x1b", "45\r6\x1b", "45\r67\x1b"};
  for (const std::string& keys : scripts) {
    ShotRig s(keys);
    EXPECT_EQ(TestRig::ExitCodeOf([&] { s.Enter(kIbmPrompt); }), 1) << "keys: " << keys;
    EXPECT_FALSE(s.rig.machine.graph.IsOpen()) << "keys: " << keys;
  }
}

// The echo: each key drawn as it is, in the next 8 x 8 cell from the field's start;
// Enter and Backspace draw nothing. Esc freezes the screen in the middle of the entry.
TEST(Echo, FillsTheFieldCellByCell) {
  struct Case {
    std::string keys;
    std::string angleShown;
    std::string velocityShown;
  };
  const std::vector<Case> cases = {
      {"1a\x1b", "1a", ""},
      {"45\r-9\x1b", "45", "-9"},
      {"123\b7\x1b", "7", ""},
      {"45\r99\b\b6\x1b", "45", "6"},
  };
  for (const Case& c : cases) {
    ShotRig s(c.keys);
    s.rig.ExitCodeOf([&] { s.Enter(kIbmPrompt); });

    TestRig expected;
    expected.OpenGraphics();
    Graph& graph = expected.game.graph;
    graph.MoveTo(5, 5);
    graph.OutText("Please Enter Angle: " + c.angleShown);
    if (c.keys.find('\r') != std::string::npos) {
      graph.MoveTo(5, 15);
      graph.OutText("Please enter velocity: " + c.velocityShown);
    }
    EXPECT_EQ(FrameDifference(FrameOf(s.rig.machine.graph), FrameOf(expected.machine.graph)), "")
        << "keys: " << c.keys;
  }
}

// Backspace blacks out exactly the field's four cells, whatever was drawn there.
TEST(Backspace, ClearsExactlyTheFourCellsOfTheField) {
  struct Case {
    std::string keys;
    int x1, y1, x2, y2;  // the field clear for the IBM's prompts
  };
  const std::vector<Case> cases = {
      {"\b\x1b", 165, 5, 197, 13},
      {"1\r\b\x1b", 189, 15, 221, 23},
  };
  for (const Case& c : cases) {
    ShotRig s(c.keys);
    Graph& graph = s.game().graph;
    graph.SetFillStyle(SolidFill, 5);
    graph.Bar(150, 0, 240, 30);
    graph.SetFillPattern(kSolidFillPattern, 0);
    const std::vector<uint8_t> before = FrameOf(s.rig.machine.graph);
    s.rig.ExitCodeOf([&] { s.Enter(kIbmPrompt); });

    for (int y = 0; y <= 30; ++y) {
      for (int x = 150; x <= 240; ++x) {
        const bool inField = x >= c.x1 && x <= c.x2 && y >= c.y1 && y <= c.y2;
        if (inField) {
          EXPECT_EQ(s.rig.Pixel(x, y), 0) << "keys " << c.keys << " at " << x << "," << y;
        } else if (before[static_cast<std::size_t>(y * kScreenWidth + x)] == 5 &&
                   s.rig.Pixel(x, y) != 15) {
          EXPECT_EQ(s.rig.Pixel(x, y), 5) << "keys " << c.keys << " at " << x << "," << y;
        }
      }
    }
  }
}

TEST(PromptBand, IsClearedFromThePromptToTheRightEdge) {
  for (const uint16_t promptX : {kIbmPrompt, kMacPrompt}) {
    ShotRig s("45\r50\r", 't');
    Graph& graph = s.game().graph;
    graph.SetFillStyle(SolidFill, 5);
    graph.Bar(0, 0, 639, 30);
    graph.SetFillPattern(kSolidFillPattern, 0);
    s.Enter(promptX);
    for (int y = 0; y <= 30; ++y) {
      for (int x = 0; x <= 639; ++x) {
        const bool inBand = x >= promptX && y >= 1 && y <= 25;
        ASSERT_EQ(s.rig.Pixel(x, y), inBand ? 0 : 5)
            << "prompt " << promptX << " at " << x << "," << y;
      }
    }
  }
}

TEST(EnterShot, DrawsInWhiteWhateverColourWasSet) {
  ShotRig s("4\x1b");
  s.game().graph.SetColor(3);
  s.rig.ExitCodeOf([&] { s.Enter(kIbmPrompt); });
  int white = 0;
  for (int y = 5; y < 13; ++y) {
    for (int x = 5; x < 197; ++x) {
      EXPECT_NE(s.rig.Pixel(x, y), 3);
      white += s.rig.Pixel(x, y) == 15;
    }
  }
  EXPECT_GT(white, 0);
}

// Which side types its shots, for each kind of mode key.
TEST(IsTypedSide, FollowsTheLowerCaseModeKeys) {
  struct Case {
    uint8_t mode;
    bool ibmTyped;
    bool macTyped;
  };
  const std::vector<Case> cases = {
      {'t', true, true},  {'d', false, false}, {'T', true, false}, {'D', true, false},
      {'c', true, false}, {'C', true, false},  {0, true, false},   {'x', true, false},
  };
  for (const Case& c : cases) {
    TestRig rig;
    rig.OpenGraphics();
    rig.game.match.playMode = c.mode;
    EXPECT_EQ(IsTypedSide(rig.game, kIbmPrompt), c.ibmTyped) << "mode " << int{c.mode};
    EXPECT_EQ(IsTypedSide(rig.game, kMacPrompt), c.macTyped) << "mode " << int{c.mode};
    // The middle of the screen, GetMaxX div 2 = 319, already belongs to the right side.
    EXPECT_EQ(IsTypedSide(rig.game, 318), c.ibmTyped) << "mode " << int{c.mode};
    EXPECT_EQ(IsTypedSide(rig.game, 319), c.macTyped) << "mode " << int{c.mode};
  }
}

// A computer-aimed side reads no key: one typed meanwhile waits for the next field.
TEST(ComputerAimedSide, ReadsNoKeyAndErasesItsPrompts) {
  ShotRig s("7", 'd');
  s.game().console.Randomize();
  s.Enter(kIbmPrompt);
  ASSERT_TRUE(s.game().console.KeyPressed());
  EXPECT_EQ(s.game().console.ReadKey(), '7');
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) ASSERT_EQ(s.rig.Pixel(x, y), 0) << x << "," << y;
  }
}

}  // namespace
