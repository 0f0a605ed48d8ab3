// Whole flights: shots that leave the screen at each edge, that rise above it and
// come back, that strike a building or a computer, and what each leaves behind.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "flight/flight.h"
#include "playfield/playfield.h"
#include "support/golden.h"
#include "support/sound_events.h"
#include "support/test_rig.h"

namespace {

constexpr double kGravity = 9.81;
constexpr int kSweepMs = 31 * 40;

double Radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

struct Shot {
  double velocity = 0.0;
  double angle = 0.0;  // radians
  bool fromMac = false;
};

std::vector<uint8_t> Snapshot(const TestRig& rig) {
  const uint8_t* p = rig.machine.graph.Pixels();
  return {p, p + kScreenWidth * kScreenHeight};
}

int PixelOf(const std::vector<uint8_t>& screen, int x, int y) {
  if (x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight) return 0;
  return screen[static_cast<std::size_t>(y * kScreenWidth + x)];
}

// Where the diskette is on one step of a flight, from the trajectory model.
struct StepPos {
  int32_t fx, fy;  // frame corner
  int32_t hx, hy;  // centre pixel
  int32_t tx, ty;  // trace dot
};

enum class Outcome { Left, Right, Bottom, EntersBox };

struct Plan {
  Outcome outcome = Outcome::Bottom;
  int steps = 0;                  // steps the flight makes
  std::vector<StepPos> path;      // one entry per step
  bool overBlackOnly = true;      // no frame covered a lit pixel outside the target box
  bool roseAboveTop = false;
};

struct Box {
  int x1, y1, x2, y2;  // inclusive
  bool Contains(int x, int y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
};

// Walks a shot through the model with the flight's edge rules, on a still
// picture of the screen. With a target box, the walk ends on the first drawn step
// whose centre lies inside it, and lit pixels inside the target's picture are
// not counted against the path.
Plan PlanShot(const Game& game, const std::vector<uint8_t>& screen, const Shot& shot,
              std::optional<Box> targetBox = std::nullopt, Box targetPicture = {0, 0, -1, -1}) {
  const ScreenPos from = shot.fromMac ? game.playfield.macPos : game.playfield.ibmPos;
  const LaunchFrame frame = MakeLaunchFrame(game, from.x, from.y, shot.fromMac ? -1 : 1);
  Plan plan;
  FlightPoint point;
  double t = 0.0;
  for (;;) {
    const ScreenXY s = ScreenPoint(game, point, frame);
    const StepPos p{TruncPixel(s.sx),       TruncPixel(s.sy),           TruncPixel(s.sx + 5.0),
                    TruncPixel(s.sy) + 5,   TruncPixel(s.sx + 5.0),     TruncPixel(s.sy + 11.0)};
    if (p.fy + 5 > 479) {
      plan.outcome = Outcome::Bottom;
      return plan;
    }
    if (p.fx > 639) {
      plan.outcome = Outcome::Right;
      return plan;
    }
    if (p.fx < 0) {
      plan.outcome = Outcome::Left;
      return plan;
    }
    plan.path.push_back(p);
    ++plan.steps;
    if (p.fy < 0) plan.roseAboveTop = true;
    if (p.fy >= 0) {
      if (targetBox && targetBox->Contains(p.hx, p.hy)) {
        plan.outcome = Outcome::EntersBox;
        return plan;
      }
      for (int y = p.fy; y <= p.fy + 10; ++y) {
        for (int x = p.fx; x <= p.fx + 10; ++x) {
          if (PixelOf(screen, x, y) != 0 && !targetPicture.Contains(x, y)) plan.overBlackOnly = false;
        }
      }
    }
    t += kTimeStep;
    point = TrajectoryPoint(game, shot.velocity, shot.angle, t, kGravity);
  }
}

Box IbmBox(const Playfield& pf) { return {pf.ibmPos.x + 1, pf.ibmPos.y + 1, pf.ibmPos.x + 40, pf.ibmPos.y + 35}; }
Box MacBox(const Playfield& pf) { return {pf.macPos.x + 1, pf.macPos.y + 1, pf.macPos.x + 22, pf.macPos.y + 35}; }
Box IbmPicture(const Playfield& pf) { return {pf.ibmPos.x, pf.ibmPos.y, pf.ibmPos.x + 42, pf.ibmPos.y + 38}; }
Box MacPicture(const Playfield& pf) { return {pf.macPos.x, pf.macPos.y, pf.macPos.x + 24, pf.macPos.y + 37}; }

// What the screen should show after a flight along the plan, from the drawing
// rules alone: each drawn frame is ORed on, the trace dot follows, and the frame
// is XORed off again unless the step ended the flight with an impact.
std::vector<uint8_t> ExpectedMarks(std::vector<uint8_t> screen, const SpriteSet& sprites, const Plan& plan,
                                   bool trace, bool endsWithImpact) {
  auto put = [&](const StepPos& p, const Image& frame, bool orMode) {
    if (p.fy < 0 || p.fx < 0 || p.fx + 10 > 639) return;
    for (int y = 0; y <= 10 && p.fy + y <= 479; ++y) {
      for (int x = 0; x <= 10; ++x) {
        uint8_t& px = screen[static_cast<std::size_t>((p.fy + y) * kScreenWidth + p.fx + x)];
        const uint8_t f = frame.pixels[static_cast<std::size_t>(y * 11 + x)];
        px = orMode ? static_cast<uint8_t>(px | f) : static_cast<uint8_t>(px ^ f);
      }
    }
  };
  for (int k = 0; k < plan.steps; ++k) {
    const StepPos& p = plan.path[static_cast<std::size_t>(k)];
    const Image& frame = sprites.diskFrames[static_cast<std::size_t>((k % 20) / 5)];
    put(p, frame, true);
    if (trace && p.tx >= 0 && p.tx <= 639 && p.ty >= 0 && p.ty <= 479) {
      screen[static_cast<std::size_t>(p.ty * kScreenWidth + p.tx)] = kYellow;
    }
    if (!(endsWithImpact && k + 1 == plan.steps)) put(p, frame, false);
  }
  return screen;
}

// A machine with a built scene and a calm wind, so that shots are easy to aim.
struct SceneRig {
  explicit SceneRig(uint32_t seed, std::vector<std::string> words = {}) : rig("", std::move(words), seed) {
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

  TestRig rig;
  uint64_t startMs = 0;
};

// Looks through seeds and velocities for a shot whose planned flight passes the check.
struct Found {
  uint32_t seed = 0;
  Shot shot;
};

std::optional<Found> FindShot(const std::function<Shot(double)>& shotFor, double vFrom, double vTo,
                              const std::function<bool(const Game&, const Plan&)>& wanted,
                              const std::function<std::optional<Box>(const Playfield&)>& target = {},
                              const std::function<Box(const Playfield&)>& picture = {}) {
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    SceneRig s(seed);
    const std::vector<uint8_t> screen = Snapshot(s.rig);
    const Playfield& pf = s.rig.game.playfield;
    for (double v = vFrom; v <= vTo; v += 0.5) {
      const Shot shot = shotFor(v);
      const Plan plan = PlanShot(s.rig.game, screen, shot, target ? target(pf) : std::nullopt,
                                 picture ? picture(pf) : Box{0, 0, -1, -1});
      if (wanted(s.rig.game, plan)) return Found{seed, shot};
    }
  }
  return std::nullopt;
}

// A shot that meets nothing: no sound, no score, the screen as it was, inFlight
// still set, and one 5 ms step for each position before the edge.
void ExpectCleanMiss(const Found& found, Outcome edge) {
  SceneRig s(found.seed);
  const std::vector<uint8_t> before = Snapshot(s.rig);
  const Plan plan = PlanShot(s.rig.game, before, found.shot);
  ASSERT_EQ(plan.outcome, edge);
  const MatchState scores = s.rig.game.match;

  EXPECT_FALSE(s.Fly(found.shot));

  EXPECT_EQ(s.Elapsed(), 5u * static_cast<uint64_t>(plan.steps) + 500u);
  EXPECT_TRUE(s.rig.game.inFlight) << "a miss leaves the flag as the flight set it";
  EXPECT_EQ(s.rig.soundLog.str(), "");
  EXPECT_EQ(s.rig.game.match.ibmScore, scores.ibmScore);
  EXPECT_EQ(s.rig.game.match.macScore, scores.macScore);
  EXPECT_TRUE(Snapshot(s.rig) == before) << "drawing in OR and erasing in XOR over black leaves no mark";
}

TEST(FlyDiskTest, ShotLeavingAtTheLeftIsAQuietMiss) {
  const auto found = FindShot([](double v) { return Shot{v, Radians(150), false}; }, 40, 80,
                              [](const Game&, const Plan& p) {
                                return p.outcome == Outcome::Left && p.overBlackOnly && !p.roseAboveTop;
                              });
  ASSERT_TRUE(found.has_value());
  ExpectCleanMiss(*found, Outcome::Left);
}

TEST(FlyDiskTest, MacShotLeavingAtTheRightIsAQuietMiss) {
  // The last frames, with corners in columns 630 to 639, are hit-tested off the
  // surface but not drawn.
  const auto found = FindShot([](double v) { return Shot{v, Radians(150), true}; }, 40, 80,
                              [](const Game&, const Plan& p) {
                                return p.outcome == Outcome::Right && p.overBlackOnly && !p.roseAboveTop &&
                                       p.path.back().fx >= 630;
                              });
  ASSERT_TRUE(found.has_value());
  ExpectCleanMiss(*found, Outcome::Right);
}

TEST(FlyDiskTest, ShotComingDownRightOfTheSkylineLeavesAtTheBottom) {
  const auto found = FindShot([](double v) { return Shot{v, Radians(100), true}; }, 20, 80,
                              [](const Game&, const Plan& p) {
                                return p.outcome == Outcome::Bottom && p.overBlackOnly && p.path.back().fx > 602;
                              });
  ASSERT_TRUE(found.has_value());
  ExpectCleanMiss(*found, Outcome::Bottom);
}

TEST(FlyDiskTest, ShotLeavingTheSideWhileAboveTheScreenEndsThere) {
  const auto found = FindShot([](double v) { return Shot{v, Radians(95), false}; }, 100, 140,
                              [](const Game&, const Plan& p) {
                                return p.outcome == Outcome::Left && p.overBlackOnly && p.path.back().fy < 0;
                              });
  ASSERT_TRUE(found.has_value());
  ExpectCleanMiss(*found, Outcome::Left);
}

TEST(FlyDiskTest, ShotStraightUpRisesAboveTheTopAndFallsBackOnItsShooter) {
  SceneRig s(9, {"trace"});
  const Shot shot{100, std::numbers::pi / 2, false};
  const std::vector<uint8_t> before = Snapshot(s.rig);
  const Playfield& pf = s.rig.game.playfield;
  const Plan plan = PlanShot(s.rig.game, before, shot, IbmBox(pf), IbmPicture(pf));
  ASSERT_EQ(plan.outcome, Outcome::EntersBox);
  ASSERT_TRUE(plan.roseAboveTop);
  ASSERT_TRUE(plan.overBlackOnly);

  EXPECT_TRUE(s.Fly(shot));

  EXPECT_EQ(s.Elapsed(), 5u * static_cast<uint64_t>(plan.steps) + kSweepMs + 500u);
  EXPECT_EQ(SoundEvents(s.rig.soundLog.str()), BeepAndSweep(180, 150));
  EXPECT_EQ(s.rig.game.match.macScore, 1) << "a self-hit scores for the other side";
  EXPECT_EQ(s.rig.game.match.ibmScore, 0);
  EXPECT_FALSE(s.rig.game.inFlight);

  // Every step above the screen and below it left its trace dot, and the frames
  // coming down took away the dots they covered. Only the explosion's disc is
  // left out of the comparison.
  const std::vector<uint8_t> expected = ExpectedMarks(before, s.rig.game.sprites, plan, true, true);
  const StepPos& last = plan.path.back();
  int dotsNearTop = 0;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      if (std::hypot(x - last.fx, y - last.fy) <= 51.0) continue;
      ASSERT_EQ(s.rig.Pixel(x, y), PixelOf(expected, x, y)) << x << "," << y;
      if (y <= 10 && s.rig.Pixel(x, y) == kYellow) ++dotsNearTop;
    }
  }
  EXPECT_GT(dotsNearTop, 0) << "dots are drawn while the diskette is above the screen";
  // The explosion's circles, centred on the frame's corner, in white.
  for (int r = 1; r <= 50; ++r) {
    if (last.fx + r < kScreenWidth) {
      EXPECT_EQ(s.rig.Pixel(last.fx + r, last.fy), kWhite) << r;
    }
    if (last.fy - r >= 0) {
      EXPECT_EQ(s.rig.Pixel(last.fx, last.fy - r), kWhite) << r;
    }
  }
}

