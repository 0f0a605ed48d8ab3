// The pictures drawn once per run: the diskette frames, the two computers and the
// building tile, pixel for pixel, and what drawing them leaves on the screen.
#include <gtest/gtest.h>

#include "playfield/playfield.h"
#include "support/golden.h"
#include "support/test_rig.h"

namespace {

constexpr int kDiskColor = 14;

struct Rect {
  int x1, y1, x2, y2;
  bool Contains(int x, int y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
};

// Where the three pictures stay after BuildSpriteSet.
constexpr Rect kDiskOnScreen{319, 239, 329, 249};
constexpr Rect kIbmOnScreen{153, 239, 185, 276};
constexpr Rect kMacOnScreen{478, 239, 502, 276};

int At(const Image& image, int x, int y) {
  return image.pixels[static_cast<std::size_t>(y * image.width + x)];
}

class SpriteSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rig.OpenGraphics();
    heapBefore = rig.machine.console.HeapLeft();
    BuildSpriteSet(rig.game);
  }

  // Counts the pixels of the given colour on a horizontal run of the screen.
  int CountOnRow(int y, int x1, int x2, int color) const {
    int n = 0;
    for (int x = x1; x <= x2; ++x) n += rig.Pixel(x, y) == color ? 1 : 0;
    return n;
  }

  TestRig rig;
  std::size_t heapBefore = 0;
  const SpriteSet& sprites = rig.game.sprites;
};

TEST_F(SpriteSetTest, ImagesHaveTheirCapturedSizesAndComeFromTheHeap) {
  for (const Image& frame : sprites.diskFrames) {
    EXPECT_EQ(frame.width, 11);
    EXPECT_EQ(frame.height, 11);
  }
  EXPECT_EQ(sprites.ibmSprite.width, 43);
  EXPECT_EQ(sprites.ibmSprite.height, 39);
  EXPECT_EQ(sprites.macSprite.width, 25);
  EXPECT_EQ(sprites.macSprite.height, 38);

  const Graph& graph = rig.machine.graph;
  const std::size_t expected = 4 * graph.ImageSize(0, 0, 10, 10) + graph.ImageSize(0, 0, 42, 38) +
                               graph.ImageSize(0, 0, 24, 37);
  EXPECT_EQ(heapBefore - rig.machine.console.HeapLeft(), expected);
}

TEST_F(SpriteSetTest, ScreenHoldsOnlyTheLastFrameAndBothComputers) {
  int stray = 0;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const int c = rig.Pixel(x, y);
      if (kDiskOnScreen.Contains(x, y)) {
        EXPECT_EQ(c, At(sprites.diskFrames[3], x - kDiskOnScreen.x1, y - kDiskOnScreen.y1));
      } else if (kIbmOnScreen.Contains(x, y) || kMacOnScreen.Contains(x, y)) {
        EXPECT_TRUE(c == 0 || c == kWhite) << "at " << x << "," << y;
      } else if (c != 0) {
        ++stray;
      }
    }
  }
  EXPECT_EQ(stray, 0) << "pixels left outside the three pictures (the erased frames included)";

  // The drawings reach exactly the edges of their rectangles.
  EXPECT_EQ(rig.Pixel(153, 276), kWhite);  // IBM wide box, bottom left
  EXPECT_EQ(rig.Pixel(185, 264), kWhite);  // IBM wide box, right edge
  EXPECT_EQ(rig.Pixel(159, 239), kWhite);  // IBM outer square, top left
  EXPECT_EQ(rig.Pixel(478, 239), kWhite);  // Mac case, top left
  EXPECT_EQ(rig.Pixel(502, 276), kWhite);  // Mac case, bottom right
  EXPECT_EQ(rig.Pixel(319, 239), kDiskColor);
  EXPECT_EQ(rig.Pixel(329, 249), kDiskColor);
}

TEST_F(SpriteSetTest, ComputersOnScreenMatchTheirImages) {
  for (int y = 0; y < 39; ++y) {
    for (int x = 0; x < 43; ++x) {
      ASSERT_EQ(At(sprites.ibmSprite, x, y), rig.Pixel(143 + x, 239 + y)) << x << "," << y;
    }
  }
  for (int y = 0; y < 38; ++y) {
    for (int x = 0; x < 25; ++x) {
      ASSERT_EQ(At(sprites.macSprite, x, y), rig.Pixel(478 + x, 239 + y)) << x << "," << y;
    }
  }
}

