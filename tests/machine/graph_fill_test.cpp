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
      {"a pattern of border and background",
       {0, 0xAA, 0x55, 0, 0, 0, 0, 0},
       13,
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
      g.PutPixel(static_cast<int>(random() % kScreenWidth),
                 static_cast<int>(random() % kScreenHeight), colorOf());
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

namespace {

// The frame FloodFill should leave, worked out as plainly as possible: a
// breadth-first walk of the 4-connected pixels around the seed that are not the
// border colour, each then painted in the pattern (a set bit the fill colour, a
// clear one colour 0, repeating every eight columns and rows from the corner).
std::vector<uint8_t> ReferenceFill(const Graph& g, int sx, int sy, int border,
                                   const std::array<uint8_t, 8>& pattern, int fillColor) {
  std::vector<uint8_t> frame(g.Pixels(), g.Pixels() + kScreenWidth * kScreenHeight);
  const auto at = [](int x, int y) { return static_cast<std::size_t>(y * kScreenWidth + x); };
  std::vector<uint8_t> seen(frame.size(), 0);
  std::vector<std::pair<int, int>> queue;
  if (sx >= 0 && sx < kScreenWidth && sy >= 0 && sy < kScreenHeight &&
      frame[at(sx, sy)] != border) {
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
  return frame;
}

// Fills from (sx, sy) and compares every pixel with the reference fill.
::testing::AssertionResult FillsAsTheReference(Graph& g, int sx, int sy, int border,
                                               const std::array<uint8_t, 8>& pattern,
                                               int fillColor) {
  const std::vector<uint8_t> expected = ReferenceFill(g, sx, sy, border, pattern, fillColor);
  g.SetFillPattern(pattern, fillColor);
  g.FloodFill(sx, sy, border);
  const auto mismatch = std::mismatch(expected.begin(), expected.end(), g.Pixels());
  if (mismatch.first == expected.end()) return ::testing::AssertionSuccess();
  const auto i = mismatch.first - expected.begin();
  return ::testing::AssertionFailure()
         << "fill from (" << sx << ", " << sy << ") up to " << border << " in colour " << fillColor
         << ": pixel (" << i % kScreenWidth << ", " << i / kScreenWidth << ") is "
         << int{*mismatch.second} << ", the reference has " << int{*mismatch.first};
}

// A random number from 0 to n - 1.
template <typename Random>
int Below(Random& random, int n) {
  return static_cast<int>(random() % static_cast<unsigned>(n));
}

// A random fill: solid most of the time, else a random pattern; now and then in
// the border colour itself, or with border 0 and a pattern with clear bits, so
// that the fill paints pixels that look like the border.
template <typename Random>
std::pair<std::array<uint8_t, 8>, int> RandomFill(Random& random, int border) {
  std::array<uint8_t, 8> pattern = kSolidFillPattern;
  if (random() % 3 == 0) {
    for (uint8_t& row : pattern) row = static_cast<uint8_t>(random());
  }
  const int color = random() % 4 == 0 ? border & 0x0F : static_cast<int>(random() % 16);
  return {pattern, color};
}

// A maze over the whole screen: corridors `width` pixels wide between walls one
// pixel thick in the border colour, carved by a random depth-first walk over the
// cells, so that every corridor pixel joins every other. The walls stop short of
// the right and bottom edges wherever the cells do not fill the screen exactly,
// so the corridors run into the screen's edges there; with holes, that many
// random wall pixels are knocked out as well.
template <typename Random>
void DrawMaze(Graph& g, Random& random, int width, int border, int holes) {
  const int pitch = width + 1;
  const int cols = kScreenWidth / pitch;
  const int rows = kScreenHeight / pitch;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const bool wall =
          (x % pitch == width && x / pitch < cols) || (y % pitch == width && y / pitch < rows);
      g.PutPixel(x, y,
                 wall ? border : static_cast<int>(random() % 16 == 0 ? (border + 1) % 16 : 0));
    }
  }
  // Knocks out the wall between cell (c, r) and its neighbour (nc, nr).
  const auto open = [&](int c, int r, int nc, int nr) {
    if (nc != c) {
      const int x = std::max(c, nc) * pitch - 1;
      for (int k = 0; k < width; ++k) g.PutPixel(x, r * pitch + k, 0);
    } else {
      const int y = std::max(r, nr) * pitch - 1;
      for (int k = 0; k < width; ++k) g.PutPixel(c * pitch + k, y, 0);
    }
  };
  std::vector<uint8_t> visited(static_cast<std::size_t>(cols * rows), 0);
  std::vector<std::pair<int, int>> path{{Below(random, cols), Below(random, rows)}};
  visited[static_cast<std::size_t>(path[0].second * cols + path[0].first)] = 1;
  while (!path.empty()) {
    const auto [c, r] = path.back();
    std::vector<std::pair<int, int>> next;
    for (const auto& [nc, nr] : {std::pair{c - 1, r}, {c + 1, r}, {c, r - 1}, {c, r + 1}}) {
      if (nc >= 0 && nc < cols && nr >= 0 && nr < rows &&
          visited[static_cast<std::size_t>(nr * cols + nc)] == 0) {
        next.emplace_back(nc, nr);
      }
    }
    if (next.empty()) {
      path.pop_back();
      continue;
    }
    const auto [nc, nr] = next[random() % next.size()];
    open(c, r, nc, nr);
    visited[static_cast<std::size_t>(nr * cols + nc)] = 1;
    path.emplace_back(nc, nr);
  }
  for (int h = 0; h < holes; ++h) {
    g.PutPixel(static_cast<int>(random() % kScreenWidth),
               static_cast<int>(random() % kScreenHeight), 0);
  }
}

}  // namespace