TEST(FlyDiskTest, MacThatHitsItselfScoresForTheIbm) {
  SceneRig s(4);
  const Shot shot{0, 0, true};  // dropped from the launch point onto its own case
  const Playfield& pf = s.rig.game.playfield;
  const Plan plan = PlanShot(s.rig.game, Snapshot(s.rig), shot, MacBox(pf), MacPicture(pf));
  ASSERT_EQ(plan.outcome, Outcome::EntersBox);

  EXPECT_TRUE(s.Fly(shot));

  EXPECT_EQ(s.Elapsed(), 5u * static_cast<uint64_t>(plan.steps) + kSweepMs + 500u);
  EXPECT_EQ(SoundEvents(s.rig.soundLog.str()), BeepAndSweep(150, 180));
  EXPECT_EQ(s.rig.game.match.ibmScore, 1);
  EXPECT_EQ(s.rig.game.match.macScore, 0);
}

TEST(FlyDiskTest, IbmThatHitsTheMacScoresAndTheSweepSoundsBeforeTheExplosion) {
  const auto found = FindShot(
      [](double v) { return Shot{v, Radians(45), false}; }, 40, 120,
      [](const Game&, const Plan& p) { return p.outcome == Outcome::EntersBox && p.overBlackOnly; },
      [](const Playfield& pf) { return std::optional<Box>(MacBox(pf)); }, MacPicture);
  ASSERT_TRUE(found.has_value());
  SceneRig s(found->seed);
  s.rig.game.match.ibmScore = 2;
  s.rig.game.match.macScore = 4;
  const Playfield& pf = s.rig.game.playfield;
  const Plan plan = PlanShot(s.rig.game, Snapshot(s.rig), found->shot, MacBox(pf), MacPicture(pf));

  EXPECT_TRUE(s.Fly(found->shot));

  EXPECT_EQ(s.Elapsed(), 5u * static_cast<uint64_t>(plan.steps) + kSweepMs + 500u);
  EXPECT_EQ(SoundEvents(s.rig.soundLog.str()), BeepAndSweep(150, 180));
  EXPECT_EQ(s.rig.game.match.ibmScore, 3);
  EXPECT_EQ(s.rig.game.match.macScore, 4);
  EXPECT_FALSE(s.rig.game.inFlight);
  const StepPos& last = plan.path.back();
  EXPECT_EQ(s.rig.Pixel(last.fx - 50, last.fy), kWhite);
  EXPECT_EQ(s.rig.Pixel(last.fx, last.fy - 30), kWhite);
  // The sweep's first tone starts right after the last step's drawing, before its Delay.
  const std::string log = s.rig.soundLog.str();
  const uint64_t beepAt = std::stoull(log.substr(0, log.find(' ')));
  EXPECT_EQ(beepAt, s.startMs + 5u * static_cast<uint64_t>(plan.steps - 1));
}