TEST_F(SpriteSetTest, FramesShowStrokeAndDotTurningClockwise) {
  struct FrameCase {
    int strokeX1, strokeY1, strokeX2, strokeY2;
    int dotX, dotY;
  };
  const FrameCase cases[4] = {
      {5, 1, 5, 3, 2, 5},  // [0] stroke on top, dot left
      {7, 5, 9, 5, 5, 2},  // [1] stroke right, dot on top
      {5, 7, 5, 9, 8, 5},  // [2] stroke below, dot right
      {1, 5, 3, 5, 5, 8},  // [3] stroke left, dot below
  };
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    const Image& f = sprites.diskFrames[static_cast<std::size_t>(k)];
    const FrameCase& c = cases[k];
    for (int y = c.strokeY1; y <= c.strokeY2; ++y) {
      for (int x = c.strokeX1; x <= c.strokeX2; ++x) EXPECT_EQ(At(f, x, y), kDiskColor);
    }
    EXPECT_EQ(At(f, c.dotX, c.dotY), kDiskColor);
    // The diskette's centre pixel stays clear: the hit test reads what lies under it.
    EXPECT_EQ(At(f, 5, 5), 0);
    for (int i = 0; i <= 10; ++i) {
      EXPECT_EQ(At(f, i, 0), kDiskColor);
      EXPECT_EQ(At(f, i, 10), kDiskColor);
      EXPECT_EQ(At(f, 0, i), kDiskColor);
      EXPECT_EQ(At(f, 10, i), kDiskColor);
    }
    for (uint8_t p : f.pixels) EXPECT_TRUE(p == 0 || p == kDiskColor);
  }
  // Each frame is the one before it turned a quarter turn clockwise about (5, 5):
  // on a y-down screen, (x, y) goes to (10 - y, x).
  for (int k = 0; k < 4; ++k) {
    const Image& from = sprites.diskFrames[static_cast<std::size_t>(k)];
    const Image& to = sprites.diskFrames[static_cast<std::size_t>((k + 1) % 4)];
    for (int y = 0; y <= 10; ++y) {
      for (int x = 0; x <= 10; ++x) {
        ASSERT_EQ(At(from, x, y), At(to, 10 - y, x)) << "frame " << k << " at " << x << "," << y;
      }
    }
  }
}

TEST_F(SpriteSetTest, IbmImageKeepsItsBlankColumnsAndRow) {
  const Image& ibm = sprites.ibmSprite;
  for (int y = 0; y < 39; ++y) {
    for (int x = 0; x < 10; ++x) ASSERT_EQ(At(ibm, x, y), 0) << x << "," << y;
  }
  for (int x = 0; x < 43; ++x) EXPECT_EQ(At(ibm, x, 38), 0) << x;
  EXPECT_EQ(At(ibm, 10, 25), kWhite);  // the wide box's left edge is column 10
  EXPECT_EQ(At(ibm, 42, 37), kWhite);  // and its bottom right corner the last drawn pixel

  // Put with COPY_PUT over a white screen, the blank parts paint black.
  Graph& graph = rig.machine.graph;
  graph.SetFillStyle(SolidFill, kWhite);
  graph.Bar(0, 0, graph.GetMaxX(), graph.GetMaxY());
  graph.PutImage(300, 100, ibm, PutMode::CopyPut);
  for (int y = 100; y <= 138; ++y) {
    for (int x = 300; x <= 309; ++x) ASSERT_EQ(rig.Pixel(x, y), 0) << x << "," << y;
  }
  for (int x = 300; x <= 342; ++x) EXPECT_EQ(rig.Pixel(x, 138), 0) << x;
  EXPECT_EQ(rig.Pixel(299, 120), kWhite);
  EXPECT_EQ(rig.Pixel(343, 120), kWhite);
  EXPECT_EQ(rig.Pixel(320, 139), kWhite);
}

TEST_F(SpriteSetTest, MacHasDashedLinesAndLeavesTheDashedStyle) {
  const Image& mac = sprites.macSprite;
  for (int row : {22, 24}) {
    int lit = 0;
    for (int x = 5; x <= 19; ++x) lit += At(mac, x, row) == kWhite ? 1 : 0;
    EXPECT_GT(lit, 0) << "row " << row;
    EXPECT_LT(lit, 15) << "row " << row << " is not dashed";
  }
  EXPECT_EQ(At(mac, 0, 0), kWhite);
  EXPECT_EQ(At(mac, 24, 37), kWhite);

  // The colour stays white and lines stay dashed.
  Graph& graph = rig.machine.graph;
  EXPECT_EQ(graph.GetColor(), kWhite);
  graph.Line(0, 400, 99, 400);
  const int lit = CountOnRow(400, 0, 99, kWhite);
  EXPECT_GT(lit, 0);
  EXPECT_LT(lit, 100);
}

