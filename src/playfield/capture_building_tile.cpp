// Draws one building column with its windows in thick lines and captures it as
// the tile every scene's buildings are stamped from, then clears the screen.
#include "playfield/playfield.h"

void CaptureBuildingTile(Game& game) {
  Graph& gr = game.gr;
  gr.SetTextStyle(DefaultFont, HorizDir, 1);
  gr.ClearDevice();
  gr.SetLineStyle(SolidLn, 0, ThickWidth);
  gr.SetColor(gr.GetMaxColor() - 2);
  gr.Rectangle(0, 0, 50, gr.GetMaxY());
  // Eleven rows of windows: the lowest ones fall partly or wholly below the
  // screen and are clipped, which is what the tile keeps.
  for (int r = 0; r <= 10; ++r) {
    gr.Rectangle(8, 50 * r + 8, 20, 50 * r + 40);
    gr.Rectangle(30, 50 * r + 8, 42, 50 * r + 40);
  }
  // By design the capture is one column wider than the outline (x 0 to 51).
  game.machine.GetMem(gr.ImageSize(0, 0, 51, gr.GetMaxY()));
  gr.GetImage(0, 0, 51, gr.GetMaxY(), game.sprites.buildingTile);
  gr.ClearDevice();
  gr.SetLineStyle(SolidLn, 0, NormWidth);
}
