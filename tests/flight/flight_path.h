// The diskette's path as the game's rules state it, for the flight tests: where
// the frame's corner lies at step k, worked out in closed form from the launch,
// the throw, the wind and gravity, and how many steps a flight made, read from
// the virtual clock. Nothing here walks the flight loop.
#pragma once

#include <cmath>
#include <cstdint>

#include "game.h"

namespace flight_path {

constexpr double kGravity = 9.81;
constexpr double kPixelsPerMetre = 639 / 573.2;  // the playfield is 573.2 m wide
constexpr double kSecondsPerStep = 0.025;
constexpr uint64_t kMsPerStep = 5;
constexpr uint64_t kEndPauseMs = 500;
constexpr uint64_t kSweepMs = 31 * 40;

struct Shot {
  double velocity = 0.0;
  double angle = 0.0;  // radians
  bool fromMac = false;
};

struct Point {
  double x = 0.0;
  double y = 0.0;
};

// The frame's top-left corner at step k, before rounding: launched 10 m above the
// shooter's sprite and 21 (IBM) or 11 (Mac) pixels right of its left edge, then
// thrown toward the opponent, the wind's drift with it, and pulled down.
inline Point CornerAt(const Playfield& pf, const Shot& shot, int k) {
  const ScreenPos from = shot.fromMac ? pf.macPos : pf.ibmPos;
  const double t = kSecondsPerStep * k;
  const double forward = shot.velocity * std::cos(shot.angle) * t + 0.5 * pf.wind * t * t;
  const double up = shot.velocity * std::sin(shot.angle) * t - 0.5 * kGravity * t * t;
  const double toward = shot.fromMac ? -1.0 : 1.0;
  return {from.x + (shot.fromMac ? 11.0 : 21.0) + toward * forward * kPixelsPerMetre,
          from.y - (10.0 + up) * kPixelsPerMetre};
}

// The frame's centre, where the hit test looks, and the trace dot one row below
// the frame, both before rounding.
inline Point CentreAt(const Playfield& pf, const Shot& shot, int k) {
  const Point c = CornerAt(pf, shot, k);
  return {c.x + 5.0, c.y + 5.0};
}
inline Point DotAt(const Playfield& pf, const Shot& shot, int k) {
  const Point c = CornerAt(pf, shot, k);
  return {c.x + 5.0, c.y + 11.0};
}

// Whole pixels round toward zero.
inline int Trunc(double v) { return static_cast<int>(v); }

// Whether a whole pixel is where a point on the screen lands, rounding toward
// zero; a hair either way is allowed for the order of the game's arithmetic.
inline bool LandsOn(int x, int y, Point p) {
  constexpr double kHair = 1e-9;
  return x - kHair <= p.x && p.x < x + 1 + kHair && y - kHair <= p.y && p.y < y + 1 + kHair;
}

// Steps a flight made, from the virtual time it took: 5 ms a step, the 500 ms
// pause at the end and, after a computer hit, the 1240 ms sweep. -1 when the
// time does not fit.
inline int StepsIn(uint64_t elapsedMs, bool computerHit) {
  const uint64_t fixed = kEndPauseMs + (computerHit ? kSweepMs : 0);
  if (elapsedMs < fixed || (elapsedMs - fixed) % kMsPerStep != 0) return -1;
  return static_cast<int>((elapsedMs - fixed) / kMsPerStep);
}

// The computers' hit boxes, whole pixels inside them.
struct Box {
  int x1, y1, x2, y2;  // inclusive
  bool Contains(int x, int y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
};
inline Box IbmBox(const Playfield& pf) {
  return {pf.ibmPos.x + 1, pf.ibmPos.y + 1, pf.ibmPos.x + 40, pf.ibmPos.y + 35};
}
inline Box MacBox(const Playfield& pf) {
  return {pf.macPos.x + 1, pf.macPos.y + 1, pf.macPos.x + 22, pf.macPos.y + 35};
}

}  // namespace flight_path
