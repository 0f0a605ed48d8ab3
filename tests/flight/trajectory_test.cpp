// The trajectory model and the mapping from metres to pixels, against worked values.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "flight/flight.h"
#include "support/radians.h"
#include "support/test_rig.h"

namespace {

constexpr double kPpm = 639.0 / 573.2;
constexpr double kGravity = 9.81;

class TrajectoryTest : public ::testing::Test {
 protected:
  TrajectoryTest() { rig.game.pixelsPerMetre = kPpm; }
  Game& game() { return rig.game; }
  TestRig rig;
};

TEST_F(TrajectoryTest, PositionsMatchWorkedValues) {
  struct Case {
    double velocity, angleDegrees, t, wind, x, y;
  };
  // Worked out by hand from x = cos(a) v t + wind t^2 / 2 and y = sin(a) v t - g t^2 / 2.
  const Case cases[] = {
      {50, 45, 1.0, 0.3, 35.505339059327376, 30.45033905932737},
      {120, 30, 2.5, -0.7, 257.6201211353316, 119.34375},
      {0, 0, 2.0, 0.5, 1.0, -19.62},           // velocity 0: the wind's drift and the fall
      {80, 180, 1.5, 0.0, -120.0, -11.03625},  // backward, away from the opponent
      {77, 63, 0.0, 0.9, 0.0, 0.0},            // the launch point, whatever the shot
  };
  for (const Case& c : cases) {
    game().playfield.wind = c.wind;
    const FlightPoint p =
        TrajectoryPoint(game(), c.velocity, Radians(c.angleDegrees), c.t, kGravity);
    EXPECT_NEAR(p.x, c.x, 1e-9) << c.velocity << " m/s at " << c.angleDegrees;
    EXPECT_NEAR(p.y, c.y, 1e-9) << c.velocity << " m/s at " << c.angleDegrees;
  }
}

TEST_F(TrajectoryTest, LaunchFrameNormalisesTheDirection) {
  struct Case {
    int directionIn, direction;
    double pixelOffset;
  };
  const Case cases[] = {
      {1, 1, 21.0}, {7, 1, 21.0}, {0, -1, 11.0}, {-1, -1, 11.0}, {-300, -1, 11.0}};
  for (const Case& c : cases) {
    const LaunchFrame f = MakeLaunchFrame(game(), 101, 300, c.directionIn);
    EXPECT_EQ(f.direction, c.direction) << c.directionIn;
    EXPECT_EQ(f.pixelOffset, c.pixelOffset) << c.directionIn;
    EXPECT_DOUBLE_EQ(f.originX, 101 / kPpm);
    EXPECT_DOUBLE_EQ(f.originY, 300 / kPpm);
  }
}

TEST_F(TrajectoryTest, ScreenPointAddsTheLiftInMetresAndTheOffsetInPixels) {
  game().playfield.wind = 0.3;
  const FlightPoint p = TrajectoryPoint(game(), 50, Radians(45), 1.0, kGravity);
  const ScreenXY ibm = ScreenPoint(game(), p, MakeLaunchFrame(game(), 101, 300, 1));
  const ScreenXY mac = ScreenPoint(game(), p, MakeLaunchFrame(game(), 101, 300, -1));
  EXPECT_NEAR(ibm.sx, 161.58114385713571, 1e-9);
  EXPECT_NEAR(mac.sx, 72.41885614286429, 1e-9);
  EXPECT_NEAR(ibm.sy, 254.90619912960537, 1e-9);
  EXPECT_NEAR(mac.sy, 254.90619912960537, 1e-9);
  // The Mac's shot is the IBM's mirrored about the launch column.
  EXPECT_NEAR(mac.sx, -p.x * kPpm + 101 + 11.0, 1e-9);
  EXPECT_NEAR(ibm.sx, p.x * kPpm + 101 + 21.0, 1e-9);
}

TEST_F(TrajectoryTest, LaunchFrameSitsTwelveRowsAboveTheSprite) {
  for (uint16_t y0 = 12; y0 <= 479; ++y0) {
    const ScreenXY s = ScreenPoint(game(), FlightPoint{}, MakeLaunchFrame(game(), 101, y0, 1));
    ASSERT_EQ(TruncPixel(s.sy), y0 - 12) << y0;
  }
  for (uint16_t x0 = 0; x0 <= 600; ++x0) {
    const ScreenXY ibm = ScreenPoint(game(), FlightPoint{}, MakeLaunchFrame(game(), x0, 300, 1));
    const ScreenXY mac = ScreenPoint(game(), FlightPoint{}, MakeLaunchFrame(game(), x0, 300, -1));
    // The trip through metres may fall a hair short of the whole pixel.
    ASSERT_NEAR(ibm.sx, x0 + 21.0, 1e-9) << x0;
    ASSERT_NEAR(mac.sx, x0 + 11.0, 1e-9) << x0;
    ASSERT_GE(TruncPixel(ibm.sx), x0 + 20);
    ASSERT_LE(TruncPixel(ibm.sx), x0 + 21);
  }
}

TEST_F(TrajectoryTest, WindDriftsEachShotTowardItsOpponent) {
  const double v = 40;
  const double a = Radians(60);
  const double t = 2.0;
  for (int dir : {1, -1}) {
    const LaunchFrame f = MakeLaunchFrame(game(), 300, 300, dir);
    game().playfield.wind = 0.0;
    const ScreenXY calm = ScreenPoint(game(), TrajectoryPoint(game(), v, a, t, kGravity), f);
    game().playfield.wind = 0.5;
    const ScreenXY windy = ScreenPoint(game(), TrajectoryPoint(game(), v, a, t, kGravity), f);
    // 0.5 m/s^2 for 2 s moves the diskette 1.0 m, 1.114794 pixels, and not up or down.
    EXPECT_NEAR(windy.sx - calm.sx, dir * 1.1147941381716677, 1e-9) << dir;
    EXPECT_DOUBLE_EQ(windy.sy, calm.sy);
  }
}

TEST_F(TrajectoryTest, StraightUpStaysInOneColumnAndComesBackDown) {
  game().playfield.wind = 0.0;
  const LaunchFrame f = MakeLaunchFrame(game(), 101, 300, 1);
  const int column = TruncPixel(ScreenPoint(game(), FlightPoint{}, f).sx);
  const double flightTime = 2 * 100 / kGravity;
  for (double t = 0; t <= flightTime; t += kTimeStep) {
    const FlightPoint p = TrajectoryPoint(game(), 100, std::numbers::pi / 2, t, kGravity);
    EXPECT_NEAR(p.x, 0.0, 1e-9);
    ASSERT_EQ(TruncPixel(ScreenPoint(game(), p, f).sx), column) << t;
  }
  const FlightPoint back = TrajectoryPoint(game(), 100, std::numbers::pi / 2, flightTime, kGravity);
  EXPECT_NEAR(back.y, 0.0, 1e-9);
}

TEST(TruncPixelTest, RoundsTowardZero) {
  struct Case {
    double value;
    int32_t pixel;
  };
  const Case cases[] = {{2.9, 2},   {2.0, 2},   {0.999, 0},      {-0.5, 0},     {-0.999, 0},
                        {-1.0, -1}, {-1.5, -1}, {-250.75, -250}, {639.99, 639}, {123456.7, 123456}};
  for (const Case& c : cases) EXPECT_EQ(TruncPixel(c.value), c.pixel) << c.value;
  // Values no flight can reach saturate instead of overflowing; a NaN lies below the screen.
  EXPECT_GT(TruncPixel(1e300), 479);
  EXPECT_LT(TruncPixel(-1e300), 0);
  EXPECT_GT(TruncPixel(std::nan("")), 479);
}

}  // namespace
