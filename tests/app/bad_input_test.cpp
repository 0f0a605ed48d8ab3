// The bad-input table, keys and shots: what a player gets for every key code
// at every wait, for Ctrl-Break at each kind of wait and for the most extreme
// shots that can be typed. Every row says what the player gets: the game's own
// answer or a clean exit with the right code, and no typed-ahead key lost.
// The broken set-ups and the command line are in bad_setup_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "flight/flight.h"
#include "playfield/playfield.h"
#include "shell/screen_helpers.h"
#include "shell/shell.h"
#include "shot/shot.h"
#include "support/radians.h"
#include "support/test_rig.h"

namespace {

constexpr int kEsc = 27;
constexpr int kBackspace = 8;
constexpr int kEnter = 13;

// A key script that types exactly this code, whatever it is.
std::string Key(int code) {
  char text[5];
  std::snprintf(text, sizeof text, "\\x%02X", code & 0xFF);
  return text;
}

// An extended key: code 0, then its scan code.
std::string Extended(int scan) { return Key(0) + Key(scan); }

// The cursor and function keys used where a row asks for extended keys: up,
// down, left, right, F1, F10, Del and Alt-A.
const std::vector<int> kScanCodes = {0x48, 0x50, 0x4B, 0x4D, 0x3B, 0x44, 0x53, 0x1E};

bool IsDigit(int code) { return code >= '0' && code <= '9'; }

// One whole run of the program on the headless host, kept for a look afterwards.
struct WholeRun {
  explicit WholeRun(const std::string& keys, std::vector<std::string> words = {}, uint32_t seed = 1)
      : rig(std::make_unique<TestRig>(keys, std::move(words), seed)), exitCode(rig->Play()) {}

  // The next key nobody read, or -1 when none is left.
  int NextKey() {
    uint8_t key = 0;
    if (TestRig::ExitCodeOf([&] { key = rig->game.console.ReadKey(); }) != -1) return -1;
    return key;
  }
  const MatchState& Match() const { return rig->game.match; }
  std::string Row(int row) const { return RowText(rig->machine.console.Screen(), row); }
  bool GraphicsOpen() const { return rig->machine.graph.IsOpen(); }
  int Points() const { return Match().ibmScore + Match().macScore; }

  std::unique_ptr<TestRig> rig;
  int exitCode = -1;
};

// A finished match: the farewell alone on a white-on-black text screen, exit 0.
void ExpectFarewell(const WholeRun& run) {
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_FALSE(run.GraphicsOpen());
  EXPECT_EQ(run.Row(1), "Have a nice day!");
  EXPECT_EQ(run.Row(2), "");
  const TextScreen& screen = run.rig->machine.console.Screen();
  EXPECT_EQ(screen.cursorRow, 2);
  EXPECT_EQ(AttrAt(screen, 1, 1), 0x0F);
}

// Esc where the game tests it: graphics closed, exit 1, nothing written.
void ExpectEscape(const WholeRun& run) {
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_FALSE(run.GraphicsOpen());
  EXPECT_EQ(run.Row(1), "");
}

// ---------------------------------------------------------------------------
// Every key code at every wait, as whole runs.

// Menu key, then "0" and Enter at the points prompt: a match of no points whose
// end waits take "x" and "y". An i or I opens the instructions instead, which
// the "0" closes; the menu then takes Enter as its key and the points prompt "x".
TEST(EveryKey, AtTheTitleMenu) {
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE("menu key " + std::to_string(code));
    WholeRun run(Key(code) + "0\rxy#$");
    if (code == kEsc) {
      ExpectEscape(run);
      EXPECT_EQ(run.NextKey(), '0') << "nothing after Esc is read";
      continue;
    }
    ExpectFarewell(run);
    EXPECT_EQ(run.Match().pointsToPlay, 0);
    EXPECT_EQ(run.Points(), 0);
    if (code == 'i' || code == 'I') {
      EXPECT_EQ(run.Match().playMode, kEnter);
      EXPECT_EQ(run.NextKey(), '$') << "the closing screen leaves its key unread";
    } else {
      // Code 0 alone takes the "0" as its second code, which the points prompt
      // reads as its first key: the same run as any other key.
      EXPECT_EQ(run.Match().playMode, code);
      EXPECT_EQ(run.NextKey(), 'y') << "the closing screen leaves its key unread";
    }
  }
}

