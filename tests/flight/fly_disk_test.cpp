// Whole flights: shots that leave the screen at each edge, that rise above it and
// come back, that strike a building or a computer, and what each leaves behind.
//
// The expectations come from the game's rules, not from a second flight loop: the
// diskette's place at each step in closed form (flight/flight_path.h), the number
// of steps a flight made from the virtual clock, and fixed scenes and shots whose
// paths cross only black sky, so that a clean flight leaves the screen as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "flight/flight.h"
#include "flight/flight_path.h"
#include "playfield/playfield.h"
#include "support/golden.h"
#include "support/radians.h"
#include "support/sound_events.h"
#include "support/test_rig.h"

namespace {

using namespace flight_path;

std::vector<uint8_t> Snapshot(const TestRig& rig) {
  const uint8_t* p = rig.machine.graph.Pixels();
  return {p, p + kScreenWidth * kScreenHeight};
}

int PixelOf(const std::vector<uint8_t>& screen, int x, int y) {
  if (x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight) return 0;
  return screen[static_cast<std::size_t>(y * kScreenWidth + x)];
}

// A machine with a built scene and a calm wind, so that shots are easy to aim.
struct SceneRig {
  explicit SceneRig(uint32_t seed, std::vector<std::string> words = {})
      : rig("", std::move(words), seed) {
    rig.OpenGraphics();
    BuildSpriteSet(rig.game);
    CaptureBuildingTile(rig.game);
    SetupScene(rig.game);
    rig.game.playfield.wind = 0.0;
    // What the shot entry leaves for every flight.
    rig.machine.graph.SetColor(kWhite);
  }

  bool Fly(const Shot& shot) {
    const ScreenPos p = shot.fromMac ? rig.game.playfield.macPos : rig.game.playfield.ibmPos;
    startMs = rig.host.NowMs();
    return FlyDisk(rig.game, shot.velocity, shot.angle, kGravity, p.x, p.y,
                   static_cast<int16_t>(shot.fromMac ? -1 : 1));
  }
  uint64_t Elapsed() { return rig.host.NowMs() - startMs; }
  const Playfield& Field() const { return rig.game.playfield; }