// A perfect maze is one region: the fill from any corridor pixel must reach every
// corridor pixel, through the narrowest corridors and round every bend, up, down,
// left and right.
TEST_F(OpenSurface, AFillOfARandomMazeReachesEveryCorridorAsAPlainWalkDoes) {
  std::mt19937 random(2027);
  for (int k = 0; k < 12; ++k) {
    const int width = 1 + k % 3;
    const int border = k % 4 == 3 ? 0 : 1 + static_cast<int>(random() % 15);
    DrawMaze(g, random, width, border, k % 2 == 0 ? 0 : 200);
    int sx = 0;
    int sy = 0;
    do {
      sx = static_cast<int>(random() % kScreenWidth);
      sy = static_cast<int>(random() % kScreenHeight);
    } while (g.GetPixel(sx, sy) == border);
    const auto [pattern, color] = RandomFill(random, border);
    ASSERT_TRUE(FillsAsTheReference(g, sx, sy, border, pattern, color))
        << "maze " << k << ", corridors " << width << " wide";
  }
}

// Regions cut by random upright and level lines, so that many of them touch one
// or more edges of the screen and its corners, filled from the corners, from
// points on the edges and from anywhere.
TEST_F(OpenSurface, FillsOfRegionsAgainstTheScreenEdgesMatchAPlainWalk) {
  std::mt19937 random(811);
  const std::pair<int, int> edgeSeeds[] = {{0, 0},   {639, 0}, {0, 479},   {639, 479},
                                           {320, 0}, {0, 240}, {639, 240}, {320, 479}};
  for (int k = 0; k < 24; ++k) {
    g.ClearDevice();
    const int border = 1 + static_cast<int>(random() % 15);
    g.SetColor(border);
    for (int line = 0; line < 6; ++line) {
      const int at = static_cast<int>(random() % 640);
      const int from = static_cast<int>(random() % 700) - 30;
      const int to = static_cast<int>(random() % 700) - 30;
      if (random() % 2 == 0) {
        g.Line(at, from, at, to);
      } else {
        g.Line(from, at % 480, to, at % 480);
      }
    }
    const auto [sx, sy] = k < 8 ? edgeSeeds[k]
                                : std::pair{static_cast<int>(random() % kScreenWidth),
                                            static_cast<int>(random() % kScreenHeight)};
    const auto [pattern, color] = RandomFill(random, border);
    ASSERT_TRUE(FillsAsTheReference(g, sx, sy, border, pattern, color)) << "picture " << k;
  }
}