// An extended key at the menu: its 0 is the mode key (the game against the
// computer) and its scan code is at once the first key of the points prompt.
// Alt-N's scan code is 0x31, the digit 1: a one-point match follows.
TEST(ExtendedKey, AtTheTitleMenu) {
  for (const int scan : kScanCodes) {
    SCOPED_TRACE("scan code " + std::to_string(scan));
    WholeRun run(Extended(scan) + "\rxy");
    ExpectFarewell(run);
    EXPECT_EQ(run.Match().playMode, 0);
    EXPECT_EQ(run.Match().pointsToPlay, 0);
  }
  WholeRun altN(Extended(0x31) + "\r" + "90\r10\r" + "xy");
  ExpectFarewell(altN);
  EXPECT_EQ(altN.Match().pointsToPlay, 1);
  EXPECT_EQ(altN.Match().macScore, 1) << "the IBM's typed shot came down on itself";
}

// The demo, with every code as the first key of the points prompt: a digit
// is the number of points the computers play, anything else (a letter, a
// blank, a sign, the 0 of an extended key) means no points at all.
TEST(EveryKey, AsThePointsPromptsFirstKey) {
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE("points key " + std::to_string(code));
    WholeRun run("d" + Key(code) + "\rxy");
    if (code == kEsc) {
      ExpectEscape(run);
      EXPECT_EQ(run.NextKey(), kEnter);
      continue;
    }
    ExpectFarewell(run);
    const int points = IsDigit(code) ? code - '0' : 0;
    EXPECT_EQ(run.Match().pointsToPlay, points);
    EXPECT_EQ(run.Points(), points) << "the demo played to the end";
    EXPECT_EQ(run.NextKey(), 'y');
  }
}

// The second key of the points prompt only closes the entry: every code,
// Esc and an extended key included, is taken and ignored.
TEST(EveryKey, AsThePointsPromptsSecondKey) {
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE("second points key " + std::to_string(code));
    WholeRun run("d2" + Key(code) + "xy");
    ExpectFarewell(run);
    EXPECT_EQ(run.Match().pointsToPlay, 2);
    EXPECT_EQ(run.Points(), 2);
    EXPECT_EQ(run.NextKey(), 'y');
  }
  for (const int scan : kScanCodes) {
    SCOPED_TRACE("scan code " + std::to_string(scan));
    // The scan code is left over; it ends the game-over wait and "x" the closing screen's.
    WholeRun run("d2" + Extended(scan) + "xy");
    ExpectFarewell(run);
    EXPECT_EQ(run.Points(), 2);
    EXPECT_EQ(run.NextKey(), 'x');
  }
}

// Two players, one point. The IBM's field gets the key under test and the shot
// flies whatever it makes; if it scores, the match is over and "9" and "0" end
// the waits; otherwise the Mac throws straight up at 10 m/s, comes down on
// itself (a point for the IBM) and "x" and "y" end the waits. Either way the
// run ends with 0 and one point played.
std::string MacHitsItselfThenEnds() { return "90\r10\rxy"; }

TEST(EveryKey, InEachShotField) {
  // What comes before and after the key under test in each field.
  const struct {
    const char* field;
    std::string before;
    std::string after;
  } fields[] = {{"angle", "t1\r", "\r50\r"}, {"velocity", "t1\r45\r", "\r"}};
  for (const auto& f : fields) {
    for (int code = 0; code < 256; ++code) {
      SCOPED_TRACE(std::string(f.field) + " key " + std::to_string(code));
      WholeRun run(f.before + Key(code) + f.after + MacHitsItselfThenEnds());
      if (code == kEsc) {
        ExpectEscape(run);
        EXPECT_EQ(run.NextKey(), kEnter);
        continue;
      }
      ExpectFarewell(run);
      EXPECT_EQ(run.Points(), 1);
    }
    for (const int scan : kScanCodes) {
      SCOPED_TRACE(std::string(f.field) + " scan code " + std::to_string(scan));
      WholeRun run(f.before + Extended(scan) + f.after + MacHitsItselfThenEnds());
      ExpectFarewell(run);
      EXPECT_EQ(run.Points(), 1);
    }
  }
}

