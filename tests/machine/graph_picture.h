// Small pictures of the graphics surface written as text, for the surface tests:
// one line per row, '.' for colour 0 and the hex digits 1-9, A-F for the others
// (so 'D' is the light magenta 13, 'E' the yellow 14 and 'F' the white 15).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "machine/fonts/fonts.h"
#include "machine/graph.h"

inline std::string Picture(const Graph& g, int x, int y, int w, int h) {
  static constexpr char kDigits[] = ".123456789ABCDEF";
  std::string text;
  for (int row = y; row < y + h; ++row) {
    for (int col = x; col < x + w; ++col) text += kDigits[g.GetPixel(col, row) & 0x0F];
    text += '\n';
  }
  return text;
}

// Puts a picture written as Picture writes it onto the surface at (x, y).
inline void Paint(Graph& g, int x, int y, const std::string& picture) {
  int col = x;
  int row = y;
  for (char c : picture) {
    if (c == '\n') {
      col = x;
      ++row;
      continue;
    }
    const int color = c == '.' ? 0 : (c <= '9' ? c - '0' : c - 'A' + 10);
    g.PutPixel(col++, row, color);
  }
}

// A solid thin line as a plain Bresenham walk states it: step i along the longer
// axis moves (2 i am + n) / 2n along the shorter one, and only the pixels on the
// screen are set.
inline void ReferenceLine(std::vector<uint8_t>& frame, int64_t x1, int64_t y1, int64_t x2,
                          int64_t y2, uint8_t color) {
  const int64_t dx = x2 - x1;
  const int64_t dy = y2 - y1;
  const int64_t n = std::max(std::llabs(dx), std::llabs(dy));
  for (int64_t i = 0; i <= n; ++i) {
    const int64_t x =
        n == 0 ? x1 : x1 + (dx < 0 ? -1 : 1) * ((2 * i * std::llabs(dx) + n) / (2 * n));
    const int64_t y =
        n == 0 ? y1 : y1 + (dy < 0 ? -1 : 1) * ((2 * i * std::llabs(dy) + n) / (2 * n));
    if (x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight) {
      frame[static_cast<std::size_t>(y * kScreenWidth + x)] = color;
    }
  }
}

// Speckles the whole surface with random colours and returns the same picture as
// a frame, for tests that draw over it and compare every pixel.
template <typename Random>
std::vector<uint8_t> Speckle(Graph& g, Random& random) {
  std::vector<uint8_t> frame(static_cast<std::size_t>(kScreenWidth) * kScreenHeight);
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const auto color = static_cast<uint8_t>(random() % 16);
      g.PutPixel(x, y, color);
      frame[static_cast<std::size_t>(y * kScreenWidth + x)] = color;
    }
  }
  return frame;
}

inline int CountNonZero(const Graph& g) {
  int count = 0;
  for (int i = 0; i < kScreenWidth * kScreenHeight; ++i) count += g.Pixels()[i] != 0;
  return count;
}

// A surface opened the way the game opens it: InitGraph with Detect, then SetGraphMode.
class OpenSurface : public ::testing::Test {
 protected:
  void SetUp() override {
    int16_t driver = Detect;
    int16_t mode = 0;
    g.InitGraph(driver, mode, "");
    g.SetGraphMode(mode);
    ASSERT_EQ(g.GraphResult(), grOk);
  }

  StrokedFontShelf fonts;  // no folders: a test adds those it needs
  Graph g{&fonts};
};