// Outlines with gaps one pixel wide: the fill must leak through each gap in a
// side (and only through those: a gap at a corner is closed diagonally), whether
// the gap lies in a wall the fill meets going up, going down, or sideways.
TEST_F(OpenSurface, FillsLeakThroughHolesOnePixelWideAndNoFurther) {
  std::mt19937 random(53);
  for (int k = 0; k < 40; ++k) {
    g.ClearDevice();
    const int border = 13;
    g.SetColor(border);
    for (int box = 0; box < 8; ++box) {
      const int left = static_cast<int>(random() % 600);
      const int top = static_cast<int>(random() % 440);
      const int right = left + 2 + static_cast<int>(random() % 120);
      const int bottom = top + 2 + static_cast<int>(random() % 90);
      g.Rectangle(left, top, right, bottom);
      for (int hole = 0; hole < 3; ++hole) {
        switch (random() % 4) {
          case 0: g.PutPixel(left + Below(random, right - left + 1), top, 0); break;
          case 1: g.PutPixel(left + Below(random, right - left + 1), bottom, 0); break;
          case 2: g.PutPixel(left, top + Below(random, bottom - top + 1), 0); break;
          default: g.PutPixel(right, top + Below(random, bottom - top + 1), 0); break;
        }
      }
    }
    const int sx = static_cast<int>(random() % kScreenWidth);
    const int sy = static_cast<int>(random() % kScreenHeight);
    const auto [pattern, color] = RandomFill(random, border);
    ASSERT_TRUE(FillsAsTheReference(g, sx, sy, border, pattern, color)) << "picture " << k;
  }
}

// A seed on a border pixel changes nothing, whatever the fill, and a border no
// pixel has lets the fill take the whole screen.
TEST_F(OpenSurface, ASeedOnTheBorderChangesNothingAndAnAbsentBorderTakesTheScreen) {
  std::mt19937 random(7);
  for (int k = 0; k < 6; ++k) {
    DrawMaze(g, random, 1 + k % 3, 9, 50);
    int sx = 0;
    int sy = 0;
    do {
      sx = static_cast<int>(random() % kScreenWidth);
      sy = static_cast<int>(random() % kScreenHeight);
    } while (g.GetPixel(sx, sy) != 9);
    const auto [pattern, color] = RandomFill(random, 9);
    ASSERT_TRUE(FillsAsTheReference(g, sx, sy, 9, pattern, color)) << "maze " << k;
    ASSERT_TRUE(FillsAsTheReference(g, sx, sy, 16 + k, pattern, color)) << "maze " << k;
  }
}

// Shapes where the runs of one row meet those of the next in every way: a comb
// (many short runs over one long run, which each of them meets again), a
// staircase both ways (each run reaching past the one it was found from), and
// pillars that fill up one side and down the other to meet under a bar.
TEST_F(OpenSurface, CombsStaircasesAndPillarsFillAsAPlainWalkDoes) {
  const int border = 4;
  g.SetColor(border);
  for (int x = 1; x < 640; x += 2) g.Line(x, 0, x, 199);  // teeth one pixel wide
  g.Line(0, 200, 639, 200);
  for (int x = 0; x < 640; x += 4) g.PutPixel(x, 200, 0);  // a gap under every other tooth
  for (int step = 0; step < 40; ++step) {  // stairs down to the right and to the left
    g.Line(step * 8, 210 + step * 3, step * 8 + 7, 210 + step * 3);
    g.Line(639 - step * 8, 212 + step * 3, 632 - step * 8, 212 + step * 3);
  }
  for (int x = 20; x < 640; x += 40) g.Line(x, 340, x, 470);  // pillars under a bar
  g.Line(0, 335, 639, 335);
  const std::pair<int, int> seeds[] = {{0, 0}, {320, 201}, {100, 300}, {30, 400}, {639, 479}};
  for (const auto& [sx, sy] : seeds) {
    ASSERT_TRUE(FillsAsTheReference(g, sx, sy, border, kSolidFillPattern, 7));
    ASSERT_TRUE(FillsAsTheReference(g, sx, sy, 7, {0xFF, 0, 0xAA, 0x55, 0xFF, 0x0F, 0xF0, 0}, 4));
  }
}
