// FloodFill: paints the region around a seed, up to a border colour, with the fill
// in force.
#include <algorithm>
#include <cstring>

#include "platform/graph.h"

// A span fill with an explicit stack, so a region as large as the screen needs no
// deep recursion. Pixels are marked as they are painted and never entered again,
// which keeps the fill finite whatever colour it paints with (even the colour the
// region already has, or the border colour itself through a pattern).
void Graph::FloodFill(int x, int y, int border) {
  if (x < 0 || x >= kScreenWidth || y < 0 || y >= kScreenHeight) return;
  if (Row(y)[x] == border) return;

  const std::size_t screenPixels = static_cast<std::size_t>(kScreenWidth) * kScreenHeight;
  if (fillMask_.size() != screenPixels) fillMask_.assign(screenPixels, 0);
  fillStack_.clear();
  fillStack_.emplace_back(static_cast<int16_t>(x), static_cast<int16_t>(y));

  int minX = x;
  int maxX = x;
  int minY = y;
  int maxY = y;

  // Pushes one seed for every run of unmarked, non-border pixels of row ny
  // between columns xl and xr.
  const auto seedRow = [&](int ny, int xl, int xr) {
    const uint8_t* row = Row(ny);
    const uint8_t* mask = fillMask_.data() + static_cast<std::size_t>(ny) * kScreenWidth;
    int sx = xl;
    while (sx <= xr) {
      if (mask[sx] == 0 && row[sx] != border) {
        fillStack_.emplace_back(static_cast<int16_t>(sx), static_cast<int16_t>(ny));
        while (sx <= xr && mask[sx] == 0 && row[sx] != border) ++sx;
      } else {
        ++sx;
      }
    }
  };

  while (!fillStack_.empty()) {
    const auto [px, py] = fillStack_.back();
    fillStack_.pop_back();
    const uint8_t* row = Row(py);
    uint8_t* mask = fillMask_.data() + static_cast<std::size_t>(py) * kScreenWidth;
    if (mask[px] != 0 || row[px] == border) continue;

    int xl = px;
    while (xl > 0 && mask[xl - 1] == 0 && row[xl - 1] != border) --xl;
    int xr = px;
    while (xr < kScreenWidth - 1 && mask[xr + 1] == 0 && row[xr + 1] != border) ++xr;

    std::memset(mask + xl, 1, static_cast<std::size_t>(xr - xl + 1));
    FillSpan(xl, xr, py);
    minX = std::min(minX, xl);
    maxX = std::max(maxX, xr);
    minY = std::min<int>(minY, py);
    maxY = std::max<int>(maxY, py);

    if (py > 0) seedRow(py - 1, xl, xr);
    if (py < kScreenHeight - 1) seedRow(py + 1, xl, xr);
  }

  // Only the rectangle the fill reached was marked; clearing just that keeps a
  // small fill cheap.
  for (int ry = minY; ry <= maxY; ++ry) {
    std::memset(fillMask_.data() + static_cast<std::size_t>(ry) * kScreenWidth + minX, 0,
                static_cast<std::size_t>(maxX - minX + 1));
  }
}