// Any key ends the game-over wait, Esc included, and the next key ends the
// closing screen's wait unread. The second code of an extended key is that
// next key: the closing screen ends without a further key.
TEST(EveryKey, AtTheGameOverWait) {
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE("game-over key " + std::to_string(code));
    WholeRun run("c0\r" + Key(code) + "y");
    ExpectFarewell(run);
    EXPECT_EQ(run.NextKey(), 'y');
  }
  for (const int scan : kScanCodes) {
    SCOPED_TRACE("scan code " + std::to_string(scan));
    WholeRun run("c0\r" + Extended(scan));
    ExpectFarewell(run);
    EXPECT_EQ(run.NextKey(), scan);
  }
}

TEST(EveryKey, AtTheClosingScreen) {
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE("closing key " + std::to_string(code));
    WholeRun run("c0\rx" + Key(code));
    ExpectFarewell(run);
    EXPECT_EQ(run.NextKey(), code) << "the key is left for whatever reads the keyboard next";
  }
  for (const int scan : kScanCodes) {
    SCOPED_TRACE("scan code " + std::to_string(scan));
    WholeRun run("c0\rx" + Extended(scan));
    ExpectFarewell(run);
    EXPECT_EQ(run.NextKey(), 0);
    EXPECT_EQ(run.NextKey(), scan);
  }
}

// ---------------------------------------------------------------------------
// Every key code in a shot field, one field at a time: the value it makes and
// its echo.

// The previous shot, which a field that ends with no value repeats.
constexpr double kLastDegrees = 30;
constexpr double kLastVelocity = 60;

struct FieldRig {
  explicit FieldRig(const std::string& keys) : rig(keys) {
    rig.OpenGraphics();
    rig.game.match.playMode = 't';
    rig.game.graph.SetFillPattern(kSolidFillPattern, 0);
    rig.game.lastAngleDegrees = kLastDegrees;
    rig.game.lastVelocity = kLastVelocity;
  }
  int Enter() {
    return TestRig::ExitCodeOf(
        [this] { EnterShot(rig.game, 5, rig.game.shot.velocity, rig.game.shot.angle); });
  }
  int NextKey() {
    uint8_t key = 0;
    if (TestRig::ExitCodeOf([&] { key = rig.game.console.ReadKey(); }) != -1) return -1;
    return key;
  }
  TestRig rig;
};

// The angle field gets the key and Enter, the velocity field "7" and Enter.
// Backspace leaves the field empty and Enter ends it at once, so both repeat
// the previous angle; after Enter the next Enter ends the velocity field empty too.
TEST(EveryKeyInAField, MakesCodeMinus48OrTheFieldsOwnAnswer) {
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE("angle key " + std::to_string(code));
    FieldRig f(Key(code) + "\r7\r#");
    const int exit = f.Enter();
    const ShotParams& shot = f.rig.game.shot;
    if (code == kEsc) {
      EXPECT_EQ(exit, 1);
      EXPECT_FALSE(f.rig.machine.graph.IsOpen());
      EXPECT_EQ(f.NextKey(), kEnter);
    } else if (code == kBackspace) {
      EXPECT_DOUBLE_EQ(shot.angle, Radians(kLastDegrees));
      EXPECT_DOUBLE_EQ(shot.velocity, 7);
      EXPECT_EQ(f.NextKey(), '#');
    } else if (code == kEnter) {
      EXPECT_DOUBLE_EQ(shot.angle, Radians(kLastDegrees));
      EXPECT_DOUBLE_EQ(shot.velocity, kLastVelocity);
      EXPECT_EQ(f.NextKey(), '7');
    } else {
      EXPECT_EQ(exit, -1);
      EXPECT_DOUBLE_EQ(shot.angle, Radians(code - 48));
      EXPECT_DOUBLE_EQ(shot.velocity, 7);
      EXPECT_EQ(f.NextKey(), '#');
    }
  }
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE("velocity key " + std::to_string(code));
    FieldRig f("45\r" + Key(code) + "\r#");
    const int exit = f.Enter();
    const ShotParams& shot = f.rig.game.shot;
    if (code == kEsc) {
      EXPECT_EQ(exit, 1);
      EXPECT_FALSE(f.rig.machine.graph.IsOpen());
      EXPECT_EQ(f.NextKey(), kEnter);
      continue;
    }
    EXPECT_DOUBLE_EQ(shot.angle, Radians(45));
    if (code == kBackspace || code == kEnter) {
      EXPECT_DOUBLE_EQ(shot.velocity, kLastVelocity);
      EXPECT_EQ(f.NextKey(), code == kEnter ? kEnter : '#');
    } else {
      EXPECT_DOUBLE_EQ(shot.velocity, code - 48);
      EXPECT_EQ(f.NextKey(), '#');
    }
  }
}

