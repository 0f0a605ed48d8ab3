// The physics of one shot and the mapping from the shooter's world, in metres,
// to the screen, in pixels.
#include <cmath>

#include "flight/flight.h"

FlightPoint TrajectoryPoint(const Game& game, double velocity, double angle, double t, double gravity) {
  FlightPoint p;
  p.x = std::cos(angle) * velocity * t + 0.5 * game.playfield.wind * t * t;
  p.y = std::sin(angle) * velocity * t - 0.5 * gravity * t * t;
  return p;
}

LaunchFrame MakeLaunchFrame(const Game& game, uint16_t x0, uint16_t y0, int directionIn) {
  LaunchFrame frame;
  frame.originX = x0 / game.pixelsPerMetre;
  frame.originY = y0 / game.pixelsPerMetre;
  // Anything that is not a throw to the right, 0 included, throws to the left.
  frame.direction = directionIn > 0 ? 1 : -1;
  frame.pixelOffset = frame.direction == 1 ? 21.0 : 11.0;
  return frame;
}

// The order of the terms matters: the lift is taken off in metres before scaling,
// the pixel offset is added after it, and the direction mirrors the whole forward
// distance, the wind's drift included.
ScreenXY ScreenPoint(const Game& game, FlightPoint point, const LaunchFrame& frame) {
  ScreenXY s;
  s.sx = (frame.direction * point.x + frame.originX) * game.pixelsPerMetre + frame.pixelOffset;
  s.sy = (frame.originY - kLaunchLift - point.y) * game.pixelsPerMetre;
  return s;
}

int32_t TruncPixel(double value) {
  // Real flights stay far inside this range; saturating only keeps absurd inputs
  // (a NaN or a huge velocity) from overflowing. A NaN counts as below the screen.
  constexpr double kLimit = 1 << 30;
  if (std::isnan(value) || value >= kLimit) return static_cast<int32_t>(kLimit);
  if (value <= -kLimit) return -static_cast<int32_t>(kLimit);
  return static_cast<int32_t>(value);
}
