// The physics of one shot and the mapping from the shooter's world, in metres,
// to the screen, in pixels; the per-step parts are inline in flight.h.
#include <cmath>

#include "flight/flight.h"

LaunchAngle MakeLaunchAngle(double angle) { return {std::cos(angle), std::sin(angle)}; }

FlightPoint TrajectoryPoint(const Game& game, double velocity, double angle, double t,
                            double gravity) {
  return TrajectoryPoint(game, velocity, MakeLaunchAngle(angle), t, gravity);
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