// Every key but Backspace, Enter and Esc is echoed as its own 8 x 8 glyph in
// the field's first cell, in white, with nothing else drawn.
TEST(EveryKeyInAField, IsEchoedAsItsOwnGlyph) {
  constexpr int kFieldX = 165;
  constexpr int kFieldY = 5;
  for (int code = 0; code < 256; ++code) {
    if (code == kBackspace || code == kEnter || code == kEsc) continue;
    SCOPED_TRACE("key " + std::to_string(code));
    FieldRig f(Key(code) + "\r");
    Graph& graph = f.rig.game.graph;
    graph.SetColor(15);
    graph.MoveTo(kFieldX, kFieldY);
    FieldKeys keys;
    EXPECT_EQ(ReadNumberField(f.rig.game, kFieldX, kFieldY, {kFieldX, 5, kFieldX + 32, 13}, keys),
              2);

    Graph expected;
    int16_t driver = Detect;
    int16_t mode = 0;
    expected.InitGraph(driver, mode, "");
    expected.SetColor(15);
    expected.MoveTo(kFieldX, kFieldY);
    expected.OutText(std::string(1, static_cast<char>(code)));
    const uint8_t* want = expected.Pixels();
    const uint8_t* got = graph.Pixels();
    EXPECT_TRUE(std::equal(got, got + kScreenWidth * kScreenHeight, want));
    EXPECT_EQ(graph.GetX(), kFieldX + 8) << "the position moves on by one cell";
  }
}

// ---------------------------------------------------------------------------
// Ctrl-Break at each kind of wait.

struct BreakCase {
  const char* wait;
  std::string keys;
  int exitCode;
  std::string firstRow;  // the text screen's first row afterwards
};

// The next ReadKey after a Ctrl-Break writes ^C and ends the run with 255, the
// keys typed before it thrown away. A wait that polls KeyPressed ends at once on
// the break and then reads the key, so it ends the same way; the closing screen
// reads no key, so its wait simply ends and the match finishes with 0.
TEST(CtrlBreak, AtEachKindOfWait) {
  const std::vector<BreakCase> cases = {
      {"title menu", "\\B", 255, "^C"},
      {"title menu, keys typed after it", "\\Bc0\rxy", 255, "^C"},
      {"instructions", "i\\B", 255, "^C"},
      {"points prompt, first key", "c\\B", 255, "^C"},
      {"points prompt, second key", "c5\\B", 255, "^C"},
      {"angle field, first key", "c1\r\\B", 255, "^C"},
      {"angle field, after a digit", "c1\r4\\B", 255, "^C"},
      {"velocity field", "c1\r45\r\\B", 255, "^C"},
      {"velocity field, after a digit", "c1\r45\r5\\B", 255, "^C"},
      {"the Mac's angle field", "t1\r180\r100\r\\B", 255, "^C"},
      {"game-over wait", "c0\r\\B", 255, "^C"},
      {"closing screen", "c0\rx\\B", 0, "Have a nice day!"},
  };
  for (const BreakCase& c : cases) {
    SCOPED_TRACE(c.wait);
    WholeRun run(c.keys);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.Row(1), c.firstRow);
    EXPECT_EQ(run.Row(2), "");
    EXPECT_EQ(run.NextKey(), -1) << "the keys typed ahead went with the break";
  }
}

// The demo reads no key until the game-over wait: a break pressed during its
// shots waits there, with the match played out and the box on the screen.
TEST(CtrlBreak, DuringTheDemoStopsTheRunAtTheGameOverWait) {
  WholeRun run("d3\r\\Bxy");
  EXPECT_EQ(run.exitCode, 255);
  EXPECT_EQ(run.Points(), 3);
  EXPECT_TRUE(run.GraphicsOpen()) << "the run ended in the game-over wait";
  EXPECT_EQ(run.rig->Pixel(201, 201), 3) << "the cyan game-over box";
  EXPECT_EQ(run.Row(1), "^C");
}

// ---------------------------------------------------------------------------
// The most extreme shots the fields can make.

