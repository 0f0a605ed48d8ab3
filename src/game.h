// The game's shared records, one instance each for a whole run, held together
// with the machine the game runs on. Every game procedure takes the Game first.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "machine/machine.h"
#include "machine/palette.h"

struct ScreenPos {
  uint16_t x = 0;
  uint16_t y = 0;
};

struct MatchState {
  uint16_t ibmScore = 0;
  uint16_t macScore = 0;
  uint16_t pointsToPlay = 0;
  uint8_t playMode = 0;  // the title menu key exactly as typed
  bool newSceneNeeded = true;
};

struct SpriteSet {
  std::array<Image, 4> diskFrames;
  Image ibmSprite;
  Image macSprite;
  Image buildingTile;
};

struct Playfield {
  std::array<uint16_t, 12> buildingLeft{};
  std::array<uint16_t, 12> buildingTop{};
  ScreenPos ibmPos;
  ScreenPos macPos;
  double wind = 0.0;
};

struct ShotParams {
  double angle = 0.0;     // degrees while a shot is entered, radians afterwards
  double velocity = 0.0;  // metres per second
};

// Where a side's last flight ended, as the thrower saw it: the diskette's centre
// where it struck something or where it left the screen.
struct FlightEnd {
  bool flown = false;
  bool leftScreen = false;
  int x = 0;
  int y = 0;
};

// What a computer-aimed side above the first level remembers of its own throws
// in the current scene.
struct AimMemory {
  uint32_t scene = 0;             // the scene the last shot was thrown in
  int shots = 0;                  // thrown in that scene
  double angle = 0.0;             // the last shot, degrees
  double velocity = 0.0;          // the last shot, metres per second
  double launchX = 0.0;           // where it left the hand, screen pixels
  double previousVelocity = 0.0;  // the shot before it at the same angle, 0 when none
  double previousRange = 0.0;     // how far forward that one carried, pixels
  double shortVelocity = 0.0;  // the fastest throw at this angle known to fall short, 0 when none
  double longVelocity = 0.0;  // the slowest throw at this angle known to carry too far, 0 when none
};

// Whose keys the game reads: the IBM's player, who also has the title menu, the
// instructions and the points prompt; the Mac's; or, once the match is over,
// each player their own. On one keyboard they are all the same; a match over a
// network routes the keys by it.
enum class KeysFrom : uint8_t { IbmPlayer, MacPlayer, EachPlayer };

struct Game {
  explicit Game(Machine& machine) : graph(machine.graph), console(machine.console) {}

  // The machine, reached only through these two.
  Graph& graph;
  Console& console;

  MatchState match;
  SpriteSet sprites;
  Playfield playfield;
  ShotParams shot;
  bool inFlight = false;

  int16_t maxColor = 0;
  double pixelsPerMetre = 0.0;

  // What each field held at the end of the previous shot's entry, the angle in
  // degrees, so that a field left empty repeats it (0 before the first shot).
  double lastAngleDegrees = 0.0;
  double lastVelocity = 0.0;

  // Where the match stands for whoever feeds it keys from elsewhere: whose keys
  // it reads, and how many flights have ended (the two sides of a networked
  // match compare their screens after each).
  KeysFrom keysFrom = KeysFrom::IbmPlayer;
  uint32_t shotsFlown = 0;

  // How well the computer aims: 1 throws at random within fixed ranges, 2 to 5
  // learn from where their own shots went.
  int skill = 1;
  uint32_t scenesBuilt = 0;
  std::array<FlightEnd, 2> flightEnds{};  // the IBM's, the Mac's
  std::array<AimMemory, 2> aimMemory{};
};

// The game's colour roles, counted down from the top of the palette that
// StartGraphics reads into maxColor: white for the texts, the sprites and the
// score box; the diskette's own colour, which its trace shares and no building
// may take; and the outline colour of the buildings and their windows.
inline int WhiteColor(const Game& game) { return game.maxColor; }
inline int DiskColor(const Game& game) { return game.maxColor - 1; }
inline int OutlineColor(const Game& game) { return game.maxColor - 2; }

// Ends the program with exit code 1, graphics closed, when key is Esc.
void QuitOnEscape(Game& game, uint8_t key);

// Waits until a key is typed, leaving it in the type-ahead for whatever reads next.
void WaitForAnyKey(Game& game);

// Says in words what the screen shows, for a player who cannot see it: every
// host hears the same sentences, and nothing in the run depends on them.
inline void Say(Game& game, std::string_view text, Urgency urgency = Urgency::Polite) {
  game.console.Say(text, urgency);
}

// A key as a listener hears it: the character itself, or a name for a blank or
// a code with no character.
std::string KeyName(uint8_t key);

// A value as the game says it: whole numbers without a point, others to a tenth.
std::string SpokenNumber(double value);
