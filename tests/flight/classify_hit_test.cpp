// The hit test's boundary points and what each kind of impact does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flight/flight.h"
#include "support/sound_events.h"
#include "support/test_rig.h"

namespace {

// A playfield with known roofs and computers over a black screen; each case paints
// the one pixel it tests.
class HitTest : public ::testing::Test {
 protected:
  // The scene is set by hand rather than built from a seed, so the expected kinds in the cases
  // follow from the numbers here. GoogleTest makes a new fixture for each test, so a test may move
  // a computer or repaint the screen without affecting the others.
  void SetUp() override {
    rig.OpenGraphics();
    Playfield& pf = rig.game.playfield;
    // Buildings stand 50 columns apart with roofs one row apart, so a lookup that picks a
    // neighbour shows up. At x 175 the roof is building 3's, 303, and row 304 counts as a hit;
    // building 4's roof, 304, would make that row a miss.
    for (std::size_t i = 0; i < 12; ++i) {
      pf.buildingLeft[i] = static_cast<uint16_t>(50 * i);
      pf.buildingTop[i] = static_cast<uint16_t>(300 + i);
    }
    pf.buildingTop[11] = 440;  // building 11, the fallback, stands lowest
    // A position is the sprite's corner, and the hit box starts one column right of it and one row
    // below. The IBM's x of 101 thus gives columns 102 to 141.
    pf.ibmPos = {101, 280};
    pf.macPos = {520, 290};
  }

  // Classifies one point with its pixel lit in the given colour, then blackens it again so that
  // the screen is blank for the next case. Coordinates are cast to unsigned, so they must not be
  // negative.
  HitKind At(int x, int y, int color) {
    rig.machine.graph.PutPixel(x, y, color);
    const HitKind kind = ClassifyHit(rig.game, static_cast<uint16_t>(x), static_cast<uint16_t>(y));
    rig.machine.graph.PutPixel(x, y, 0);
    return kind;
  }

