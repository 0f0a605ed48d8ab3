// The bad-input table: what a player gets for every key at every wait, for
// Ctrl-Break at each kind of wait, for the most extreme shots that can be typed,
// for a broken set-up (no stroked fonts, no display, no sound card, an output
// file that cannot be written) and for mistakes on the command line. Every row
// says what the player gets: the game's own answer, a clear message or a clean
// exit with the right code, and no typed-ahead key or earlier file lost.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/run.h"
#include "flight/flight.h"
#include "playfield/playfield.h"
#include "shell/screen_helpers.h"
#include "shell/shell.h"
#include "shot/shot.h"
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
      : rig(std::make_unique<TestRig>(keys, std::move(words), seed)) {
    rig->host.SetQuiet(true);
    exitCode = TestRig::ExitCodeOf([this] { RunProgram(rig->game); });
  }

  // The next key nobody read, or -1 when none is left.
  int NextKey() {
    uint8_t key = 0;
    if (TestRig::ExitCodeOf([&] { key = rig->game.crt.ReadKey(); }) != -1) return -1;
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

TEST(EveryKey, InTheAngleField) {
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE("angle key " + std::to_string(code));
    WholeRun run("t1\r" + Key(code) + "\r50\r" + MacHitsItselfThenEnds());
    if (code == kEsc) {
      ExpectEscape(run);
      EXPECT_EQ(run.NextKey(), kEnter);
      continue;
    }
    ExpectFarewell(run);
    EXPECT_EQ(run.Points(), 1);
  }
  for (const int scan : kScanCodes) {
    SCOPED_TRACE("scan code " + std::to_string(scan));
    WholeRun run("t1\r" + Extended(scan) + "\r50\r" + MacHitsItselfThenEnds());
    ExpectFarewell(run);
    EXPECT_EQ(run.Points(), 1);
  }
}

