// FloodFill: paints the region around a seed, up to a border colour, with the fill
// in force.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "machine/graph.h"

namespace {

constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
constexpr uint64_t kHigh = 0x8080808080808080ULL;

// A pixel the fill has reached: bit 7, which no colour has. A span is painted
// with the fill as it is found, bit 7 set beside the colour; once the fill has
// found them all, bit 7 is cleared again. So the fill needs no marks of its own
// the size of the screen, and a pixel painted in the colour the region already
// had is still told apart from one not yet reached.
constexpr uint8_t kReached = 0x80;

// One row of the surface, read eight pixels at a time. A pixel is free when it is
// not the border colour and not yet reached.
struct FillRow {
  const uint8_t* pixels;
  uint64_t borderBytes;  // the border colour in every byte
  int border;

  bool Free(int x) const { return pixels[x] != border && (pixels[x] & kReached) == 0; }

  // Bit 7 of each byte is set where pixels x..x+7 are free.
  uint64_t FreeBits(int x) const {
    uint64_t p;
    std::memcpy(&p, pixels + x, 8);
    const uint64_t diff = p ^ borderBytes;
    const uint64_t notBorder = (((diff & kLow7) + kLow7) | diff) & kHigh;
    return notBorder & ~p;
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

// Paints pixels xl..xr of row y with the fill in force, bit 7 set on each. The
// pattern repeats every eight columns from the left edge of the screen: a set
// bit takes the fill colour, a clear bit the background colour 0.
void Graph::PaintReached(int y, int xl, int xr) {
  const uint8_t bits = fillPattern_[static_cast<std::size_t>(y) & 7];
  uint8_t* row = surface_.Row(y);
  if (bits == 0xFF || bits == 0x00) {
    const uint8_t colour = bits == 0xFF ? static_cast<uint8_t>(fillColor_) : uint8_t{0};
    std::memset(row + xl, colour | kReached, static_cast<std::size_t>(xr - xl + 1));
    return;
  }
  for (int x = xl; x <= xr; ++x) {
    row[x] = static_cast<uint8_t>(
        ((bits & (0x80 >> (x & 7))) != 0 ? static_cast<uint8_t>(fillColor_) : uint8_t{0}) | kReached);
  }
}

// A span fill with an explicit stack, so a region as large as the screen needs no
// deep recursion. Pixels are marked reached as their span is found and never
// entered again, which keeps the fill finite whatever colour it paints with (even
// the colour the region already has, or the border colour itself through a
// pattern). The region painted is every free pixel joined to the seed through free
// pixels, whatever order the spans are found in.
//
// Each seed remembers the span it was found from (its parent, one row back): that
// span is reached already, so of the row back only the parts the new span reaches
// beyond it need looking at.
void Graph::FloodFill(int x, int y, int border) {
  const Rect bounds = surface_.Bounds();
  if (!bounds.Contains(x, y) || surface_.At(x, y) == border) return;

  // The frame holds only colours 0-15, so a border outside them is never met;
  // 0xFF stands for it in the word-wide comparisons.
  const uint64_t borderBytes =
      0x0101010101010101ULL * static_cast<uint8_t>(border >= 0 && border <= 0x0F ? border : 0xFF);
  const auto rowAt = [&](int ry) { return FillRow{surface_.Row(ry), borderBytes, border}; };

  // The seed has no parent: an empty one, and both rows around it looked at in full.
  fillStack_.clear();
  fillStack_.push_back(FillSeed{static_cast<int16_t>(x), static_cast<int16_t>(y), 1, 0, 0});
  Rect reached{x, y, x, y};

  // Pushes one seed for every run of free pixels of row ry between columns xl and
  // xr, found from the span [pl, pr] one row back in direction dir.
  const auto seedRow = [&](int ry, int xl, int xr, int pl, int pr, int dir) {
    const FillRow row = rowAt(ry);
    for (int sx = row.NextFree(xl, xr); sx <= xr; sx = row.NextFree(row.RunEnd(sx, xr) + 1, xr)) {
      fillStack_.push_back(FillSeed{static_cast<int16_t>(sx), static_cast<int16_t>(ry),
                                    static_cast<int16_t>(pl), static_cast<int16_t>(pr),
                                    static_cast<int16_t>(dir)});
    }
  };

  while (!fillStack_.empty()) {
    const FillSeed seed = fillStack_.back();
    fillStack_.pop_back();
    const int py = seed.y;
    const FillRow row = rowAt(py);
    if (!row.Free(seed.x)) continue;

    const int xl = row.RunStart(seed.x, bounds.left);
    const int xr = row.RunEnd(seed.x, bounds.right);
    PaintReached(py, xl, xr);
    reached = Rect{std::min(reached.left, xl), std::min(reached.top, py),
                   std::max(reached.right, xr), std::max(reached.bottom, py)};

    const int dir = seed.dir;
    for (const int step : {-1, 1}) {
      const int ry = py + step;
      if (ry < bounds.top || ry > bounds.bottom) continue;
      if (dir != 0 && step == -dir) {
        // The row back: only beyond the parent span.
        if (xl < seed.parentLeft) seedRow(ry, xl, seed.parentLeft - 1, xl, xr, step);
        if (xr > seed.parentRight) seedRow(ry, seed.parentRight + 1, xr, xl, xr, step);
      } else {
        seedRow(ry, xl, xr, xl, xr, step);
      }
    }
  }

  // Every pixel of the rectangle the fill reached that has bit 7 was painted by
  // it; the others have a colour of 0-15. A word of eight columns at a time.
  static_assert(kScreenWidth % 8 == 0, "whole words of eight columns make up each row");
  const int firstWord = reached.left & ~7;
  for (int ry = reached.top; ry <= reached.bottom; ++ry) {
    uint8_t* pixels = surface_.Row(ry);
    for (int wx = firstWord; wx <= reached.right; wx += 8) {
      uint64_t word;
      std::memcpy(&word, pixels + wx, sizeof word);
      word &= ~kHigh;
      std::memcpy(pixels + wx, &word, sizeof word);
    }
  }
}
