// Lines, rectangles, circles, pixels and bars, pixel for pixel on small regions,
// and clipping at the edges of the surface and far beyond them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <random>
#include <vector>

#include "graph_picture.h"
#include "machine/graph.h"

TEST_F(OpenSurface, SolidThinLinesRunFromEndToEndInTheDrawingColour) {
  g.SetColor(2);
  g.Line(0, 0, 6, 0);
  g.Line(0, 2, 0, 4);
  g.Line(2, 2, 6, 4);  // mostly horizontal
  g.Line(8, 0, 9, 4);  // mostly vertical
  g.Line(8, 6, 8, 6);  // a single point
  EXPECT_EQ(Picture(g, 0, 0, 10, 7),
            "2222222.2.\n"
            "........2.\n"
            "2.2......2\n"
            "2..22....2\n"
            "2....22..2\n"
            "..........\n"
            "........2.\n");
  EXPECT_EQ(g.GetX(), 0) << "Line leaves the current position alone";
}

// Each step along the longer axis draws one pixel, the one nearest the exact line
// (-1/2 < offset - exact <= 1/2 along the shorter axis, so halves round away from
// the start): checked over lines of every length, slope and direction.
TEST_F(OpenSurface, EveryLineStepIsThePixelNearestTheExactLine) {
  std::vector<std::array<int, 4>> lines;
  for (int y = 0; y < 480; y += 7) lines.push_back({0, y, 639, 479 - y});
  for (int x = 0; x < 640; x += 11) lines.push_back({x, 479, 639 - x, 0});
  for (int len = 1; len < 70; ++len) lines.push_back({300, 200, 300 + len, 200 - len / 3});
  lines.push_back({639, 0, 0, 479});
  lines.push_back({5, 470, 600, 3});
  for (const auto& [x1, y1, x2, y2] : lines) {
    g.ClearDevice();
    g.Line(x1, y1, x2, y2);
    const bool xMajor = std::abs(x2 - x1) >= std::abs(y2 - y1);
    const int n = xMajor ? std::abs(x2 - x1) : std::abs(y2 - y1);
    const int am = xMajor ? std::abs(y2 - y1) : std::abs(x2 - x1);
    const int majorSign = (xMajor ? x2 - x1 : y2 - y1) < 0 ? -1 : 1;
    const int minorSign = (xMajor ? y2 - y1 : x2 - x1) < 0 ? -1 : 1;
    for (int i = 0; i <= n; ++i) {
      int found = -1;
      for (int off = 0; off <= am; ++off) {
        const int m = (xMajor ? x1 : y1) + majorSign * i;
        const int c = (xMajor ? y1 : x1) + minorSign * off;
        if ((xMajor ? g.GetPixel(m, c) : g.GetPixel(c, m)) != 0) {
          ASSERT_EQ(found, -1) << "two pixels at step " << i;
          found = off;
        }
      }
      const int64_t twice = 2 * int64_t{n} * found - 2 * int64_t{i} * am;
      ASSERT_TRUE(found >= 0 && -n < twice && twice <= n)
          << "(" << x1 << ',' << y1 << ")-(" << x2 << ',' << y2 << ") step " << i << " at "
          << found;
    }
    ASSERT_EQ(CountNonZero(g), n + 1);
  }
}

