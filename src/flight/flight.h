// The flight of one shot: the trajectory model, the flight loop, the hit test
// and what an impact does.
#pragma once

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

FlightPoint TrajectoryPoint(const Game& game, double velocity, double angle, double t, double gravity);
LaunchFrame MakeLaunchFrame(const Game& game, uint16_t x0, uint16_t y0, int directionIn);
ScreenXY ScreenPoint(const Game& game, FlightPoint point, const LaunchFrame& frame);

// Rounds a screen coordinate toward zero into a whole pixel.
int32_t TruncPixel(double value);

// Whether the first or second command-line word is exactly "trace" or "TRACE".
bool TraceOptionOn(const Game& game);

// Flies one shot; true when a computer was hit.
bool FlyDisk(Game& game, double velocity, double angle, double gravity, uint16_t x0, uint16_t y0,
             int16_t direction);

HitKind ClassifyHit(Game& game, uint16_t x, uint16_t y);
bool ResolveImpact(Game& game, HitKind kind, int fx, int fy);
void DrawCrater(Game& game, int x, int y);
void DrawExplosion(Game& game, int x, int y);