  TestRig rig;
  uint64_t startMs = 0;
};

// Fixed shots over fixed scenes (seed, shot), each crossing only black sky.
struct SceneShot {
  uint32_t seed;
  Shot shot;
};
const SceneShot kLeftMiss{2, {40, Radians(150), false}};  // stays below the top, leaves at the left
const SceneShot kMacRightMiss{
    2, {40, Radians(150), true}};  // its last frames fall in columns 630 to 639
const SceneShot kBottomMiss{2, {42.5, Radians(100), true}};  // comes down right of the skyline
const SceneShot kAboveLeftMiss{
    1, {100, Radians(95), false}};  // leaves at the left while above the top
const SceneShot kIbmHitsMac{2, {61.5, Radians(45), false}};

enum class Edge { Left, Right, Bottom };

// The edges that end a flight: the frame's left column left of column 0 or right
// of column 639, or its centre row below row 479. There is no top edge.
std::optional<Edge> PastAnEdge(Point corner) {
  if (Trunc(corner.y) + 5 > kScreenHeight - 1) return Edge::Bottom;
  if (Trunc(corner.x) > kScreenWidth - 1) return Edge::Right;
  if (Trunc(corner.x) < 0) return Edge::Left;
  return std::nullopt;
}

// Every step of the flight was inside the edges, and the position after the last
// one is past the given edge: the flight ended where it first left the screen.
::testing::AssertionResult EndedAtTheFirstPositionPast(const Playfield& pf, const Shot& shot,
                                                       int steps, Edge edge) {
  if (steps < 1) return ::testing::AssertionFailure() << "the flight took " << steps << " steps";
  for (int k = 0; k < steps; ++k) {
    if (PastAnEdge(CornerAt(pf, shot, k))) {
      return ::testing::AssertionFailure()
             << "step " << k << " of " << steps << " was already past an edge";
    }
  }
  const std::optional<Edge> past = PastAnEdge(CornerAt(pf, shot, steps));
  if (past != edge) {
    return ::testing::AssertionFailure()
           << "the flight did not end at the first position past the edge";
  }
  return ::testing::AssertionSuccess();
}

// Where the diskette was hit-tested (its frame's top row on the screen), the
// centre lay outside the box until the last step, and inside it then.
::testing::AssertionResult FirstCentreInsideOnTheLastStep(const Playfield& pf, const Shot& shot,
                                                          int steps, const Box& box) {
  if (steps < 1) return ::testing::AssertionFailure() << "the flight took " << steps << " steps";
  for (int k = 0; k < steps; ++k) {
    const Point c = CentreAt(pf, shot, k);
    if (Trunc(c.y - 5.0) < 0) continue;  // above the screen: not tested
    if (box.Contains(Trunc(c.x), Trunc(c.y)) != (k == steps - 1)) {
      return ::testing::AssertionFailure()
             << "step " << k << " of " << steps << ": the centre (" << c.x << ", " << c.y << ") is "
             << (k == steps - 1 ? "outside" : "already inside") << " the box";
    }
  }
  return ::testing::AssertionSuccess();
}

// After a flight of `steps` steps over black sky, only trace dots changed the
// screen: each changed pixel is yellow where black was, where the dot of some
// step lands (the frame's centre column, one row below the frame). And every
// step's dot that no later drawn frame came near is still there. Pixels for which
// `skip` is true (an explosion's disc) are left out.
::testing::AssertionResult OnlyTraceDotsChanged(const TestRig& rig,
                                                const std::vector<uint8_t>& before,
                                                const Shot& shot, int steps,
                                                const std::function<bool(int, int)>& skip = {}) {
  const Playfield& pf = rig.game.playfield;
  std::vector<Point> dots;
  for (int k = 0; k < steps; ++k) dots.push_back(DotAt(pf, shot, k));
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const int now = rig.Pixel(x, y);
      if (now == PixelOf(before, x, y) || (skip && skip(x, y))) continue;
      bool onPath = false;
      for (const Point& d : dots) onPath = onPath || LandsOn(x, y, d);
      if (now != kYellow || PixelOf(before, x, y) != 0 || !onPath) {
        return ::testing::AssertionFailure() << "(" << x << ", " << y << ") changed from "
                                             << PixelOf(before, x, y) << " to " << now;
      }
    }
  }
  for (int k = 0; k < steps; ++k) {
    const Point d = dots[static_cast<std::size_t>(k)];
    const int x = Trunc(d.x);
    const int y = Trunc(d.y);
    if (x < 0 || x >= kScreenWidth || y < 0 || y >= kScreenHeight || (skip && skip(x, y))) continue;
    bool covered = false;
    for (int j = k + 1; j < steps; ++j) {
      const Point c = CornerAt(pf, shot, j);
      covered = covered || (d.x > c.x - 2 && d.x < c.x + 12 && d.y > c.y - 2 && d.y < c.y + 12);
    }
    if (covered) continue;
    // Rounding the closed form can land a hair either side of a whole pixel.
    bool found = false;
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        found = found || (rig.Pixel(x + dx, y + dy) == kYellow && LandsOn(x + dx, y + dy, d));
      }
    }
    if (!found) {
      return ::testing::AssertionFailure()
             << "the dot of step " << k << " near (" << x << ", " << y << ") is missing";
    }
  }
  return ::testing::AssertionSuccess();
}

// A white screen with the sprites built and every roof on the bottom row, so no
// point on the screen lies below a roof: a diskette's marks show on their own.
Playfield& OpenWhiteFieldWithLowRoofs(TestRig& rig) {
  rig.OpenGraphics();
  BuildSpriteSet(rig.game);
  Graph& graph = rig.machine.graph;
  graph.SetFillStyle(SolidFill, kWhite);
  graph.Bar(0, 0, graph.GetMaxX(), graph.GetMaxY());
  Playfield& pf = rig.game.playfield;
  for (std::size_t i = 0; i < 12; ++i) {
    pf.buildingLeft[i] = static_cast<uint16_t>(50 * i);
    pf.buildingTop[i] = 479;
  }
  return pf;
}

// A shot that meets nothing: no sound, no score, the screen as it was, inFlight
// still set, and one 5 ms step for each position before the edge.
void ExpectCleanMiss(const SceneShot& fixture, Edge edge) {
  SceneRig s(fixture.seed);
  const std::vector<uint8_t> before = Snapshot(s.rig);
  const MatchState scores = s.rig.game.match;

  EXPECT_FALSE(s.Fly(fixture.shot));

  const int steps = StepsIn(s.Elapsed(), false);
  EXPECT_TRUE(EndedAtTheFirstPositionPast(s.Field(), fixture.shot, steps, edge));
  EXPECT_TRUE(s.rig.game.inFlight) << "a miss leaves the flag as the flight set it";
  EXPECT_EQ(s.rig.soundLog.str(), "");
  EXPECT_EQ(s.rig.game.match.ibmScore, scores.ibmScore);
  EXPECT_EQ(s.rig.game.match.macScore, scores.macScore);
  EXPECT_TRUE(Snapshot(s.rig) == before)
      << "drawing in OR and erasing in XOR over black leaves no mark";
}

