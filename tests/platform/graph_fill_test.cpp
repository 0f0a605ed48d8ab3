// FloodFill: exactly the 4-connected region around the seed up to the border colour
// changes, whatever the fill paints with, up to a region as large as the screen.
#include <gtest/gtest.h>

#include "graph_picture.h"
#include "platform/graph.h"

namespace {

// A building-like patch: an outline and a window in colour 13, a stray pixel of
// another colour in the wall, and a gap at the bottom right where the wall goes on.
constexpr const char* kPatch =
    "DDDDDDDDDD\n"
    "D........D\n"
    "D.DDDD.2.D\n"
    "D.D..D...D\n"
    "D.DDDD...D\n"
    "D........D\n"
    "DDDDDDDD.D\n"
    ".......D.D\n"
    ".......DDD\n";

}  // namespace

TEST_F(OpenSurface, FloodFillChangesExactlyTheRegionAroundTheSeed) {
  Paint(g, 0, 0, kPatch);
  g.SetFillPattern(kSolidFillPattern, 4);
  g.FloodFill(1, 1, 13);
  EXPECT_EQ(Picture(g, 0, 0, 11, 10),
            "DDDDDDDDDD.\n"
            "D44444444D.\n"
            "D4DDDD444D.\n"
            "D4D..D444D.\n"
            "D4DDDD444D.\n"
            "D44444444D.\n"
            "DDDDDDDD4D.\n"
            ".......D4D.\n"
            ".......DDD.\n"
            "...........\n");
  EXPECT_EQ(CountNonZero(g), 30 + 44) << "nothing outside the region changed";
}

TEST_F(OpenSurface, FloodFillStopsAtDiagonalGapsBetweenBorderPixels) {
  Paint(g, 0, 0,
        "...D\n"
        "..D.\n"
        ".D..\n"
        "D...\n");
  g.SetFillStyle(SolidFill, 6);
  g.FloodFill(0, 0, 13);
  EXPECT_EQ(Picture(g, 0, 0, 4, 4),
            "666D\n"
            "66D.\n"
            "6D..\n"
            "D...\n");
}

TEST_F(OpenSurface, FloodFillEndsWhenTheFillLooksLikeTheRegionOrTheBorder) {
  // Painting the colour the region already has, the border colour, or a pattern
  // holding both, must still visit every pixel once and stop.
  struct Case {
    const char* name;
    std::array<uint8_t, 8> pattern;
    int color;
    const char* expected;
  };
  const Case cases[] = {
      {"same colour as the region", kSolidFillPattern, 2,
       "DDDDDD\n"
       "D2222D\n"
       "D2222D\n"
       "DDDDDD\n"},
      {"the border colour", kSolidFillPattern, 13,
       "DDDDDD\n"
       "DDDDDD\n"
       "DDDDDD\n"
       "DDDDDD\n"},
      {"a pattern of border and background", {0, 0xAA, 0x55, 0, 0, 0, 0, 0}, 13,
       "DDDDDD\n"
       "D.D.DD\n"
       "DD.D.D\n"
       "DDDDDD\n"},
  };
  for (const Case& c : cases) {
    g.ClearDevice();
    Paint(g, 0, 0,
          "DDDDDD\n"
          "D2222D\n"
          "D2222D\n"
          "DDDDDD\n");
    g.SetFillPattern(c.pattern, c.color);
    g.FloodFill(2, 2, 13);
    EXPECT_EQ(Picture(g, 0, 0, 6, 4), c.expected) << c.name;
  }
}

TEST_F(OpenSurface, FloodFillFromTheBorderOrOffTheSurfaceDoesNothing) {
  Paint(g, 0, 0, kPatch);
  const std::vector<uint8_t> before(g.Pixels(), g.Pixels() + 640 * 480);
  g.SetFillStyle(SolidFill, 4);
  for (auto [x, y] : {std::pair{0, 0}, {3, 2}, {-1, 5}, {5, -1}, {640, 5}, {5, 480}}) {
    g.FloodFill(x, y, 13);
  }
  EXPECT_TRUE(std::equal(before.begin(), before.end(), g.Pixels()));
}

TEST_F(OpenSurface, FloodFillCoversTheWholeScreen) {
  g.SetFillStyle(SolidFill, 9);
  g.FloodFill(639, 479, 13);
  EXPECT_EQ(CountNonZero(g), 640 * 480);
  EXPECT_EQ(g.GetPixel(0, 0), 9);

  // The same again with the screen folded into one winding corridor, one row wide,
  // so the region is as long and thin as it can be.
  g.ClearDevice();
  g.SetColor(13);
  for (int y = 1; y < 480; y += 2) {
    g.Line(0, y, 639, y);
    g.PutPixel((y / 2) % 2 == 0 ? 639 : 0, y, 0);
  }
  g.SetFillStyle(SolidFill, 4);
  g.FloodFill(0, 0, 13);
  int filled = 0;
  for (int i = 0; i < 640 * 480; ++i) filled += g.Pixels()[i] == 4;
  EXPECT_EQ(filled, 240 * 640 + 240);
  EXPECT_EQ(g.GetPixel(0, 478), 4);
}

TEST_F(OpenSurface, FloodFillPaintsAWallAroundWindowsAsTheSceneNeedsIt) {
  g.SetColor(13);
  g.SetLineStyle(SolidLn, 0, ThickWidth);
  g.Rectangle(0, 0, 50, 479);
  for (int r = 0; r <= 10; ++r) {
    g.Rectangle(8, 50 * r + 8, 20, 50 * r + 40);
    g.Rectangle(30, 50 * r + 8, 42, 50 * r + 40);
  }
  g.SetFillPattern(kSolidFillPattern, 3);
  g.FloodFill(5, 5, 13);
  EXPECT_EQ(g.GetPixel(5, 5), 3);
  EXPECT_EQ(g.GetPixel(25, 470), 3) << "the wall runs to the bottom of the screen";
  EXPECT_EQ(g.GetPixel(14, 24), 0) << "a window stays black";
  EXPECT_EQ(g.GetPixel(36, 474), 0) << "so does the cut-off window at the bottom";
  EXPECT_EQ(g.GetPixel(52, 5), 0) << "nothing right of the outline";
}