// Thousands of random solid lines over a speckled picture, short and long, on the
// screen, across its edges and ending on its last pixels, drawn alike by Line and
// by the walk above: the fast paths set exactly the pixels of the line and leave
// every other pixel as it was.
TEST_F(OpenSurface, RandomSolidLinesMatchAPlainBresenhamWalk) {
  std::mt19937 random(2026);
  std::vector<uint8_t> expected = Speckle(g, random);
  const auto coordinate = [&](int size) {
    switch (random() % 4) {
      case 0: return static_cast<int>(random() % 2) * (size - 1);  // on an edge
      case 1: return static_cast<int>(random() % 1200) - 280;      // perhaps off the screen
      default: return static_cast<int>(random() % static_cast<unsigned>(size));
    }
  };
  for (int k = 0; k < 20000; ++k) {
    const int x1 = coordinate(kScreenWidth);
    const int y1 = coordinate(kScreenHeight);
    int x2 = coordinate(kScreenWidth);
    int y2 = coordinate(kScreenHeight);
    if (k % 2 == 0) {  // a short stroke near the first end
      x2 = x1 + static_cast<int>(random() % 41) - 20;
      y2 = y1 + static_cast<int>(random() % 41) - 20;
    }
    const auto color = static_cast<uint8_t>(random() % 16);
    g.SetColor(color);
    g.Line(x1, y1, x2, y2);
    ReferenceLine(expected, x1, y1, x2, y2, color);
    if (k % 500 == 0 || k == 19999) {
      ASSERT_TRUE(std::equal(expected.begin(), expected.end(), g.Pixels()))
          << "after line " << k << ": (" << x1 << ',' << y1 << ")-(" << x2 << ',' << y2 << ')';
    }
  }
}

TEST_F(OpenSurface, DashedLinesRepeatFiveOnThreeOffFromTheStartOfEveryLine) {
  g.SetLineStyle(DashedLn, 0, NormWidth);
  g.Line(0, 0, 19, 0);
  g.Line(19, 1, 0, 1);  // drawn from the right: the dashes start there
  g.Line(0, 2, 19, 2);  // restarts: the same as the first
  g.Line(21, 0, 21, 19);
  EXPECT_EQ(Picture(g, 0, 0, 20, 3),
            "FFFFF...FFFFF...FFFF\n"
            "FFFF...FFFFF...FFFFF\n"
            "FFFFF...FFFFF...FFFF\n");
  std::string column;
  for (int y = 0; y < 20; ++y) column += g.GetPixel(21, y) ? 'F' : '.';
  EXPECT_EQ(column, "FFFFF...FFFFF...FFFF");
}

TEST_F(OpenSurface, ThickLinesWidenAcrossTheirMajorAxis) {
  g.SetLineStyle(SolidLn, 0, ThickWidth);
  g.Line(1, 1, 6, 1);  // horizontal: rows 0..2
  g.Line(9, 1, 9, 4);  // vertical: columns 8..10
  g.Line(1, 5, 5, 7);  // mostly horizontal: each column three rows deep
  EXPECT_EQ(Picture(g, 0, 0, 12, 10),
            ".FFFFFF.....\n"
            ".FFFFFF.FFF.\n"
            ".FFFFFF.FFF.\n"
            "........FFF.\n"
            ".F......FFF.\n"
            ".FFF........\n"
            ".FFFFF......\n"
            "..FFFF......\n"
            "....FF......\n"
            "............\n");
}

TEST_F(OpenSurface, ThickDashedLinesKeepTheDashesAcrossAllThreeRows) {
  g.SetLineStyle(DashedLn, 0, ThickWidth);
  g.Line(0, 1, 9, 1);
  EXPECT_EQ(Picture(g, 0, 0, 10, 3),
            "FFFFF...FF\n"
            "FFFFF...FF\n"
            "FFFFF...FF\n");
}

TEST_F(OpenSurface, RectanglesAreTheirFourEdges) {
  g.SetColor(13);
  g.Rectangle(1, 1, 5, 4);
  g.SetLineStyle(SolidLn, 0, ThickWidth);
  g.Rectangle(8, 1, 14, 6);  // thick: the outer corners stay notched
  EXPECT_EQ(Picture(g, 0, 0, 17, 9),
            "........DDDDDDD..\n"
            ".DDDDD.DDDDDDDDD.\n"
            ".D...D.DDDDDDDDD.\n"
            ".D...D.DDD...DDD.\n"
            ".DDDDD.DDD...DDD.\n"
            ".......DDDDDDDDD.\n"
            ".......DDDDDDDDD.\n"
            "........DDDDDDD..\n"
            ".................\n");
}