int LastStepOf(const SceneShot& fixture, bool computerHit = false) {
  SceneRig s(fixture.seed);
  s.Fly(fixture.shot);
  return StepsIn(s.Elapsed(), computerHit) - 1;
}

TEST(FlyDiskTest, ShotLeavingAtTheLeftIsAQuietMiss) { ExpectCleanMiss(kLeftMiss, Edge::Left); }

TEST(FlyDiskTest, MacShotLeavingAtTheRightIsAQuietMiss) {
  // The last frames, with corners in columns 630 to 639, are hit-tested off the
  // surface but not drawn; the flight goes on until the corner passes column 639.
  const SceneRig s(kMacRightMiss.seed);
  EXPECT_GE(Trunc(CornerAt(s.Field(), kMacRightMiss.shot, LastStepOf(kMacRightMiss)).x), 630);
  ExpectCleanMiss(kMacRightMiss, Edge::Right);
}

TEST(FlyDiskTest, ShotComingDownRightOfTheSkylineLeavesAtTheBottom) {
  const SceneRig s(kBottomMiss.seed);
  EXPECT_GT(Trunc(CornerAt(s.Field(), kBottomMiss.shot, LastStepOf(kBottomMiss)).x), 602);
  ExpectCleanMiss(kBottomMiss, Edge::Bottom);
}

TEST(FlyDiskTest, ShotLeavingTheSideWhileAboveTheScreenEndsThere) {
  const SceneRig s(kAboveLeftMiss.seed);
  EXPECT_LT(CornerAt(s.Field(), kAboveLeftMiss.shot, LastStepOf(kAboveLeftMiss)).y, -1.0)
      << "the last step was above the screen";
  ExpectCleanMiss(kAboveLeftMiss, Edge::Left);
}

TEST(FlyDiskTest, ShotStraightUpRisesAboveTheTopAndFallsBackOnItsShooter) {
  SceneRig s(9, {"trace"});
  const Shot shot{100, std::numbers::pi / 2, false};
  const std::vector<uint8_t> before = Snapshot(s.rig);

  EXPECT_TRUE(s.Fly(shot));

  const int steps = StepsIn(s.Elapsed(), true);
  EXPECT_TRUE(FirstCentreInsideOnTheLastStep(s.Field(), shot, steps, IbmBox(s.Field())));
  EXPECT_EQ(SoundEvents(s.rig.soundLog.str()), BeepAndSweep(180, 150));
  EXPECT_EQ(s.rig.game.match.macScore, 1) << "a self-hit scores for the other side";
  EXPECT_EQ(s.rig.game.match.ibmScore, 0);
  EXPECT_FALSE(s.rig.game.inFlight);
  ASSERT_GT(steps, 0);

  // At 100 m/s straight up the diskette climbs about 510 m, far above the top.
  bool roseAbove = false;
  for (int k = 0; k < steps; ++k) roseAbove = roseAbove || CornerAt(s.Field(), shot, k).y < -100;
  EXPECT_TRUE(roseAbove);

  // Outside the explosion's disc only trace dots are left, and they were drawn
  // while the diskette was above the screen too.
  const Point last = CornerAt(s.Field(), shot, steps - 1);
  const auto inDisc = [&](int x, int y) { return std::hypot(x - last.x, y - last.y) <= 52.0; };
  EXPECT_TRUE(OnlyTraceDotsChanged(s.rig, before, shot, steps, inDisc));
  int dotsNearTop = 0;
  int dotColumn = -1;
  for (int y = 0; y <= 10; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      if (s.rig.Pixel(x, y) != kYellow) continue;
      ++dotsNearTop;
      dotColumn = x;
    }
  }
  EXPECT_GT(dotsNearTop, 0) << "dots are drawn while the diskette is above the screen";
  // Thrown straight up in a calm, it stays in one column; coming down, its frames
  // took away some of the dots they passed over: places where a dot was drawn
  // are black again.
  int removed = 0;
  for (int k = 0; k < steps; ++k) {
    const int y = Trunc(DotAt(s.Field(), shot, k).y);
    if (y >= 0 && y < kScreenHeight && !inDisc(dotColumn, y) && s.rig.Pixel(dotColumn, y) == 0) {
      ++removed;
    }
  }
  EXPECT_GT(removed, 0);
  // The explosion's circles, centred on the frame's corner, in white.
  const int fx = Trunc(last.x);
  const int fy = Trunc(last.y);
  for (int r = 1; r <= 50; ++r) {
    if (fx + r < kScreenWidth) {
      EXPECT_EQ(s.rig.Pixel(fx + r, fy), kWhite) << r;
    }
    if (fy - r >= 0) {
      EXPECT_EQ(s.rig.Pixel(fx, fy - r), kWhite) << r;
    }
  }
}

