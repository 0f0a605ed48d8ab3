// FloodFill: paints the region around a seed, up to a border colour, with the fill
// in force.
#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/graph.h"

namespace {

constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
constexpr uint64_t kHigh = 0x8080808080808080ULL;

// One row of the surface and of the fill's marks, read eight pixels at a time.
// A pixel is free when it is not the border colour and not yet marked.
struct FillRow {
  const uint8_t* pixels;
  const uint8_t* marks;
  uint64_t borderBytes;  // the border colour in every byte
  int border;

  bool Free(int x) const { return marks[x] == 0 && pixels[x] != border; }

  // Bit 7 of each byte is set where pixels x..x+7 are free.
  uint64_t FreeBits(int x) const {
    uint64_t p;
    uint64_t m;
    std::memcpy(&p, pixels + x, 8);
    std::memcpy(&m, marks + x, 8);
    const uint64_t diff = p ^ borderBytes;
    const uint64_t notBorder = (((diff & kLow7) + kLow7) | diff) & kHigh;
    return notBorder & ~(m << 7);
  }

  // The byte index (0-7, in address order) of the first or last flag set in bits.
  static int FirstByte(uint64_t bits) {
    if constexpr (std::endian::native == std::endian::little) return std::countr_zero(bits) >> 3;
    return std::countl_zero(bits) >> 3;
  }
  static int LastByte(uint64_t bits) {
    if constexpr (std::endian::native == std::endian::little) return 7 - (std::countl_zero(bits) >> 3);
    return 7 - (std::countr_zero(bits) >> 3);
  }

  // The last free column of the run that starts free at x, looking no further than limit.
  int RunEnd(int x, int limit) const {
    while (x + 7 <= limit) {
      const uint64_t blocked = ~FreeBits(x) & kHigh;
      if (blocked != 0) return x + FirstByte(blocked) - 1;
      x += 8;
    }
    while (x <= limit && Free(x)) ++x;
    return x - 1;
  }

  // The first free column of the run that ends free at x, looking no further than limit.
  int RunStart(int x, int limit) const {
    while (x - 7 >= limit) {
      const uint64_t blocked = ~FreeBits(x - 7) & kHigh;
      if (blocked != 0) return x - 7 + LastByte(blocked) + 1;
      x -= 8;
    }
    while (x >= limit && Free(x)) --x;
    return x + 1;
  }

  // The first free column from x on, or limit + 1 when there is none up to limit.
  int NextFree(int x, int limit) const {
    while (x + 7 <= limit) {
      const uint64_t free = FreeBits(x);
      if (free != 0) return x + FirstByte(free);
      x += 8;
    }
    while (x <= limit && !Free(x)) ++x;
    return x;
  }
};

}  // namespace

// A span fill with an explicit stack, so a region as large as the screen needs no
// deep recursion. Pixels are marked as they are painted and never entered again,
// which keeps the fill finite whatever colour it paints with (even the colour the
// region already has, or the border colour itself through a pattern).
void Graph::FloodFill(int x, int y, int border) {
  if (x < 0 || x >= kScreenWidth || y < 0 || y >= kScreenHeight) return;
  if (surface_.At(x, y) == border) return;

  const std::size_t screenPixels = static_cast<std::size_t>(kScreenWidth) * kScreenHeight;
  if (fillMask_.size() != screenPixels) fillMask_.assign(screenPixels, 0);
  // The frame holds only colours 0-15, so a border outside them is never met;
  // 0xFF stands for it in the word-wide comparisons.
  const uint64_t borderBytes =
      0x0101010101010101ULL * static_cast<uint8_t>(border >= 0 && border <= 0x0F ? border : 0xFF);
  const auto rowAt = [&](int ry) {
    return FillRow{surface_.Row(ry), fillMask_.data() + static_cast<std::size_t>(ry) * kScreenWidth,
                   borderBytes, border};
  };

  fillStack_.clear();
  fillStack_.emplace_back(static_cast<int16_t>(x), static_cast<int16_t>(y));
  int minX = x;
  int maxX = x;
  int minY = y;
  int maxY = y;

  // Pushes one seed for every run of free pixels of row ry between columns xl and xr.
  const auto seedRow = [&](int ry, int xl, int xr) {
    const FillRow row = rowAt(ry);
    for (int sx = row.NextFree(xl, xr); sx <= xr; sx = row.NextFree(row.RunEnd(sx, xr) + 1, xr)) {
      fillStack_.emplace_back(static_cast<int16_t>(sx), static_cast<int16_t>(ry));
    }
  };

  while (!fillStack_.empty()) {
    const auto [px, py] = fillStack_.back();
    fillStack_.pop_back();
    const FillRow row = rowAt(py);
    if (!row.Free(px)) continue;

    const int xl = row.RunStart(px, 0);
    const int xr = row.RunEnd(px, kScreenWidth - 1);
    std::memset(fillMask_.data() + static_cast<std::size_t>(py) * kScreenWidth + xl, 1,
                static_cast<std::size_t>(xr - xl + 1));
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