TEST_F(OpenSurface, CirclesOfRadiusOneAndTwoLeaveTheirCentreUnset) {
  g.SetColor(14);
  g.SetLineStyle(DashedLn, 0, NormWidth);  // circles ignore the line pattern
  g.Circle(2, 2, 1);
  g.Circle(8, 3, 2);
  g.Circle(13, 1, 0);
  EXPECT_EQ(Picture(g, 0, 0, 14, 6),
            "..............\n"
            "..E....EEE...E\n"
            ".E.E..E...E...\n"
            "..E...E...E...\n"
            "......E...E...\n"
            ".......EEE....\n");
}

TEST_F(OpenSurface, ACircleStaysWithinHalfAPixelOfItsRadiusAndIsSymmetric) {
  for (int r : {3, 7, 20, 50}) {
    g.ClearDevice();
    g.Circle(320, 240, r);
    int count = 0;
    for (int y = 240 - r - 1; y <= 240 + r + 1; ++y) {
      for (int x = 320 - r - 1; x <= 320 + r + 1; ++x) {
        if (g.GetPixel(x, y) == 0) continue;
        ++count;
        const int dx = x - 320;
        const int dy = y - 240;
        const int d2 = dx * dx + dy * dy;
        EXPECT_LE(d2, (r + 1) * (r + 1)) << "r " << r << " at " << dx << "," << dy;
        EXPECT_GE(d2, (r - 1) * (r - 1)) << "r " << r << " at " << dx << "," << dy;
        EXPECT_NE(g.GetPixel(320 - dx, y), 0);
        EXPECT_NE(g.GetPixel(x, 240 - dy), 0);
        EXPECT_NE(g.GetPixel(320 + dy, 240 + dx), 0);
      }
    }
    EXPECT_EQ(count, CountNonZero(g));
    g.SetFillStyle(SolidFill, 2);
    g.FloodFill(320, 240, 15);
    EXPECT_EQ(g.GetPixel(320, 240), 2);
    EXPECT_EQ(g.GetPixel(0, 0), 0) << "r " << r << ": the ring holds a fill";
  }
}

TEST_F(OpenSurface, ACircleLooksTheSameWhereverItsCentreLies) {
  // The part of a circle centred off the screen matches the same part of the
  // circle moved onto it, for small and large radii, across every edge.
  struct Case {
    int cx, cy, r, shiftX, shiftY;
  };
  const Case cases[] = {
      {-300, 240, 400, 600, 0},    {900, 200, 400, -400, 0},    {320, -250, 300, 0, 400},
      {320, 700, 300, 0, -400},    {-2000, 240, 2100, 500, 0},  {-70, -60, 200, 300, 300},
      {-2000, 2440, 3000, 300, 0}, {2640, -1960, 3000, 0, 200},
  };
  for (const Case& c : cases) {
    g.ClearDevice();
    g.Circle(c.cx, c.cy, c.r);
    const std::vector<uint8_t> away(g.Pixels(), g.Pixels() + 640 * 480);
    g.ClearDevice();
    g.Circle(c.cx + c.shiftX, c.cy + c.shiftY, c.r);
    int compared = 0;
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        const int mx = x + c.shiftX;
        const int my = y + c.shiftY;
        if (mx < 0 || mx >= 640 || my < 0 || my >= 480) continue;
        compared += g.GetPixel(mx, my) != 0;
        ASSERT_EQ(away[static_cast<std::size_t>(y * 640 + x)], g.GetPixel(mx, my))
            << "centre " << c.cx << "," << c.cy << " radius " << c.r << " at " << x << "," << y;
      }
    }
    EXPECT_GT(compared, 20) << "centre " << c.cx << "," << c.cy
                            << ": too little of the ring compared";
  }

  g.ClearDevice();
  g.Circle(320, 240 + (1 << 30), 1 << 30);  // its top runs flat along row 240
  for (int x = 0; x < 640; ++x) ASSERT_EQ(g.GetPixel(x, 240), 15) << x;
  EXPECT_EQ(CountNonZero(g), 640);
}