TEST(EveryKey, InTheVelocityField) {
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE("velocity key " + std::to_string(code));
    WholeRun run("t1\r45\r" + Key(code) + "\r" + MacHitsItselfThenEnds());
    if (code == kEsc) {
      ExpectEscape(run);
      EXPECT_EQ(run.NextKey(), kEnter);
      continue;
    }
    ExpectFarewell(run);
    EXPECT_EQ(run.Points(), 1);
  }
  for (const int scan : kScanCodes) {
    SCOPED_TRACE("scan code " + std::to_string(scan));
    WholeRun run("t1\r45\r" + Extended(scan) + "\r" + MacHitsItselfThenEnds());
    ExpectFarewell(run);
    EXPECT_EQ(run.Points(), 1);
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

double Radians(double degrees) { return degrees / 180 * std::numbers::pi; }

// The previous shot, which a field that ends with no value repeats.
constexpr double kLastDegrees = 30;
constexpr double kLastVelocity = 60;

struct FieldRig {
  explicit FieldRig(const std::string& keys) : rig(keys) {
    rig.OpenGraphics();
    rig.game.match.playMode = 't';
    rig.game.gr.SetFillPattern(kSolidPattern, 0);
    rig.game.lastAngleDegrees = kLastDegrees;
    rig.game.lastVelocity = kLastVelocity;
  }
  int Enter() {
    return TestRig::ExitCodeOf([this] { EnterShot(rig.game, 5, rig.game.shot.velocity, rig.game.shot.angle); });
  }
  int NextKey() {
    uint8_t key = 0;
    if (TestRig::ExitCodeOf([&] { key = rig.game.crt.ReadKey(); }) != -1) return -1;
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
    Graph& gr = f.rig.game.gr;
    gr.SetColor(15);
    gr.MoveTo(kFieldX, kFieldY);
    FieldKeys keys;
    EXPECT_EQ(ReadNumberField(f.rig.game, kFieldX, kFieldY, {kFieldX, 5, kFieldX + 32, 13}, keys), 2);

    Graph expected;
    int16_t driver = Detect;
    int16_t mode = 0;
    expected.InitGraph(driver, mode, "");
    expected.SetColor(15);
    expected.MoveTo(kFieldX, kFieldY);
    expected.OutText(std::string(1, static_cast<char>(code)));
    const uint8_t* want = expected.Pixels();
    const uint8_t* got = gr.Pixels();
    EXPECT_TRUE(std::equal(got, got + kScreenWidth * kScreenHeight, want));
    EXPECT_EQ(gr.GetX(), kFieldX + 8) << "the position moves on by one cell";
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
      {"largest angle, largest velocity", Key(255) + Key(255) + Key(255), Key(255) + Key(255) + Key(255),
       111 * 207, 111 * 207},
      {"smallest angle, smallest velocity", Key(0) + Key(0) + Key(0), Key(0) + Key(0) + Key(0), -5328,
       -5328},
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
    for (const std::vector<std::string>& words : {std::vector<std::string>{}, std::vector<std::string>{"trace"}}) {
      SCOPED_TRACE(std::string(c.shot) + (words.empty() ? "" : ", trace"));
      WholeRun run("t1\r" + c.angleKeys + "\r" + c.velocityKeys + "\r" + MacHitsItselfThenEnds(), words);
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
  ASSERT_EQ(TestRig::ExitCodeOf([&] {
              hit = FlyDisk(rig.game, 22977, Radians(90), 9.81, ibm.x, ibm.y, +1);
            }),
            -1);
  const double steps = 2 * 22977 / 9.81 / kTimeStep;
  const double flightMs = static_cast<double>(rig.host.NowMs() - start) - 500;
  EXPECT_NEAR(flightMs, steps * 5, 10 * 5) << "the diskette flew the whole way";
  EXPECT_FALSE(hit);
  EXPECT_EQ(rig.game.match.ibmScore + rig.game.match.macScore, 0);
  EXPECT_EQ(FrameDifference(FrameOf(rig.machine.graph), before), "");
}

// ---------------------------------------------------------------------------
// A broken set-up.

// A folder of its own for every test and process, under the system's temporary folder.
class ScratchDir : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("dskduel_bad_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  std::filesystem::path dir_;
};

// A whole run whose stroked fonts are looked for in one folder only.
struct FontlessRun {
  FontlessRun(const std::string& keys, const std::string& fontDir) {
    std::vector<HostKey> parsed;
    std::string error;
    EXPECT_TRUE(ParseKeyScript(keys, parsed, error)) << error;
    host = std::make_unique<HeadlessHost>(parsed);
    host->SetQuiet(true);
    MachineOptions options;
    options.console.seed = 1;
    options.fontDirs = {fontDir};
    machine = std::make_unique<Machine>(*host, std::move(options));
    game = std::make_unique<Game>(*machine);
    exitCode = TestRig::ExitCodeOf([this] { RunProgram(*game); });
  }
  std::unique_ptr<HeadlessHost> host;
  std::unique_ptr<Machine> machine;
  std::unique_ptr<Game> game;
  int exitCode = -1;
};

// Whether the screen shows text in the 8 x 8 font at (x, y), in this colour, on
// this background, exactly as a fresh surface draws it.
::testing::AssertionResult ShowsDefaultText(const Graph& screen, int x, int y, const std::string& text,
                                            int color, int background) {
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
        return ::testing::AssertionFailure() << "\"" << text << "\" differs at (" << px << ", " << py << ")";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

class MissingFonts : public ScratchDir {};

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

// Without a display the program says so in three lines on the text screen,
// waits for a key it leaves unread, and ends with 1. Ctrl-Break ends that wait too.
TEST(NoDisplay, ThreeLinesAKeyAndExit1) {
  for (const std::string& keys : {std::string("q"), std::string("\\B")}) {
    SCOPED_TRACE(keys);
    std::vector<HostKey> parsed;
    std::string error;
    ASSERT_TRUE(ParseKeyScript(keys, parsed, error)) << error;
    HeadlessHost host(parsed, /*hasDisplay=*/false);
    Machine machine(host, MachineOptions{});
    Game game(machine);
    EXPECT_EQ(TestRig::ExitCodeOf([&] { RunProgram(game); }), 1);
    EXPECT_FALSE(machine.graph.IsOpen());
    const TextScreen& screen = machine.console.Screen();
    EXPECT_EQ(RowText(screen, 1), "Color VGA is required for this program to execute.");
    EXPECT_EQ(RowText(screen, 2), "Please purchase one at your earliest convenience.");
    EXPECT_EQ(RowText(screen, 3), "Press Any Key To Continue...");
    EXPECT_EQ(RowText(screen, 4), "");
  }
}

// ---------------------------------------------------------------------------
// The command line and the files a run leaves behind.

struct Outcome {
  int code = 0;
  std::string out;
  std::string err;
};

Outcome Dskduel(std::vector<std::string> args) {
  args.insert(args.begin(), "dskduel");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  Outcome o;
  o.code = RunDskDuel(static_cast<int>(args.size()), argv.data());
  o.out = ::testing::internal::GetCapturedStdout();
  o.err = ::testing::internal::GetCapturedStderr();
  return o;
}

bool OneLine(const std::string& text) {
  return text.rfind("dskduel: ", 0) == 0 && text.find('\n') == text.size() - 1;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class CommandLine : public ScratchDir {};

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
      {"--"},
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
  const std::vector<std::string> badPaths = {Path("missing/file"), dir_.string(), Path("plain.txt/file")};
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
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"--screenshot", "--text-dump"}, {"--screenshot", "--sound-log"}, {"--text-dump", "--sound-log"}};
  for (const auto& [a, b] : pairs) {
    SCOPED_TRACE(a + " " + b);
    std::ofstream(Path("same")) << "old contents";
    // The second name reaches the same file by another way.
    const Outcome o = Dskduel({"--headless", "--keys", "c0\rxy", a, Path("same"), b, Path("./same")});
    EXPECT_EQ(o.code, 2);
    EXPECT_TRUE(OneLine(o.err)) << o.err;
    EXPECT_NE(o.err.find(a), std::string::npos) << o.err;
    EXPECT_NE(o.err.find(b), std::string::npos) << o.err;
    EXPECT_EQ(Slurp(Path("same")), "old contents");
  }
  // A device is no file to spoil: both outputs may go there.
  EXPECT_EQ(Dskduel({"--headless", "--keys", "c0\rxy", "--text-dump", "/dev/null", "--sound-log", "/dev/null"}).code,
            0);
}

// A file that opens but cannot be filled (a full disk) is only found when the
// run ends: the run keeps its own exit code and the file is named on stderr.
TEST_F(CommandLine, AFullDiskIsReportedWhenTheRunEnds) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  for (const char* option : {"--screenshot", "--text-dump", "--sound-log"}) {
    SCOPED_TRACE(option);
    const Outcome o = Dskduel({"--headless", "--keys", "c0\rxy", option, "/dev/full"});
    EXPECT_EQ(o.code, 0) << "the match itself finished";
    EXPECT_NE(o.err.find("dskduel: could not write '/dev/full'\n"), std::string::npos) << o.err;
  }
}

// ---------------------------------------------------------------------------
// The real program in a child process: no display at all, and a display
// without a sound card.

// Environment changes for a child: a value sets the variable, nullopt removes it.
using EnvChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

struct ChildOutcome {
  int exitCode = -1;  // -1: still running at the deadline, and killed
  std::string out;
  std::string err;
};

ChildOutcome RunChild(const std::vector<std::string>& args, const EnvChanges& changes,
                      const std::string& dir, int timeoutMs) {
  // Everything the child needs is made before the fork.
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool changed = false;
    for (const auto& change : changes) changed = changed || change.first == name;
    if (!changed) env.push_back(entry);
  }
  for (const auto& [name, value] : changes) {
    if (value) env.push_back(name + "=" + *value);
  }
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argCopy = args;
  std::vector<char*> argv;
  for (std::string& a : argCopy) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string outPath = dir + "/child.out";
  const std::string errPath = dir + "/child.err";

  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  ChildOutcome outcome;
  if (pid < 0) return outcome;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      status = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (status != -1) outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  outcome.out = Slurp(outPath);
  outcome.err = Slurp(errPath);
  return outcome;
}

