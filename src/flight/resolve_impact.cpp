// What an impact does: the bell, the crater in a building, or the sound sweep,
// the explosion and the point for the side that was not hit.
#include "flight/flight.h"

namespace {

constexpr uint16_t kSweepLowHz = 150;
constexpr uint16_t kSweepHighHz = 180;
constexpr uint16_t kSweepToneMs = 40;
constexpr int kCraterHalf = 10;
constexpr int kExplosionRadius = 50;

void RingBell(Game& game) { game.console.Write("\a"); }

void PlayTone(Game& game, uint16_t hz) {
  game.console.Sound(hz);
  game.console.Delay(kSweepToneMs);
  game.console.NoSound();
}

void FallingSweep(Game& game) {
  for (uint16_t p = kSweepHighHz; p >= kSweepLowHz; --p) PlayTone(game, p);
}

void RisingSweep(Game& game) {
  for (uint16_t p = kSweepLowHz; p <= kSweepHighHz; ++p) PlayTone(game, p);
}

}  // namespace

// Effects are centred on the frame's top-left corner (fx, fy), not on the hit
// point five pixels right and below it. The sweep sounds before the explosion
// is drawn, and the score box is not redrawn: the next scene shows the point.
bool ResolveImpact(Game& game, HitKind kind, int fx, int fy) {
  switch (kind) {
    case HitKind::HitNone: return false;
    case HitKind::HitBuilding:
      RingBell(game);
      DrawCrater(game, fx, fy);
      return false;
    case HitKind::HitIbm:
      RingBell(game);
      FallingSweep(game);
      DrawExplosion(game, fx, fy);
      ++game.match.macScore;
      return true;
    case HitKind::HitMac:
      RingBell(game);
      RisingSweep(game);
      DrawExplosion(game, fx, fy);
      ++game.match.ibmScore;
      return true;
  }
  return false;
}

void DrawCrater(Game& game, int x, int y) {
  game.graph.SetFillPattern(kSolidFillPattern, 0);
  game.graph.Bar(x - kCraterHalf, y - kCraterHalf, x + kCraterHalf, y + kCraterHalf);
  game.inFlight = false;
}

// The circles take the drawing colour and line width in force, which the shot
// entry leaves at white and normal width for every flight.
void DrawExplosion(Game& game, int x, int y) {
  for (int r = 1; r <= kExplosionRadius; ++r) game.graph.Circle(x, y, r);
  game.inFlight = false;
}