TEST(FlyDiskTest, MacThatHitsItselfScoresForTheIbm) {
  SceneRig s(4);
  const Shot shot{0, 0, true};  // dropped from the launch point onto its own case

  EXPECT_TRUE(s.Fly(shot));

  // It falls straight down, its centre starting 11.148 - 5 rows above the case's
  // top row, and enters the box (rows below that top row) once it has fallen
  // 7.148 rows: 4.905 t² m x 1.1148 pixels/m >= 7.148 gives t >= 1.1433 s, first
  // reached at step 46 (t = 1.15 s), the flight's 47th step.
  EXPECT_EQ(StepsIn(s.Elapsed(), true), 47);
  EXPECT_TRUE(FirstCentreInsideOnTheLastStep(s.Field(), shot, StepsIn(s.Elapsed(), true),
                                             MacBox(s.Field())));
  EXPECT_EQ(SoundEvents(s.rig.soundLog.str()), BeepAndSweep(150, 180));
  EXPECT_EQ(s.rig.game.match.ibmScore, 1);
  EXPECT_EQ(s.rig.game.match.macScore, 0);
}

TEST(FlyDiskTest, IbmThatHitsTheMacScoresAndTheSweepSoundsBeforeTheExplosion) {
  SceneRig s(kIbmHitsMac.seed);
  s.rig.game.match.ibmScore = 2;
  s.rig.game.match.macScore = 4;

  EXPECT_TRUE(s.Fly(kIbmHitsMac.shot));

  const int steps = StepsIn(s.Elapsed(), true);
  EXPECT_TRUE(
      FirstCentreInsideOnTheLastStep(s.Field(), kIbmHitsMac.shot, steps, MacBox(s.Field())));
  EXPECT_EQ(SoundEvents(s.rig.soundLog.str()), BeepAndSweep(150, 180));
  EXPECT_EQ(s.rig.game.match.ibmScore, 3);
  EXPECT_EQ(s.rig.game.match.macScore, 4);
  EXPECT_FALSE(s.rig.game.inFlight);
  const Point last = CornerAt(s.Field(), kIbmHitsMac.shot, steps - 1);
  EXPECT_EQ(s.rig.Pixel(Trunc(last.x) - 50, Trunc(last.y)), kWhite);
  EXPECT_EQ(s.rig.Pixel(Trunc(last.x), Trunc(last.y) - 30), kWhite);
  // The sweep's first tone starts right after the last step's drawing, before its Delay.
  const std::string log = s.rig.soundLog.str();
  const uint64_t beepAt = std::stoull(log.substr(0, log.find(' ')));
  EXPECT_EQ(beepAt, s.startMs + kMsPerStep * static_cast<uint64_t>(steps - 1));
}

TEST(FlyDiskTest, TracedHitOnTheMacMatchesGolden) {
  SceneRig s(kIbmHitsMac.seed, {"trace"});
  EXPECT_TRUE(s.Fly(kIbmHitsMac.shot));
  EXPECT_TRUE(
      MatchesGolden("flight_hit_mac", s.rig.machine.graph.Pixels(), kScreenWidth, kScreenHeight));
}