// A private X server for one test, on a display number it picks itself.
class PrivateXServer {
 public:
  PrivateXServer() {
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const int null = open("/dev/null", O_RDWR);
      if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
      }
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    pollfd ready{fds[0], POLLIN, 0};
    char c = 0;
    while (pid_ > 0 && poll(&ready, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~PrivateXServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;

  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

const std::string kProgram = std::string(DD_BINARY_DIR) + "/dskduel";

// The sanitizer build's program would report what the X and SDL libraries keep
// until the process ends; the game's own code is checked for leaks in-process.
const EnvChanges kQuietLibraries = {{"ASAN_OPTIONS", "detect_leaks=0"}, {"WAYLAND_DISPLAY", std::nullopt},
                                    {"SDL_VIDEODRIVER", std::nullopt}};

class RealProgram : public ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    if (!std::filesystem::exists(kProgram)) GTEST_SKIP() << kProgram << " is not built";
  }
};

// With no display to open, the player's program writes the three lines on the
// terminal, takes the typed-ahead key as the one it waits for, and ends with 1.
TEST_F(RealProgram, WithoutADisplayAsksForVgaAndEndsWith1) {
  EnvChanges env = kQuietLibraries;
  env.emplace_back("DISPLAY", std::nullopt);
  const ChildOutcome o = RunChild({kProgram, "--keys", "q"}, env, dir_.string(), 20000);
  EXPECT_EQ(o.exitCode, 1) << o.err;
  EXPECT_EQ(o.out,
            "Color VGA is required for this program to execute.\n"
            "Please purchase one at your earliest convenience.\n"
            "Press Any Key To Continue...\n");
}

// With a window but no sound card (an audio driver that does not exist), the
// game plays silently: the IBM's shot comes down on itself with its bell and
// its 31 tones, and the match ends with 0 and the farewell on the terminal.
TEST_F(RealProgram, WithoutASoundCardPlaysSilently) {
  PrivateXServer x;
  if (x.Display().empty()) GTEST_SKIP() << "no Xvfb to open a window on";
  EnvChanges env = kQuietLibraries;
  env.emplace_back("DISPLAY", x.Display());
  env.emplace_back("SDL_AUDIODRIVER", "no-such-sound-card");
  const std::string soundLog = Path("sound.log");
  const ChildOutcome o = RunChild(
      {kProgram, "--seed", "1", "--keys", "c1\\r90\\r10\\rxy", "--sound-log", soundLog}, env, dir_.string(), 30000);
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out, "Have a nice day!\n");
  const std::string log = Slurp(soundLog);
  int tones = 0;
  for (std::size_t at = log.find(" tone "); at != std::string::npos; at = log.find(" tone ", at + 1)) ++tones;
  EXPECT_EQ(tones, 31) << log;
  EXPECT_NE(log.find(" beep\n"), std::string::npos) << log;
}

}  // namespace
