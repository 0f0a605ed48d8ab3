// The flight of one shot: the trajectory model, the flight loop, the hit test
// and what an impact does.
#pragma once

#include <cmath>
#include <cstdint>

#include "game.h"

constexpr double kTimeStep = 0.025;   // seconds of flight per step
constexpr double kLaunchLift = 10.0;  // metres above the shooter's sprite

struct FlightPoint {
  double x = 0.0;  // metres forward, toward the opponent
  double y = 0.0;  // metres up from the launch point
};

struct LaunchFrame {
  double originX = 0.0;  // metres
  double originY = 0.0;  // metres
  int direction = 1;     // +1 throws to the right, -1 to the left
  double pixelOffset = 21.0;
};

struct ScreenXY {
  double sx = 0.0;
  double sy = 0.0;
};

enum class HitKind : uint8_t { HitNone = 0, HitIbm = 1, HitMac = 2, HitBuilding = 3 };

// The cosine and sine of a launch angle, worked out once a flight rather than
// once a step.
struct LaunchAngle {
  double cosine = 1.0;
  double sine = 0.0;
};

LaunchAngle MakeLaunchAngle(double angle);
FlightPoint TrajectoryPoint(const Game& game, double velocity, double angle, double t,
                            double gravity);
LaunchFrame MakeLaunchFrame(const Game& game, uint16_t x0, uint16_t y0, int directionIn);

// The three below run at every step of a flight, so they are inline here: a call
// each, with the points passed through memory, cost more than their arithmetic.

inline FlightPoint TrajectoryPoint(const Game& game, double velocity, LaunchAngle angle, double t,
                                   double gravity) {
  FlightPoint p;
  p.x = angle.cosine * velocity * t + 0.5 * game.playfield.wind * t * t;
  p.y = angle.sine * velocity * t - 0.5 * gravity * t * t;
  return p;
}

// The order of the terms matters: the lift is taken off in metres before scaling,
// the pixel offset is added after it, and the direction mirrors the whole forward
// distance, the wind's drift included.
inline ScreenXY ScreenPoint(const Game& game, FlightPoint point, const LaunchFrame& frame) {
  ScreenXY s;
  s.sx = (frame.direction * point.x + frame.originX) * game.pixelsPerMetre + frame.pixelOffset;
  s.sy = (frame.originY - kLaunchLift - point.y) * game.pixelsPerMetre;
  return s;
}

// Rounds a screen coordinate toward zero into a whole pixel. Real flights stay far
// inside the range kept; saturating only keeps absurd inputs (a NaN or a huge
// velocity) from overflowing. A NaN counts as below the screen.
inline int32_t TruncPixel(double value) {
  constexpr double kLimit = 1 << 30;
  if (std::isnan(value) || value >= kLimit) return static_cast<int32_t>(kLimit);
  if (value <= -kLimit) return -static_cast<int32_t>(kLimit);
  return static_cast<int32_t>(value);
}

// Whether the first or second command-line word is exactly "trace" or "TRACE".
bool TraceOptionOn(const Game& game);

// Flies one shot; true when a computer was hit.
bool FlyDisk(Game& game, double velocity, double angle, double gravity, uint16_t x0, uint16_t y0,
             int16_t direction);

HitKind ClassifyHit(Game& game, uint16_t x, uint16_t y);

// How a flight ended: at an impact, or leaving the screen by one of its edges.
enum class FlightExit : uint8_t { Impact, Bottom, Right, Left };

// Says where the flight thrown in direction ended: the impact's kind, or the
// edge, and x, the diskette's last centre column on the screen.
void SayFlightEnd(Game& game, int16_t direction, HitKind impact, FlightExit flightExit, int x);
bool ResolveImpact(Game& game, HitKind kind, int fx, int fy);
void DrawCrater(Game& game, int x, int y);
void DrawExplosion(Game& game, int x, int y);