struct ExtremeCase {
  const char* shot;
  std::string angleKeys;
  std::string velocityKeys;
  double degrees;
  double velocity;
};

const std::vector<ExtremeCase>& ExtremeShots() {
  static const std::vector<ExtremeCase> cases = {
      {"largest angle, largest velocity", Key(255) + Key(255) + Key(255),
       Key(255) + Key(255) + Key(255), 111 * 207, 111 * 207},
      {"smallest angle, smallest velocity", Key(0) + Key(0) + Key(0), Key(0) + Key(0) + Key(0),
       -5328, -5328},
      {"largest angle, smallest velocity", Key(255) + Key(255) + Key(255), Key(0) + Key(0) + Key(0),
       22977, -5328},
      {"smallest angle, largest velocity", Key(0) + Key(0) + Key(0), Key(255) + Key(255) + Key(255),
       -5328, 22977},
      {"straight up, largest velocity", "90", Key(255) + Key(255) + Key(255), 90, 22977},
      {"two whole turns", "720", "50", 720, 50},
      {"just past a whole turn", "361", "50", 361, 50},
      {"999 degrees", "999", "99", 999, 99},
      {"negative velocity", "45", "-50", 45, -250},
      {"negative angle", "-90", "50", -210, 50},
      {"both negative", "-1", "-9", -29, -21},
  };
  return cases;
}

// The fields make exactly the numbers the shot flies with.
TEST(ExtremeShot, TheFieldsMakeTheirValues) {
  for (const ExtremeCase& c : ExtremeShots()) {
    SCOPED_TRACE(c.shot);
    FieldRig f(c.angleKeys + "\r" + c.velocityKeys + "\r");
    ASSERT_EQ(f.Enter(), -1);
    EXPECT_DOUBLE_EQ(f.rig.game.lastAngleDegrees, c.degrees);
    EXPECT_DOUBLE_EQ(f.rig.game.shot.angle, Radians(c.degrees));
    EXPECT_DOUBLE_EQ(f.rig.game.shot.velocity, c.velocity);
  }
}

// Each shot flies to its end inside a whole match, with and without the trace.
TEST(ExtremeShot, FliesToItsEndAndTheMatchGoesOn) {
  for (const ExtremeCase& c : ExtremeShots()) {
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{}, std::vector<std::string>{"trace"}}) {
      SCOPED_TRACE(std::string(c.shot) + (words.empty() ? "" : ", trace"));
      WholeRun run("t1\r" + c.angleKeys + "\r" + c.velocityKeys + "\r" + MacHitsItselfThenEnds(),
                   words);
      ExpectFarewell(run);
      EXPECT_EQ(run.Points(), 1);
    }
  }
}

// A diskette thrown straight up at the largest velocity in a calm rises for
// 22977 / 9.81 = 2342 s and falls as long, one step of 5 ms for every 0.025 s:
// about 187,000 steps, 937 s of the game's time, nearly all above the screen.
// Coming down it falls some 640 pixels a step, more than the screen is high,
// so it passes from above the top to below the bottom between two steps: a
// miss, and the scene is left exactly as it was.
TEST(ExtremeShot, TheHighestThrowComesBackDown) {
  TestRig rig;
  rig.OpenGraphics();
  BuildSpriteSet(rig.game);
  CaptureBuildingTile(rig.game);
  SetupScene(rig.game);
  rig.game.playfield.wind = 0.0;
  const ScreenPos ibm = rig.game.playfield.ibmPos;
  const std::vector<uint8_t> before = FrameOf(rig.machine.graph);
  const uint64_t start = rig.host.NowMs();

  bool hit = true;
  ASSERT_EQ(TestRig::ExitCodeOf(
                [&] { hit = FlyDisk(rig.game, 22977, Radians(90), 9.81, ibm.x, ibm.y, +1); }),
            -1);
  const double steps = 2 * 22977 / 9.81 / kTimeStep;
  const double flightMs = static_cast<double>(rig.host.NowMs() - start) - 500;
  EXPECT_NEAR(flightMs, steps * 5, 10 * 5) << "the diskette flew the whole way";
  EXPECT_FALSE(hit);
  EXPECT_EQ(rig.game.match.ibmScore + rig.game.match.macScore, 0);
  EXPECT_EQ(FrameDifference(FrameOf(rig.machine.graph), before), "");
}

}  // namespace
