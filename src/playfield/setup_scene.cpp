// Builds one scene: the wind, twelve buildings of random height and colour, the
// two computers on their roofs, and the score box with the wind arrow.
#include <algorithm>
#include <cmath>
#include <string>

#include "machine/concat.h"
#include "playfield/playfield.h"

namespace {

constexpr int kBuildingCount = 12;
constexpr int kBuildingSpacing = 50;
constexpr int kSpriteLift = 38;  // rows from a sprite's top-left pixel down to its roof
constexpr uint8_t kArrowRight = 26;
constexpr uint8_t kArrowLeft = 27;

// Draws the wind and returns the arrow character that goes with it.
uint8_t ChooseWind(Game& game) {
  Console& console = game.console;
  console.Randomize();
  const double magnitude = console.Random();
  const uint16_t sign = console.Random(2);
  // The arrow follows the sign draw, not the value: a calm of exactly 0 still gets one.
  if (sign == 1) {
    game.playfield.wind = magnitude;
    return kArrowRight;
  }
  game.playfield.wind = -magnitude;
  return kArrowLeft;
}

void DrawSkyline(Game& game) {
  Graph& graph = game.graph;
  Console& console = game.console;
  Playfield& pf = game.playfield;
  const int maxY = graph.GetMaxY();
  for (int i = 0; i < kBuildingCount; ++i) {
    const int x = kBuildingSpacing * i;
    // Height before colour, for every building: the order of the draws is fixed.
    const int top = maxY - console.Random(static_cast<uint16_t>(maxY / 2 - 30)) - 30;
    const int c = console.Random(static_cast<uint16_t>(graph.GetMaxColor()));
    graph.PutImage(x, top, game.sprites.buildingTile, PutMode::CopyPut);
    pf.buildingLeft[static_cast<std::size_t>(i)] = static_cast<uint16_t>(x);
    pf.buildingTop[static_cast<std::size_t>(i)] = static_cast<uint16_t>(top);
    // The diskette's colour is its own. A building that draws it keeps the fill
    // of the last building that did not, or whatever fill the scene began with.
    if (c != DiskColor(game)) {
      graph.SetFillPattern(kSolidFillPattern, c);
      graph.SetColor(c);
    }
    graph.FloodFill(x + 5, top + 5, OutlineColor(game));
  }
}

void PlaceComputers(Game& game) {
  Graph& graph = game.graph;
  Playfield& pf = game.playfield;
  const ScreenPos ibm{static_cast<uint16_t>(pf.buildingLeft[2] + 1),
                      static_cast<uint16_t>(pf.buildingTop[2] - kSpriteLift)};
  graph.PutImage(ibm.x, ibm.y, game.sprites.ibmSprite, PutMode::CopyPut);
  pf.ibmPos = ibm;

  const uint16_t m = game.console.Random(11);
  const ScreenPos mac{static_cast<uint16_t>(pf.buildingLeft[10] + 13 + m),
                      static_cast<uint16_t>(pf.buildingTop[10] - kSpriteLift)};
  graph.PutImage(mac.x, mac.y, game.sprites.macSprite, PutMode::CopyPut);
  pf.macPos = mac;
}

void DrawScoreBox(Game& game, uint8_t arrow) {
  Graph& graph = game.graph;
  graph.SetColor(WhiteColor(game));
  graph.SetFillPattern(kSolidFillPattern, 0);
  graph.MoveTo(graph.GetMaxX() / 2 - 60, graph.GetMaxY() - 18 - graph.TextHeight("S"));
  graph.Bar(250, 460 - graph.TextHeight("S"), 390, 477);
  graph.OutText(std::to_string(game.match.ibmScore));
  graph.OutText(" <- Score -> ");
  graph.OutText(std::to_string(game.match.macScore));
  graph.MoveTo(318, 467);
  graph.OutText(std::string(1, static_cast<char>(arrow)));
}

// Heights and distances as a listener hears them: whole metres, the screen's
// pixels turned back into the world's unit.
std::string Metres(const Game& game, int pixels) {
  const long metres = std::lround(std::fabs(pixels / game.pixelsPerMetre));
  return std::to_string(metres) + (metres == 1 ? " metre" : " metres");
}

std::string Higher(const Game& game, int pixelsUp, const std::string& than) {
  const long metres = std::lround(std::fabs(pixelsUp / game.pixelsPerMetre));
  if (metres == 0) return "as high as " + than;
  return Metres(game, pixelsUp) + (pixelsUp > 0 ? " higher than " : " lower than ") + than;
}

// The scene in words: where the Mac stands from the IBM, what stands between
// them, the score box and the wind arrow, whose strength the picture leaves
// to the flight but a listener is told in a word.
void SayScene(Game& game, uint8_t arrow) {
  const Playfield& pf = game.playfield;
  // Both computers stand on their roofs, so their sprites' tops differ as the roofs do.
  const int ibmRoof = pf.ibmPos.y + kSpriteLift;
  const int macRoof = pf.macPos.y + kSpriteLift;
  int tallest = pf.buildingTop[3];
  for (int i = 4; i <= 9; ++i)
    tallest = std::min<int>(tallest, pf.buildingTop[static_cast<std::size_t>(i)]);
  Say(game,
      Concat("New scene: the Mac stands ", Metres(game, pf.macPos.x - pf.ibmPos.x),
             " to the right of the IBM and ", Higher(game, ibmRoof - macRoof, "the IBM"), "."));
  Say(game, Concat("The tallest building between them is ",
                   Higher(game, ibmRoof - tallest, "the IBM's roof"), "."));
  Say(game, Concat("Score: IBM ", std::to_string(game.match.ibmScore), ", Mac ",
                   std::to_string(game.match.macScore), "."));
  const double strength = std::fabs(pf.wind);
  const char* word = strength < 0.25   ? "light"
                     : strength < 0.5  ? "moderate"
                     : strength < 0.75 ? "strong"
                                       : "very strong";
  // The arrow's way, as the screen shows it: a calm of exactly 0 still has one.
  Say(game, Concat("Wind to the ", arrow == kArrowRight ? "right" : "left", ", ", word, "."));
}

}  // namespace

void SetupScene(Game& game) {
  const uint8_t arrow = ChooseWind(game);
  game.graph.ClearDevice();
  DrawSkyline(game);
  PlaceComputers(game);
  DrawScoreBox(game, arrow);
  SayScene(game, arrow);
  ++game.scenesBuilt;
}