TEST(FlyDiskTest, TracedHitOnTheMacMatchesGolden) {
  const auto found = FindShot(
      [](double v) { return Shot{v, Radians(45), false}; }, 40, 120,
      [](const Game&, const Plan& p) { return p.outcome == Outcome::EntersBox && p.overBlackOnly; },
      [](const Playfield& pf) { return std::optional<Box>(MacBox(pf)); }, MacPicture);
  ASSERT_TRUE(found.has_value());
  SceneRig s(found->seed, {"trace"});
  EXPECT_TRUE(s.Fly(found->shot));
  EXPECT_TRUE(MatchesGolden("flight_hit_mac", s.rig.machine.graph.Pixels(), kScreenWidth, kScreenHeight));
}

TEST(FlyDiskTest, ShotIntoATallerBuildingLeavesACraterAboveItsLastTraceDot) {
  // A level shot at a building that stands well above the IBM.
  std::optional<Found> found;
  for (uint32_t seed = 1; seed <= 200 && !found; ++seed) {
    SceneRig s(seed);
    const Playfield& pf = s.rig.game.playfield;
    if (pf.buildingTop[3] + 60 < pf.buildingTop[2]) found = Found{seed, Shot{30, 0, false}};
  }
  ASSERT_TRUE(found.has_value());
  SceneRig s(found->seed, {"x", "TRACE"});
  const std::vector<uint8_t> before = Snapshot(s.rig);

  EXPECT_FALSE(s.Fly(found->shot));

  EXPECT_EQ(SoundEvents(s.rig.soundLog.str()), std::vector<std::string>{"beep"});
  EXPECT_FALSE(s.rig.game.inFlight);
  EXPECT_EQ(s.rig.game.match.ibmScore, 0);
  EXPECT_EQ(s.rig.game.match.macScore, 0);
  ASSERT_EQ((s.Elapsed() - 500) % 5, 0u);
  const int steps = static_cast<int>((s.Elapsed() - 500) / 5);
  const Plan plan = PlanShot(s.rig.game, before, found->shot);
  ASSERT_GT(static_cast<int>(plan.path.size()), steps - 1);
  const StepPos& hit = plan.path[static_cast<std::size_t>(steps - 1)];
  // The hit lies in building 3's reach, on a lit pixel below its roof.
  EXPECT_GE(hit.hx, 150);
  EXPECT_NE(PixelOf(before, hit.hx, hit.hy), 0);
  EXPECT_GT(hit.hy, s.rig.game.playfield.buildingTop[3]);
  for (int y = hit.fy - 10; y <= hit.fy + 10; ++y) {
    for (int x = hit.fx - 10; x <= hit.fx + 10; ++x) ASSERT_EQ(s.rig.Pixel(x, y), 0) << x << "," << y;
  }
  // The trace dot of the last step lies one row below the crater and stays.
  EXPECT_EQ(hit.ty, hit.fy + 11);
  EXPECT_EQ(s.rig.Pixel(hit.tx, hit.ty), kYellow);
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
// own set pixels as colour 1: a level shot fast enough to leave one mark per step
// shows which frame each step drew.
TEST(FlyDiskTest, FramesTurnOnceEveryTwentySteps) {
  TestRig rig;
  rig.OpenGraphics();
  BuildSpriteSet(rig.game);
  Graph& graph = rig.machine.graph;
  graph.SetFillStyle(SolidFill, kWhite);
  graph.Bar(0, 0, graph.GetMaxX(), graph.GetMaxY());
  Playfield& pf = rig.game.playfield;
  for (std::size_t i = 0; i < 12; ++i) {
    pf.buildingLeft[i] = static_cast<uint16_t>(50 * i);
    pf.buildingTop[i] = 479;  // no point on the screen lies below a roof
  }
  pf.ibmPos = {25, 240};
  pf.macPos = {600, 10};
  pf.wind = 0.0;
  const Shot shot{500, 0, false};
  const Plan plan = PlanShot(rig.game, Snapshot(rig), shot);
  ASSERT_EQ(plan.outcome, Outcome::Right);
  ASSERT_GT(plan.steps, 40);
  ASSERT_GE(plan.path.back().fx, 630) << "the last step should fall where frames are not drawn";

  EXPECT_FALSE(FlyDisk(rig.game, shot.velocity, shot.angle, kGravity, 25, 240, 1));

  int drawn = 0;
  for (int k = 0; k < plan.steps; ++k) {
    const StepPos& p = plan.path[static_cast<std::size_t>(k)];
    if (p.fx + 10 > 639) continue;  // not drawn: its right column would pass the edge
    ++drawn;
    const Image& frame = rig.game.sprites.diskFrames[static_cast<std::size_t>((k % 20) / 5)];
    for (int y = 0; y <= 10; ++y) {
      for (int x = 0; x <= 10; ++x) {
        const bool set = frame.pixels[static_cast<std::size_t>(y * 11 + x)] != 0;
        ASSERT_EQ(rig.Pixel(p.fx + x, p.fy + y), set ? 1 : kWhite) << "step " << k << " at " << x << "," << y;
      }
    }
  }
  EXPECT_GT(drawn, 40);
  EXPECT_LT(drawn, plan.steps) << "the last frames, in columns 630 to 639, are not drawn";
  // Nothing else on the screen changed.
  const std::vector<uint8_t> white(static_cast<std::size_t>(kScreenWidth * kScreenHeight), kWhite);
  EXPECT_TRUE(Snapshot(rig) == ExpectedMarks(white, rig.game.sprites, plan, false, false));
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
  const auto found = FindShot([](double v) { return Shot{v, Radians(150), false}; }, 40, 80,
                              [](const Game&, const Plan& p) {
                                return p.outcome == Outcome::Left && p.overBlackOnly && !p.roseAboveTop;
                              });
  ASSERT_TRUE(found.has_value());
  for (bool on : {false, true}) {
    SceneRig s(found->seed, on ? std::vector<std::string>{"maccheat", "trace"} : std::vector<std::string>{});
    const std::vector<uint8_t> before = Snapshot(s.rig);
    const Plan plan = PlanShot(s.rig.game, before, found->shot);
    s.Fly(found->shot);
    EXPECT_TRUE(Snapshot(s.rig) == ExpectedMarks(before, s.rig.game.sprites, plan, on, false)) << on;
    const StepPos& first = plan.path.front();
    EXPECT_EQ(s.rig.Pixel(first.tx, first.ty), on ? kYellow : 0) << on;
  }
}

}  // namespace
