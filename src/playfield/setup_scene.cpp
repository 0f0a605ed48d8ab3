// Builds one scene: the wind, twelve buildings of random height and colour, the
// two computers on their roofs, and the score box with the wind arrow.
#include <string>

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

}  // namespace

void SetupScene(Game& game) {
  const uint8_t arrow = ChooseWind(game);
  game.graph.ClearDevice();
  DrawSkyline(game);
  PlaceComputers(game);
  DrawScoreBox(game, arrow);
  ++game.scenesBuilt;
}
