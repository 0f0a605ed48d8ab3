// Where a flight ended, in words: a computer hit with the new score, a building
// hit or a diskette leaving the screen, measured from the side that was aimed at
// so that a player who cannot see the screen can correct the next throw.
#include <cmath>
#include <cstdlib>
#include <string>

#include "flight/flight.h"
#include "machine/concat.h"

namespace {

// The middle of each computer's drawing, from its sprite's left column: the
// IBM's drawing starts ten columns into its sprite, the Mac's fills its own.
constexpr int kIbmMiddle = 26;
constexpr int kMacMiddle = 12;

std::string Score(const Game& game) {
  return Concat("IBM ", std::to_string(game.match.ibmScore), ", Mac ",
                std::to_string(game.match.macScore));
}

std::string Metres(long metres) {
  return std::to_string(metres) + (metres == 1 ? " metre" : " metres");
}

// Where x lies along the throw: behind the thrower, or short of or past the
// side aimed at, in whole metres.
std::string FromTarget(const Game& game, int x, int16_t direction) {
  const bool ibmThrew = direction > 0;
  const int ibmX = game.playfield.ibmPos.x + kIbmMiddle;
  const int macX = game.playfield.macPos.x + kMacMiddle;
  const double sign = ibmThrew ? 1.0 : -1.0;
  const double behind = (x - (ibmThrew ? ibmX : macX)) * sign / game.pixelsPerMetre;
  if (std::lround(behind) < 0) {
    return Metres(std::lround(-behind)) + (ibmThrew ? " behind the IBM" : " behind the Mac");
  }
  const std::string target = ibmThrew ? "the Mac" : "the IBM";
  const double along = (x - (ibmThrew ? macX : ibmX)) * sign / game.pixelsPerMetre;
  const long metres = std::lround(std::fabs(along));
  if (metres == 0) return "right below " + target;
  return Metres(metres) + (along < 0 ? " short of " : " past ") + target;
}

}  // namespace

void SayFlightEnd(Game& game, int16_t direction, HitKind impact, FlightExit flightExit, int x) {
  const bool ibmThrew = direction > 0;
  switch (impact) {
    case HitKind::HitIbm:
    case HitKind::HitMac: {
      const bool ibmHit = impact == HitKind::HitIbm;
      const std::string own = ibmHit == ibmThrew ? " by its own diskette" : "";
      Say(game, Concat(ibmHit ? "The IBM" : "The Mac", " is hit", own, "! ", Score(game), "."),
          Urgency::Assertive);
      return;
    }
    case HitKind::HitBuilding:
      Say(game, Concat("The diskette hits a building ", FromTarget(game, x, direction), "."));
      return;
    case HitKind::HitNone: break;
  }
  switch (flightExit) {
    case FlightExit::Bottom:
      Say(game, Concat("The diskette falls off the bottom of the screen ",
                       FromTarget(game, x, direction), "."));
      return;
    case FlightExit::Left:
    case FlightExit::Right: {
      const bool forward = (flightExit == FlightExit::Right) == ibmThrew;
      const std::string edge = flightExit == FlightExit::Right ? "right" : "left";
      Say(game, Concat("The diskette flies off the ", edge, " edge of the screen, ",
                       forward ? (ibmThrew ? "past the Mac." : "past the IBM.")
                               : (ibmThrew ? "behind the IBM." : "behind the Mac.")));
      return;
    }
    case FlightExit::Impact: return;
  }
}
