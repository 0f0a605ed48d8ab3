// Draws the four diskette frames and the two computers with line primitives and
// captures each into its picture buffer. The IBM, the Mac and the last diskette
// frame stay on the screen for the title screen to draw over.
#include <array>

#include "playfield/playfield.h"

namespace {

struct DiskFrameRecipe {
  int strokeX1, strokeY1, strokeX2, strokeY2;  // the stroke between hub and edge
  int dotX, dotY;                              // the single dot
  int storedAs;                                // index in diskFrames
};

// Frames in the order they are drawn, not the order they are shown: the table
// reorders them so that showing diskFrames[0..3] turns the diskette clockwise.
constexpr std::array<DiskFrameRecipe, 4> kDiskFrameRecipes = {{
    {5, 1, 5, 3, 2, 5, 0},  // stroke above the hub, dot left
    {5, 7, 5, 9, 8, 5, 2},  // stroke below the hub, dot right
    {9, 5, 7, 5, 5, 2, 1},  // stroke right of the hub, dot top
    {1, 5, 3, 5, 5, 8, 3},  // stroke left of the hub, dot bottom
}};

// Takes the buffer from the heap, then copies the rectangle into it.
void CaptureImage(Game& game, int x1, int y1, int x2, int y2, Image& image) {
  game.console.GetMem(game.graph.ImageSize(x1, y1, x2, y2));
  game.graph.GetImage(x1, y1, x2, y2, image);
}

void BuildDiskFrames(Game& game) {
  Graph& graph = game.graph;
  const int dx = graph.GetMaxX() / 2;
  const int dy = graph.GetMaxY() / 2;
  const int diskColor = DiskColor(game);
  graph.SetColor(diskColor);
  for (std::size_t n = 0; n < kDiskFrameRecipes.size(); ++n) {
    const DiskFrameRecipe& f = kDiskFrameRecipes[n];
    graph.Rectangle(dx, dy, dx + 10, dy + 10);
    graph.Circle(dx + 5, dy + 5, 1);
    graph.Line(dx + f.strokeX1, dy + f.strokeY1, dx + f.strokeX2, dy + f.strokeY2);
    graph.PutPixel(dx + f.dotX, dy + f.dotY, diskColor);
    Image& frame = game.sprites.diskFrames[static_cast<std::size_t>(f.storedAs)];
    CaptureImage(game, dx, dy, dx + 10, dy + 10, frame);
    // The last frame drawn stays on the screen; the others are XORed away so the
    // square is black again before the next one.
    if (n + 1 < kDiskFrameRecipes.size()) graph.PutImage(dx, dy, frame, PutMode::XORPut);
  }
}

void BuildIbmSprite(Game& game) {
  Graph& graph = game.graph;
  const int ix = graph.GetMaxX() / 4;
  const int iy = graph.GetMaxY() / 2;
  graph.SetColor(WhiteColor(game));
  graph.Rectangle(ix + 0, iy + 0, ix + 20, iy + 20);
  graph.Rectangle(ix + 2, iy + 2, ix + 18, iy + 18);
  graph.Rectangle(ix + 2, iy + 20, ix + 18, iy + 22);
  graph.Rectangle(ix + 6, iy + 22, ix + 14, iy + 25);
  graph.Rectangle(ix - 6, iy + 25, ix + 26, iy + 37);
  graph.Line(ix - 4, iy + 31, ix + 2, iy + 31);
  graph.Rectangle(ix + 10, iy + 27, ix + 24, iy + 35);
  // By design the capture starts ten columns left of the drawing and ends one row
  // below it; the hit box is measured from this rectangle's corner.
  CaptureImage(game, ix - 16, iy, ix + 26, iy + 38, game.sprites.ibmSprite);
}

void BuildMacSprite(Game& game) {
  Graph& graph = game.graph;
  const int mx = graph.GetMaxX() / 2 + graph.GetMaxX() / 4;
  const int my = graph.GetMaxY() / 2;
  graph.Rectangle(mx + 0, my + 0, mx + 24, my + 37);
  graph.Rectangle(mx + 4, my + 4, mx + 20, my + 20);
  graph.Rectangle(mx + 12, my + 33, mx + 20, my + 34);
  graph.Rectangle(mx + 3, my + 32, mx + 4, my + 34);
  // The dashed style stays in force when the sprite set is done.
  graph.SetLineStyle(DashedLn, 0, NormWidth);
  graph.Line(mx + 5, my + 22, mx + 19, my + 22);
  graph.Line(mx + 5, my + 24, mx + 19, my + 24);
  CaptureImage(game, mx, my, mx + 24, my + 37, game.sprites.macSprite);
}

}  // namespace

void BuildSpriteSet(Game& game) {
  BuildDiskFrames(game);
  BuildIbmSprite(game);
  BuildMacSprite(game);
}