TEST_F(SpriteSetTest, ScreenAfterBuildingMatchesGolden) {
  EXPECT_TRUE(MatchesGolden("sprite_set", rig.machine.graph.Pixels(), kScreenWidth, kScreenHeight));
}

class BuildingTileTest : public SpriteSetTest {
 protected:
  void SetUp() override {
    SpriteSetTest::SetUp();
    // A different text style beforehand shows that the tile sets the match's own.
    rig.machine.graph.SetTextStyle(TriplexFont, HorizDir, 3);
    heapBeforeTile = rig.machine.console.HeapLeft();
    CaptureBuildingTile(rig.game);
  }
  std::size_t heapBeforeTile = 0;
  const Image& tile = rig.game.sprites.buildingTile;
};

TEST_F(BuildingTileTest, IsOneColumnWiderThanItsOutlineAndAsTallAsTheScreen) {
  EXPECT_EQ(tile.width, 52);
  EXPECT_EQ(tile.height, 480);
  EXPECT_EQ(heapBeforeTile - rig.machine.console.HeapLeft(),
            rig.machine.graph.ImageSize(0, 0, 51, 479));
  for (uint8_t p : tile.pixels) ASSERT_TRUE(p == 0 || p == kLightMagenta);
  // The thick outline: both side edges down the whole height, and the roof.
  for (int y = 0; y < 480; ++y) {
    ASSERT_EQ(At(tile, 0, y), kLightMagenta) << y;
    ASSERT_EQ(At(tile, 50, y), kLightMagenta) << y;
  }
  for (int x = 0; x <= 50; ++x) {
    EXPECT_EQ(At(tile, x, 0), kLightMagenta);
    EXPECT_EQ(At(tile, x, 1), kLightMagenta);
  }
  EXPECT_EQ(At(tile, 5, 5), 0);  // the wall where the flood fill starts
}

TEST_F(BuildingTileTest, WindowsAreBlackInsideAndClippedAtTheBottom) {
  // Rows 0 to 8 are whole windows with black interiors.
  for (int r = 0; r <= 8; ++r) {
    for (int left : {8, 30}) {
      EXPECT_EQ(At(tile, left, 50 * r + 24), kLightMagenta);
      EXPECT_EQ(At(tile, left + 12, 50 * r + 24), kLightMagenta);
      EXPECT_EQ(At(tile, left + 6, 50 * r + 8), kLightMagenta);
      EXPECT_EQ(At(tile, left + 6, 50 * r + 40), kLightMagenta);
      EXPECT_EQ(At(tile, left + 6, 50 * r + 24), 0);
    }
  }
  // Row 9's bottom edge (y 490) falls below the screen: its sides run down into
  // the outline's bottom edge and the interior stays open and black.
  for (int left : {8, 30}) {
    EXPECT_EQ(At(tile, left + 6, 458), kLightMagenta);
    for (int y = 462; y <= 476; ++y) {
      EXPECT_EQ(At(tile, left, y), kLightMagenta) << y;
      EXPECT_EQ(At(tile, left + 6, y), 0) << y;
    }
  }
  // The outline's bottom edge, y 479, is on the screen.
  EXPECT_EQ(At(tile, 25, 479), kLightMagenta);
}

TEST_F(BuildingTileTest, LeavesAClearScreenAndTheMatchSettings) {
  Graph& graph = rig.machine.graph;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) ASSERT_EQ(rig.Pixel(x, y), 0) << x << "," << y;
  }
  EXPECT_EQ(graph.GetColor(), kLightMagenta);
  EXPECT_EQ(graph.TextHeight("S"), 8);
  EXPECT_EQ(graph.TextWidth("Score"), 40);
  // Solid, one pixel thick.
  graph.Line(10, 100, 109, 100);
  EXPECT_EQ(CountOnRow(100, 10, 109, kLightMagenta), 100);
  EXPECT_EQ(CountOnRow(99, 10, 109, kLightMagenta), 0);
  EXPECT_EQ(CountOnRow(101, 10, 109, kLightMagenta), 0);
}

}  // namespace
