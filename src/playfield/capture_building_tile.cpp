// Draws one building column with its windows in thick lines and captures it as
// the tile every scene's buildings are stamped from, then clears the screen.
#include "playfield/playfield.h"

void CaptureBuildingTile(Game& game) {
  Graph& graph = game.graph;
  graph.SetTextStyle(DefaultFont, HorizDir, 1);
  graph.ClearDevice();
  graph.SetLineStyle(SolidLn, 0, ThickWidth);
  graph.SetColor(OutlineColor(game));
  graph.Rectangle(0, 0, 50, graph.GetMaxY());
  // Eleven rows of windows: the lowest ones fall partly or wholly below the
  // screen and are clipped, which is what the tile keeps.
  for (int r = 0; r <= 10; ++r) {
    graph.Rectangle(8, 50 * r + 8, 20, 50 * r + 40);
    graph.Rectangle(30, 50 * r + 8, 42, 50 * r + 40);
  }
  // By design the capture is one column wider than the outline (x 0 to 51).
  game.console.GetMem(graph.ImageSize(0, 0, 51, graph.GetMaxY()));
  graph.GetImage(0, 0, 51, graph.GetMaxY(), game.sprites.buildingTile);
  graph.ClearDevice();
  graph.SetLineStyle(SolidLn, 0, NormWidth);
}
