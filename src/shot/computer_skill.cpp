// The computer's levels above the first: it aims as a person at the keyboard
// would, from what the screen shows (the two computers, the wind arrow) and from
// where its own earlier shots went. It never tries a flight in advance: each
// correction comes from a shot already thrown.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "flight/flight.h"
#include "shot/shot.h"

namespace {

constexpr double kGravity = 9.81;
constexpr double kMinVelocity = 10.0;
constexpr double kMaxVelocity = 200.0;
constexpr double kMaxAngle = 80.0;

// How much each level's hand shakes, as a share of the velocity: on the first
// throw of a scene, and on a corrected throw.
struct LevelHand {
  double firstShake;
  double nextShake;
};

LevelHand HandOf(int skill) {
  switch (skill) {
    case 2: return {0.0, 0.08};
    case 3: return {0.15, 0.05};
    case 4: return {0.08, 0.02};
    default: return {0.03, 0.005};
  }
}

// The scene as the thrower of one side sees it, in screen pixels.
struct Sight {
  int side = 0;       // 0 the IBM, 1 the Mac
  int direction = 1;  // +1 throws to the right
  double launchX = 0.0;
  double targetX = 0.0;  // the centre of the other computer
  double targetY = 0.0;
  double distance = 0.0;  // forward, from the hand to the target's centre
  double launchY = 0.0;
  double drop = 0.0;  // how far the target's centre lies below the hand
};

Sight LookAt(const Game& game, uint16_t promptX) {
  Sight sight;
  sight.side = promptX > game.graph.GetMaxX() / 2 ? 1 : 0;
  sight.direction = sight.side == 0 ? 1 : -1;
  const ScreenPos own = sight.side == 0 ? game.playfield.ibmPos : game.playfield.macPos;
  const ScreenPos other = sight.side == 0 ? game.playfield.macPos : game.playfield.ibmPos;
  const Image& target = sight.side == 0 ? game.sprites.macSprite : game.sprites.ibmSprite;
  // The diskette leaves from just in front of the thrower's picture; its centre
  // is 5 pixels into its frame.
  sight.launchX = own.x + (sight.direction > 0 ? 21.0 : 11.0) + 5.0;
  sight.targetX = other.x + target.width / 2.0;
  sight.targetY = other.y + target.height / 2.0;
  sight.distance = sight.direction * (sight.targetX - sight.launchX);
  sight.launchY = own.y - kLaunchLift * game.pixelsPerMetre + 5.0;
  sight.drop = sight.targetY - sight.launchY;
  return sight;
}

// Pixels forward per (metre per second) squared that a throw at this angle
// carries back to its own height, as a feel for the game's physics: no skyline,
// only the gravity and the wind the arrow shows.
double CarryPerVelocitySquared(const Game& game, double angleDegrees, double wind) {
  const double a = angleDegrees / 180 * std::numbers::pi;
  const double s = std::sin(a);
  const double metres = 2 * s * std::cos(a) / kGravity + 2 * wind * s * s / (kGravity * kGravity);
  return std::max(metres, 0.02) * game.pixelsPerMetre;
}

// A signed share from -1 to 1, drawn from the game's random source so that a
// match stays its seed.
double Shake(Game& game, double share) {
  if (share <= 0) return 0.0;
  return share * (2 * game.console.Random() - 1);
}

void FirstThrow(Game& game, AimMemory& memory, const Sight& sight) {
  const int skill = game.skill;
  if (skill == 2) {
    // Level 2 starts as level 1 does and only learns afterwards.
    memory.angle = game.console.Random(40) + 40;
    memory.velocity = game.console.Random(55) + 40;
    return;
  }
  // A person judges the wind from the arrow; level 3 does not yet.
  const double wind = skill >= 4 ? game.playfield.wind : 0.0;
  memory.angle = skill == 3 ? 45 + game.console.Random(16) : 55.0;
  if (skill >= 5) {
    // A building right in front that stands above the thrower's hand needs a
    // steeper throw, the steeper the taller it is.
    const std::size_t front = sight.side == 0 ? 3 : 9;
    const double rise = sight.launchY - game.playfield.buildingTop[front];
    if (rise > 0) memory.angle = std::min(65 + rise / 10, kMaxAngle - 5);
  }
  const double carry = CarryPerVelocitySquared(game, memory.angle, wind);
  double squared = sight.distance / carry;
  if (skill >= 5) {
    // The strongest level also allows for the target standing lower or higher
    // than its hand: the speed that brings a windless throw down that far below,
    // scaled by what the wind adds to a throw's carry.
    const double a = memory.angle / 180 * std::numbers::pi;
    const double k = sight.distance / game.pixelsPerMetre * kGravity / std::cos(a);
    const double denominator = 2 * (k * std::sin(a) + kGravity * sight.drop / game.pixelsPerMetre);
    if (denominator > 0) {
      squared = k * k / denominator * CarryPerVelocitySquared(game, memory.angle, 0.0) /
                CarryPerVelocitySquared(game, memory.angle, wind);
    }
  }
  memory.velocity = std::sqrt(squared) * (1 + Shake(game, HandOf(skill).firstShake));
}

// The two best levels remember the fastest short and the slowest long throw at
// this angle, and learn from the last two throws how the carry grows with the
// speed; next is the speed the carry alone suggests.
double RefineFromMemory(AimMemory& memory, double v, double range, double miss, double next) {
  if (miss < 0) memory.shortVelocity = std::max(memory.shortVelocity, v);
  if (miss > 0) {
    memory.longVelocity = memory.longVelocity > 0 ? std::min(memory.longVelocity, v) : v;
  }
  // Two throws at one angle tell how the carry grows with the speed.
  if (memory.previousVelocity > 0 && std::abs(range - memory.previousRange) > 1) {
    const double v0 = memory.previousVelocity * memory.previousVelocity;
    const double slope = (v * v - v0) / (range - memory.previousRange);
    const double squared = v * v - miss * slope;
    if (slope > 0 && squared > 0) next = std::sqrt(squared);
  }
  const double lo = memory.shortVelocity;
  const double hi = memory.longVelocity;
  if (lo > 0 && hi > 0 && (next <= lo || next >= hi)) next = (lo + hi) / 2;
  else if (lo > 0 && next <= lo) next = lo + 2;
  else if (hi > 0 && next >= hi) next = hi - 2;
  memory.previousVelocity = v;
  memory.previousRange = range;
  return next;
}

// The next throw after a miss in the same scene, from where the last one went.
void CorrectThrow(Game& game, AimMemory& memory, const Sight& sight, const FlightEnd& end) {
  const int skill = game.skill;
  const double range = sight.direction * (end.x - memory.launchX);
  const double miss = range - sight.distance;
  const double v = memory.velocity;

  if (skill == 2) {
    // Stronger after a short throw, weaker after a long one, by a rough step.
    const double step = 4 + game.console.Random(7);
    memory.velocity = v + (miss < 0 ? step : -step);
    return;
  }

  // A short throw stopped by a building in between: one that struck a wall well
  // above the target, one that carried only a small part of the way, or a faster
  // one that carried no farther than a slower one at the same angle. A person
  // throws higher then, as hard again as the steeper angle needs.
  const bool stopped = !end.leftScreen && miss < -20 &&
                       (end.y < sight.targetY - 20 || range < 0.25 * sight.distance ||
                        (memory.previousVelocity > 0 && memory.previousVelocity < v &&
                         range < memory.previousRange + 10));
  if (stopped && memory.angle < kMaxAngle) {
    // A wall just in front asks for much steeper than one far off.
    const double steeper =
        std::min(memory.angle + (range < 0.1 * sight.distance ? 20 : 10), kMaxAngle);
    const double wind = game.playfield.wind;
    memory.velocity = v * 1.05 *
                      std::sqrt(CarryPerVelocitySquared(game, memory.angle, wind) /
                                CarryPerVelocitySquared(game, steeper, wind));
    memory.angle = steeper;
    memory.previousVelocity = memory.shortVelocity = memory.longVelocity = 0.0;
    return;
  }

  // Throws carry about as the square of their speed.
  double next =
      v * std::sqrt(sight.distance / std::clamp(range, 0.5 * sight.distance, 2 * sight.distance));
  if (skill >= 4) next = RefineFromMemory(memory, v, range, miss, next);
  next *= 1 + Shake(game, HandOf(skill).nextShake);
  // A whole number as typed; a repeat of a missed throw is no use.
  if (std::round(next) == std::round(v)) next = v + (miss < 0 ? 1 : -1);
  memory.velocity = next;
}

}  // namespace

void PlanComputerShot(Game& game, uint16_t promptX) {
  const Sight sight = LookAt(game, promptX);
  AimMemory& memory = game.aimMemory[static_cast<std::size_t>(sight.side)];
  const FlightEnd& end = game.flightEnds[static_cast<std::size_t>(sight.side)];
  const bool thrownBefore = memory.shots > 0 && end.flown;

  if (memory.scene != game.scenesBuilt || !thrownBefore) {
    memory = AimMemory{};
    memory.scene = game.scenesBuilt;
    FirstThrow(game, memory, sight);
  } else {
    CorrectThrow(game, memory, sight, end);
  }
  memory.angle = std::round(memory.angle);
  memory.velocity = std::round(std::clamp(memory.velocity, kMinVelocity, kMaxVelocity));
  memory.launchX = sight.launchX;
  ++memory.shots;
}