  TestRig rig;
};

// One point, the colour painted there before the test, and the kind expected; `what` is used only
// in the failure message.
struct HitCase {
  const char* what;
  int x, y, color;
  HitKind expected;
};

TEST_F(HitTest, BoundaryPoints) {
  const HitCase cases[] = {
      // Roofs: building 3 has its roof at y 303, building 11 at 440.
      {"roof row itself", 175, 303, 5, HitKind::HitNone},
      {"row under the roof", 175, 304, 5, HitKind::HitBuilding},
      {"black wall or window", 175, 350, 0, HitKind::HitNone},
      {"yellow trace dot", 175, 350, 14, HitKind::HitNone},
      {"outline colour", 175, 350, 13, HitKind::HitBuilding},
      {"white", 175, 350, 15, HitKind::HitBuilding},
      // The search width leaves each building's first and last columns to building 11.
      {"first searched column of 3", 151, 350, 5, HitKind::HitBuilding},
      {"last searched column of 3", 198, 350, 5, HitKind::HitBuilding},
      {"left edge of 3, above roof 11", 150, 350, 5, HitKind::HitNone},
      {"left edge of 3, below roof 11", 150, 441, 5, HitKind::HitBuilding},
      {"column 199 uses roof 11", 199, 350, 5, HitKind::HitNone},
      {"column 199 below roof 11", 199, 441, 5, HitKind::HitBuilding},
      {"x 0 uses roof 11", 0, 350, 5, HitKind::HitNone},
      {"x 49 uses roof 11", 49, 350, 5, HitKind::HitNone},
      {"x 1 is building 0", 1, 350, 5, HitKind::HitBuilding},
      {"x 48 is building 0", 48, 350, 5, HitKind::HitBuilding},
      {"last column of 10", 548, 350, 5, HitKind::HitBuilding},
      {"x 549 falls to 11, above its roof", 549, 350, 5, HitKind::HitNone},
      {"building 11, on its roof", 575, 440, 5, HitKind::HitNone},
      {"building 11, below its roof", 575, 441, 5, HitKind::HitBuilding},
      // Building 11 is taken without testing its range: a lit pixel far right counts.
      {"right of the skyline, lit", 620, 460, 5, HitKind::HitBuilding},
      {"right of the skyline, black", 620, 460, 0, HitKind::HitNone},
      // The IBM's box: columns 102-141, rows 281-315, whatever the pixel.
      {"IBM blank left column", 102, 281, 0, HitKind::HitIbm},
      {"IBM last blank column", 110, 290, 0, HitKind::HitIbm},
      {"IBM box right column", 141, 315, 0, HitKind::HitIbm},
      {"IBM corner column", 101, 290, 0, HitKind::HitNone},
      {"IBM drawing, right column 41", 142, 290, 0, HitKind::HitNone},
      {"IBM drawing, right column 42", 143, 290, 0, HitKind::HitNone},
      {"IBM top row", 120, 280, 0, HitKind::HitNone},
      {"IBM row 36", 120, 316, 0, HitKind::HitNone},
      {"IBM over building 2", 120, 310, 5, HitKind::HitIbm},
      {"IBM blank column over building 2", 105, 310, 5, HitKind::HitIbm},
      {"building 2 just right of the IBM box", 142, 310, 5, HitKind::HitBuilding},
      // The Mac's box: columns 521-542, rows 291-325.
      {"Mac first column", 521, 291, 0, HitKind::HitMac},
      {"Mac last column and row", 542, 325, 0, HitKind::HitMac},
      {"Mac column 0", 520, 300, 0, HitKind::HitNone},
      {"Mac column 23", 543, 300, 0, HitKind::HitNone},
      {"Mac row 0", 530, 290, 0, HitKind::HitNone},
      {"Mac row 36", 530, 326, 0, HitKind::HitNone},
      {"Mac over building 10", 530, 320, 5, HitKind::HitMac},
  };
  for (const HitCase& c : cases) {
    EXPECT_EQ(At(c.x, c.y, c.color), c.expected) << c.what << " (" << c.x << ", " << c.y << ")";
  }
}

// Moving the Mac to (110, 270) gives it columns 111 to 132 and rows 271 to 305. Point (120, 290)
// is then in both boxes, while (105, 290) is in the IBM's alone.
TEST_F(HitTest, MacBeatsIbmWhereTheBoxesOverlap) {
  rig.game.playfield.macPos = {110, 270};
  EXPECT_EQ(At(120, 290, 5), HitKind::HitMac);
  EXPECT_EQ(At(105, 290, 5), HitKind::HitIbm);
}

// Both points lie below building 11's roof at 440, so a lit reading would make them building hits.
// `At` is not used, since there is no pixel there to paint.
TEST_F(HitTest, PointsOffTheSurfaceReadBlack) {
  // The hit point can lie a few columns right of the screen; nothing is there.
  EXPECT_EQ(ClassifyHit(rig.game, 642, 460), HitKind::HitNone);
  EXPECT_EQ(ClassifyHit(rig.game, 644, 470), HitKind::HitNone);
}

// The gains are added to the starting scores: a hit computer scores for its opponent. `ms` is the
// virtual time the impact takes, 31 tones of 40 ms or 1240 ms for a computer and nothing for a
// building.
struct ImpactCase {
  HitKind kind;
  bool result;
  bool crater;
  bool explosion;
  int ibmGain, macGain;
  std::vector<std::string> sounds;
  uint64_t ms;
};

TEST_F(HitTest, ResolveImpactActsOnEachKind) {
  const ImpactCase cases[] = {
      {HitKind::HitNone, false, false, false, 0, 0, {}, 0},
      {HitKind::HitBuilding, false, true, false, 0, 0, {"beep"}, 0},
      {HitKind::HitIbm, true, false, true, 0, 1, BeepAndSweep(180, 150), 31 * 40},
      {HitKind::HitMac, true, false, true, 1, 0, BeepAndSweep(150, 180), 31 * 40},
  };
  for (const ImpactCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    // A new rig for each case starts with an empty sound log, which is compared whole below.
    TestRig r;
    r.OpenGraphics();
    Graph& graph = r.machine.graph;
    // Colour 4 differs from both the crater's black and the explosion's white, so either effect
    // shows against it.
    graph.SetFillStyle(SolidFill, 4);
    graph.Bar(0, 0, graph.GetMaxX(), graph.GetMaxY());
    graph.SetColor(kWhite);
    // Unequal scores reveal a point given to the wrong side.
    r.game.match.ibmScore = 3;
    r.game.match.macScore = 5;
    r.game.inFlight = true;
    const uint64_t before = r.host.NowMs();

    EXPECT_EQ(ResolveImpact(r.game, c.kind, 300, 200), c.result);

    EXPECT_EQ(r.game.match.ibmScore, 3 + c.ibmGain);
    EXPECT_EQ(r.game.match.macScore, 5 + c.macGain);
    EXPECT_EQ(r.host.NowMs() - before, c.ms);
    EXPECT_EQ(SoundEvents(r.soundLog.str()), c.sounds);
    EXPECT_EQ(r.game.inFlight, c.kind == HitKind::HitNone);
    // Both effects are centred on the frame's corner (300, 200).
    EXPECT_EQ(r.Pixel(300, 200), c.crater ? 0 : 4);
    // These two points lie on the outermost circle, radius 50, and well outside a crater, which
    // reaches only 10 pixels from its centre.
    EXPECT_EQ(r.Pixel(350, 200), c.explosion ? kWhite : 4);
    EXPECT_EQ(r.Pixel(300, 150), c.explosion ? kWhite : 4);
  }
}

TEST_F(HitTest, CraterIsABlack21SquareAndLeavesTheBlackFill) {
  Graph& graph = rig.machine.graph;
  graph.SetFillStyle(SolidFill, kWhite);
  graph.Bar(0, 0, graph.GetMaxX(), graph.GetMaxY());
  rig.game.inFlight = true;
  DrawCrater(rig.game, 200, 100);
  EXPECT_FALSE(rig.game.inFlight);
  // The scan goes five pixels beyond the square on each side, so a crater one pixel too large
  // fails as well.
  for (int y = 85; y <= 115; ++y) {
    for (int x = 185; x <= 215; ++x) {
      const bool inside = x >= 190 && x <= 210 && y >= 90 && y <= 110;
      ASSERT_EQ(rig.Pixel(x, y), inside ? 0 : kWhite) << x << "," << y;
    }
  }
  // A bar drawn on white with no new fill style comes out black, because the crater's fill is
  // still in force.
  graph.Bar(400, 400, 405, 405);
  EXPECT_EQ(rig.Pixel(402, 402), 0);
  // Near an edge the square is clipped, not shifted.
  DrawCrater(rig.game, 3, 475);
  // Centred on (3, 475), the square would span columns -7 to 13 and rows 465 to 485. Shifted
  // instead of clipped, it would also blacken column 14 and row 464.
  EXPECT_EQ(rig.Pixel(0, 479), 0);
  EXPECT_EQ(rig.Pixel(13, 465), 0);
  EXPECT_EQ(rig.Pixel(14, 465), kWhite);
  EXPECT_EQ(rig.Pixel(13, 464), kWhite);
}

TEST_F(HitTest, ExplosionDrawsFiftyCirclesInTheColourInForce) {
  Graph& graph = rig.machine.graph;
  graph.SetColor(9);
  rig.game.inFlight = true;
  DrawExplosion(rig.game, 320, 240);
  EXPECT_FALSE(rig.game.inFlight);
  EXPECT_EQ(graph.GetColor(), 9);
  // Each radius is checked at its rightmost and topmost points, so a skipped circle leaves a black
  // gap; radius 51 must stay black.
  for (int r = 1; r <= 50; ++r) {
    EXPECT_EQ(rig.Pixel(320 + r, 240), 9) << r;
    EXPECT_EQ(rig.Pixel(320, 240 - r), 9) << r;
  }
  EXPECT_EQ(rig.Pixel(320 + 51, 240), 0);
  EXPECT_EQ(rig.Pixel(320, 240 + 51), 0);
}

}  // namespace