TEST_F(OpenSurface, AThickCircleWidensAcrossItsCurve) {
  g.SetLineStyle(SolidLn, 0, ThickWidth);
  g.Circle(4, 4, 3);
  EXPECT_EQ(Picture(g, 0, 0, 9, 9),
            "...FFF...\n"
            "..FFFFF..\n"
            ".FFFFFFF.\n"
            "FFF...FFF\n"
            "FFF...FFF\n"
            "FFF...FFF\n"
            ".FFFFFFF.\n"
            "..FFFFF..\n"
            "...FFF...\n");
}

TEST_F(OpenSurface, BarFillsCornersIncludedWithThePatternAndNoOutline) {
  Paint(g, 0, 0,
        "22222222\n"
        "22222222\n"
        "22222222\n"
        "22222222\n");
  g.SetColor(9);
  g.MoveTo(3, 3);
  g.SetFillPattern({0xAA, 0x55, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}, 4);
  g.Bar(7, 3, 0, 0);  // corners in any order
  EXPECT_EQ(Picture(g, 0, 0, 9, 5),
            "4.4.4.4..\n"
            ".4.4.4.4.\n"
            "44444444.\n"
            ".........\n"
            ".........\n");
  EXPECT_EQ(g.GetX(), 3);
  EXPECT_EQ(g.GetY(), 3);

  g.SetFillStyle(SolidFill, 3);
  g.Bar(1, 1, 2, 2);
  g.SetFillStyle(EmptyFill, 5);
  g.Bar(6, 0, 6, 3);
  EXPECT_EQ(Picture(g, 0, 0, 8, 4),
            "4.4.4...\n"
            ".334.4.4\n"
            "433444.4\n"
            "........\n");
}

TEST_F(OpenSurface, PixelsOffTheSurfaceAreNeitherWrittenNorRead) {
  for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {640, 0}, {0, 480}, {INT_MIN, INT_MAX}}) {
    g.PutPixel(x, y, 15);
    EXPECT_EQ(g.GetPixel(x, y), 0);
  }
  EXPECT_EQ(CountNonZero(g), 0);
  g.PutPixel(639, 479, 6);
  EXPECT_EQ(g.GetPixel(639, 479), 6);
}

TEST_F(OpenSurface, DrawingFarOffTheSurfaceKeepsOnlyThePixelsOnIt) {
  g.Line(-1'000'000'000, 5, 1'000'000'000, 5);
  for (int x = 0; x < 640; ++x) ASSERT_EQ(g.GetPixel(x, 5), 15) << x;
  EXPECT_EQ(CountNonZero(g), 640);

  g.ClearDevice();
  g.Line(INT_MIN, INT_MIN, INT_MAX, INT_MAX);  // slope exactly 1 through (0, 0)
  for (int i = 0; i < 480; ++i) ASSERT_EQ(g.GetPixel(i, i), 15) << i;
  EXPECT_EQ(CountNonZero(g), 480);

  g.ClearDevice();
  g.SetLineStyle(SolidLn, 0, ThickWidth);
  g.Line(700, -2000, 700, 2000);
  g.Line(-5, -2000, 2000, -5);
  g.Rectangle(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
  g.Circle(320, -2000, 50);
  g.Circle(INT_MIN, INT_MIN, INT_MAX);
  g.Circle(320, 240, INT_MAX);  // goes round the whole screen
  g.MoveTo(INT_MAX - 3, -2000);
  g.OutText("far away");
  EXPECT_EQ(CountNonZero(g), 0);
  // Passes through (0, -1), whose thick column reaches down to (0, 0).
  g.Line(INT_MAX, INT_MIN, INT_MIN, INT_MAX);
  EXPECT_EQ(g.GetPixel(0, 0), 15);
  EXPECT_EQ(CountNonZero(g), 1);

  g.ClearDevice();
  g.SetLineStyle(SolidLn, 0, NormWidth);
  g.Circle(0, 0, 10);  // three quarters lie off the surface
  EXPECT_NE(g.GetPixel(10, 0), 0);
  EXPECT_NE(g.GetPixel(0, 10), 0);

  g.ClearDevice();
  g.Bar(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
  EXPECT_EQ(CountNonZero(g), 640 * 480);
}