TEST(FlyDiskTest, ShotIntoATallerBuildingLeavesACraterAboveItsLastTraceDot) {
  // A level shot at a building that stands well above the IBM.
  std::optional<uint32_t> seed;
  for (uint32_t n = 1; n <= 200 && !seed; ++n) {
    SceneRig s(n);
    const Playfield& pf = s.Field();
    if (pf.buildingTop[3] + 60 < pf.buildingTop[2]) seed = n;
  }
  ASSERT_TRUE(seed.has_value());
  SceneRig s(*seed, {"x", "TRACE"});
  const Shot shot{30, 0, false};
  const std::vector<uint8_t> before = Snapshot(s.rig);

  EXPECT_FALSE(s.Fly(shot));

  EXPECT_EQ(SoundEvents(s.rig.soundLog.str()), std::vector<std::string>{"beep"});
  EXPECT_FALSE(s.rig.game.inFlight);
  EXPECT_EQ(s.rig.game.match.ibmScore, 0);
  EXPECT_EQ(s.rig.game.match.macScore, 0);
  const int steps = StepsIn(s.Elapsed(), false);
  ASSERT_GT(steps, 0);
  const Point corner = CornerAt(s.Field(), shot, steps - 1);
  const int fx = Trunc(corner.x);
  const int fy = Trunc(corner.y);
  const int hx = Trunc(corner.x + 5.0);
  const int hy = fy + 5;
  // The hit lies in building 3's reach, on a lit pixel below its roof.
  EXPECT_GE(hx, 150);
  EXPECT_NE(PixelOf(before, hx, hy), 0);
  EXPECT_GT(hy, s.Field().buildingTop[3]);
  // The crater: black 21 x 21, centred on the frame's corner.
  for (int y = fy - 10; y <= fy + 10; ++y) {
    for (int x = fx - 10; x <= fx + 10; ++x) ASSERT_EQ(s.rig.Pixel(x, y), 0) << x << "," << y;
  }
  // The trace dot of the last step lies one row below the crater and stays.
  EXPECT_EQ(s.rig.Pixel(hx, fy + 11), kYellow);
}

TEST(FlyDiskTest, LaunchPointIsDrawnAndTestedOnTheFirstStep) {
  SceneRig s(2);
  const Playfield& pf = s.rig.game.playfield;
  // A lit pixel where the first centre falls: seven rows above the sprite.
  const int hx = pf.ibmPos.x + 26;
  const int hy = pf.ibmPos.y - 7;
  s.rig.game.playfield.buildingTop[2] = static_cast<uint16_t>(hy - 1);
  s.rig.machine.graph.PutPixel(hx, hy, 3);

  EXPECT_FALSE(s.Fly(Shot{50, Radians(45), false}));

  EXPECT_EQ(s.Elapsed(), 5u + 500u);
  EXPECT_EQ(SoundEvents(s.rig.soundLog.str()), std::vector<std::string>{"beep"});
  // The crater is centred on the first frame's corner, (x0 + 21, y0 - 12) or, when
  // the trip through metres falls short, (x0 + 20, y0 - 12): black either way here.
  EXPECT_EQ(s.rig.Pixel(hx, hy), 0);
  EXPECT_FALSE(s.rig.game.inFlight);
}

// On a white screen each frame, put with OR and taken off with XOR, leaves its
// own set pixels as colour 1: a level shot fast enough (13.9 pixels a step) to
// leave one mark per step shows which frame each step drew.
TEST(FlyDiskTest, FramesTurnOnceEveryTwentySteps) {
  TestRig rig;
  Playfield& pf = OpenWhiteFieldWithLowRoofs(rig);
  pf.ibmPos = {25, 240};
  pf.macPos = {600, 10};
  pf.wind = 0.0;
  const Shot shot{500, 0, false};
  const auto& frames = rig.game.sprites.diskFrames;
  for (std::size_t a = 0; a < 4; ++a) {
    for (std::size_t b = a + 1; b < 4; ++b) {
      ASSERT_NE(frames[a].pixels, frames[b].pixels) << a << " " << b;
    }
  }

  const uint64_t start = rig.host.NowMs();
  EXPECT_FALSE(FlyDisk(rig.game, shot.velocity, shot.angle, kGravity, 25, 240, 1));
  const int steps = StepsIn(rig.host.NowMs() - start, false);
  EXPECT_TRUE(EndedAtTheFirstPositionPast(pf, shot, steps, Edge::Right));

  // Frame 0 for five steps, then 1, 2 and 3, and round again: one turn every 20 steps.
  const std::string kShown = "00000111112222233333000001111122222333330000011111";
  int drawn = 0;
  int markedPixels = 0;
  for (int k = 0; k < steps; ++k) {
    const Point c = CornerAt(pf, shot, k);
    if (Trunc(c.x) + 10 > kScreenWidth - 1) {
      EXPECT_GE(Trunc(c.x), 630) << "only frames in the last ten columns are left out";
      continue;
    }
    ++drawn;
    ASSERT_LT(static_cast<std::size_t>(k), kShown.size());
    const Image& frame =
        frames[static_cast<std::size_t>(kShown[static_cast<std::size_t>(k)] - '0')];
    for (int y = 0; y <= 10; ++y) {
      for (int x = 0; x <= 10; ++x) {
        const bool set = frame.pixels[static_cast<std::size_t>(y * 11 + x)] != 0;
        markedPixels += set;
        ASSERT_EQ(rig.Pixel(Trunc(c.x) + x, Trunc(c.y) + y), set ? 1 : kWhite)
            << "step " << k << " at " << x << "," << y;
      }
    }
  }
  EXPECT_GT(drawn, 40);
  EXPECT_LT(drawn, steps) << "the last frames, in columns 630 to 639, are not drawn";
  // Nothing else on the screen changed.
  int changed = 0;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) changed += rig.Pixel(x, y) != kWhite;
  }
  EXPECT_EQ(changed, markedPixels);
}

