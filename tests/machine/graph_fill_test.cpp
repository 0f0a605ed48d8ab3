// FloodFill: exactly the 4-connected region around the seed up to the border colour
// changes, whatever the fill paints with, up to a region as large as the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <utility>
#include <vector>

#include "graph_picture.h"
#include "machine/graph.h"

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

// Random pictures of outlines, bars and speckles in a few colours, filled from a
// random seed up to a random border with a random pattern and colour (now and
// then the border's own, or one the region already has), against a plain
// breadth-first walk of the 4-connected region painted afterwards.
TEST_F(OpenSurface, RandomFillsMatchAPlainWalkOfTheRegion) {
  std::mt19937 random(4099);
  std::vector<uint8_t> frame(static_cast<std::size_t>(kScreenWidth) * kScreenHeight);
  std::vector<uint8_t> seen(frame.size());
  for (int k = 0; k < 20; ++k) {
    g.ClearDevice();
    const auto colorOf = [&] { return static_cast<int>(random() % 4) * 4 + 1; };  // 1, 5, 9, 13
    for (int shape = 0; shape < 40; ++shape) {
      const int x = static_cast<int>(random() % 700) - 30;
      const int y = static_cast<int>(random() % 540) - 30;
      const int w = static_cast<int>(random() % 200);
      const int h = static_cast<int>(random() % 200);
      g.SetColor(colorOf());
      g.SetLineStyle(SolidLn, 0, random() % 2 == 0 ? NormWidth : ThickWidth);
      if (random() % 3 == 0) {
        g.SetFillStyle(SolidFill, colorOf());
        g.Bar(x, y, x + w / 4, y + h / 4);
      } else {
        g.Rectangle(x, y, x + w, y + h);
      }
    }
    for (int dot = 0; dot < 3000; ++dot) {
      g.PutPixel(static_cast<int>(random() % kScreenWidth), static_cast<int>(random() % kScreenHeight),
                 colorOf());
    }
    std::array<uint8_t, 8> pattern{};
    for (uint8_t& row : pattern) row = random() % 2 == 0 ? 0xFF : static_cast<uint8_t>(random());
    const int border = random() % 10 == 0 ? 99 : colorOf();  // 99: a border no pixel has
    const int fillColor = random() % 4 == 0 ? border & 0x0F : colorOf();
    const int sx = static_cast<int>(random() % kScreenWidth);
    const int sy = static_cast<int>(random() % kScreenHeight);

    std::copy(g.Pixels(), g.Pixels() + frame.size(), frame.begin());
    std::fill(seen.begin(), seen.end(), 0);
    const auto at = [](int x, int y) { return static_cast<std::size_t>(y * kScreenWidth + x); };
    std::vector<std::pair<int, int>> queue;
    if (frame[at(sx, sy)] != border) {
      queue.emplace_back(sx, sy);
      seen[at(sx, sy)] = 1;
    }
    for (std::size_t next = 0; next < queue.size(); ++next) {
      const auto [x, y] = queue[next];
      for (const auto& [nx, ny] : {std::pair{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}}) {
        if (nx < 0 || nx >= kScreenWidth || ny < 0 || ny >= kScreenHeight) continue;
        if (seen[at(nx, ny)] != 0 || frame[at(nx, ny)] == border) continue;
        seen[at(nx, ny)] = 1;
        queue.emplace_back(nx, ny);
      }
    }
    for (const auto& [x, y] : queue) {
      const bool set = (pattern[static_cast<std::size_t>(y & 7)] & (0x80 >> (x & 7))) != 0;
      frame[at(x, y)] = set ? static_cast<uint8_t>(fillColor) : 0;
    }

    g.SetFillPattern(pattern, fillColor);
    g.FloodFill(sx, sy, border);
    ASSERT_TRUE(std::equal(frame.begin(), frame.end(), g.Pixels()))
        << "fill " << k << " from (" << sx << ", " << sy << ") up to " << border << ", "
        << queue.size() << " pixels";
  }
}