// A diskette dropped from just above the bottom: its corner starts on row 474.85
// and sinks 0.0034 k² rows by step k, so its centre row, corner row + 5, is 479
// for steps 0 to 6 and passes the bottom row at step 7 (474.85 + 0.167 >= 475).
// The seven steps draw with the rows below 479 cut off, on a white screen.
TEST(FlyDiskTest, DiskOnTheBottomRowFliesOnWithItsLowerRowsCutOff) {
  TestRig rig;
  Playfield& pf = OpenWhiteFieldWithLowRoofs(rig);
  pf.ibmPos = {300, 486};
  pf.macPos = {600, 10};
  pf.wind = 0.0;
  const Shot drop{0, 0, false};

  const uint64_t start = rig.host.NowMs();
  EXPECT_FALSE(FlyDisk(rig.game, 0, 0, kGravity, 300, 486, 1));

  EXPECT_EQ(StepsIn(rig.host.NowMs() - start, false), 7);
  EXPECT_TRUE(EndedAtTheFirstPositionPast(pf, drop, 7, Edge::Bottom));
  // Steps 1 to 5 showed frame 0 and steps 6 and 7 frame 1, all at the same place:
  // each leaves its set pixels as colour 1, in the six rows left on the screen.
  const auto& frames = rig.game.sprites.diskFrames;
  const auto marksAt = [&](int fx) {
    for (int y = 0; y < kScreenHeight; ++y) {
      for (int x = 0; x < kScreenWidth; ++x) {
        const int row = y - 474;
        const int col = x - fx;
        bool set = false;
        if (row >= 0 && row <= 10 && col >= 0 && col <= 10) {
          const auto i = static_cast<std::size_t>(row * 11 + col);
          set = frames[0].pixels[i] != 0 || frames[1].pixels[i] != 0;
        }
        if (rig.Pixel(x, y) != (set ? 1 : kWhite)) return false;
      }
    }
    return true;
  };
  // The corner's column is x0 + 21, or x0 + 20 when the trip through metres falls short.
  EXPECT_TRUE(marksAt(321) || marksAt(320));
}

TEST(FlyDiskTest, TraceFollowsTheFirstTwoWordsExactly) {
  struct Case {
    std::vector<std::string> words;
    bool on;
  };
  const Case cases[] = {
      {{}, false},
      {{"trace"}, true},
      {{"TRACE"}, true},
      {{"maccheat", "trace"}, true},
      {{"MACCHEAT", "TRACE"}, true},
      {{"Trace"}, false},
      {{"tRACE"}, false},
      {{"traces"}, false},
      {{"x", "y", "trace"}, false},  // a third word is ignored
  };
  for (const Case& c : cases) {
    std::string label;
    for (const std::string& w : c.words) label += w + " ";
    SCOPED_TRACE(label);
    TestRig rig("", c.words, 1);
    EXPECT_EQ(TraceOptionOn(rig.game), c.on);
  }
  // And in a flight: the dots stay on the screen only with the option on.
  for (bool on : {false, true}) {
    SceneRig s(kLeftMiss.seed,
               on ? std::vector<std::string>{"maccheat", "trace"} : std::vector<std::string>{});
    const std::vector<uint8_t> before = Snapshot(s.rig);
    s.Fly(kLeftMiss.shot);
    const int steps = StepsIn(s.Elapsed(), false);
    if (on) {
      EXPECT_TRUE(OnlyTraceDotsChanged(s.rig, before, kLeftMiss.shot, steps));
      const Point first = DotAt(s.Field(), kLeftMiss.shot, 0);
      EXPECT_EQ(s.rig.Pixel(Trunc(first.x), Trunc(first.y)), kYellow);
    } else {
      EXPECT_TRUE(Snapshot(s.rig) == before);
    }
  }
}

}  // namespace
