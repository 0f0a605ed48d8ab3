// The innermost loops of a solid thin line whose every pixel lies on the surface,
// shared by Line, the stroked text and the glyph cache (whose strokes are mostly
// a few pixels long, so these are kept inline for them).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "machine/surface.h"

// Columns p .. p + len - 1 of one row, a word at a time: a short run is blended
// into the word it starts, so the pixels after it keep their colours. A word that
// would reach past the surface's last byte (end) is written pixel by pixel.
inline void StoreRun(uint8_t* p, std::ptrdiff_t len, uint64_t colorBytes, const uint8_t* end) {
  if (end - p < 8) {
    for (std::ptrdiff_t k = 0; k < len; ++k) p[k] = static_cast<uint8_t>(colorBytes);
    return;
  }
  if (len <= 8) {
    const uint64_t mask = ~uint64_t{0} >> (64 - 8 * len);
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    word = (word & ~mask) | (colorBytes & mask);
    std::memcpy(p, &word, sizeof word);
    return;
  }
  // Whole words, the last one overlapping the one before it.
  for (std::ptrdiff_t k = 0; k + 8 < len; k += 8) std::memcpy(p + k, &colorBytes, 8);
  std::memcpy(p + len - 8, &colorBytes, 8);
}

// The pixel of step i along the longer axis is moved floor((2 i am + n) / 2n)
// along the shorter one (am and n the lengths along the shorter and the longer
// axis): the exact line rounded to the nearest pixel, halves away from the start.

// Calls plot(p) with the element of each pixel of the line that starts at start
// and runs dx columns and dy rows on, in rows stride elements apart: the running
// remainder of the division above, exact for a line of any length a screen can
// hold. Selects instead of branches: a stroke's steps follow no pattern a branch
// predictor could learn.
template <class Pixel, class Plot>
inline void WalkLine(Pixel* start, std::ptrdiff_t stride, int dx, int dy, Plot&& plot) {
  const bool xMajor = std::abs(dx) >= std::abs(dy);
  const auto n = static_cast<uint32_t>(xMajor ? std::abs(dx) : std::abs(dy));
  const auto am = static_cast<uint32_t>(xMajor ? std::abs(dy) : std::abs(dx));
  const std::ptrdiff_t xStep = dx < 0 ? -1 : 1;
  const std::ptrdiff_t yStep = dy < 0 ? -stride : stride;
  const std::ptrdiff_t majorStep = xMajor ? xStep : yStep;
  const std::ptrdiff_t minorStep = xMajor ? yStep : xStep;
  Pixel* minorAt = start;
  std::ptrdiff_t along = 0;
  uint32_t remainder = n;
  for (uint32_t i = 0; i <= n; ++i) {
    plot(minorAt + along);
    along += majorStep;
    remainder += 2 * am;
    const bool carry = remainder >= 2 * n;
    remainder -= carry ? 2 * n : 0;
    minorAt += carry ? minorStep : 0;
  }
}

// The line (x1, y1)-(x2, y2) in color.
inline void StrokeInside(Surface& surface, int x1, int y1, int x2, int y2, uint8_t color) {
  const int dx = x2 - x1;
  const int dy = y2 - y1;
  const bool xMajor = std::abs(dx) >= std::abs(dy);
  const auto n = static_cast<uint32_t>(xMajor ? std::abs(dx) : std::abs(dy));
  const auto am = static_cast<uint32_t>(xMajor ? std::abs(dy) : std::abs(dx));
  const auto stride = static_cast<std::ptrdiff_t>(surface.Stride());
  const std::ptrdiff_t xStep = dx < 0 ? -1 : 1;
  const std::ptrdiff_t yStep = dy < 0 ? -stride : stride;
  const std::ptrdiff_t majorStep = xMajor ? xStep : yStep;
  const std::ptrdiff_t minorStep = xMajor ? yStep : xStep;
  uint8_t* minorAt = surface.Row(y1) + x1;
  std::ptrdiff_t along = 0;
  if (n < 32 || n >= 4096) {
    // Short strokes (and lines longer than any screen).
    WalkLine(minorAt, stride, dx, dy, [color](uint8_t* pixel) { *pixel = color; });
    return;
  }
  // Long lines: the division as a multiplication by a rounded-up reciprocal. With
  // the error e < 2n of the reciprocal, the quotient is exact while numerator * e
  // < 2^40, and numerator * e < (2 n^2 + n) 2n < 2^40 for n < 4096. The product is
  // kept as a running sum, and each pixel's place is worked out from it afresh, so
  // no chain of comparisons runs from one pixel to the next.
  constexpr int kShift = 40;
  constexpr uint32_t kRunsFrom = 4;
  const uint64_t divisor = 2 * uint64_t{n};
  const uint64_t reciprocal = ((uint64_t{1} << kShift) + divisor - 1) / divisor;
  const uint64_t increment = 2 * uint64_t{am} * reciprocal;
  uint64_t product = uint64_t{n} * reciprocal;
  if constexpr (std::endian::native == std::endian::little) {
    if (xMajor && am > 0 && n >= kRunsFrom * am) {
      // A flat line: a run of pixels a row, row j holding the steps from
      // first_j = ceil((2j - 1) n / 2am) on. The same rounding by a reciprocal is
      // exact here too: the numerator stays under 2am (n + 1) and the error under
      // 2am <= n / 2. Runs shorter than kRunsFrom cost more than single pixels.
      const uint64_t rowDivisor = 2 * uint64_t{am};
      const uint64_t rowReciprocal = ((uint64_t{1} << kShift) + rowDivisor - 1) / rowDivisor;
      uint64_t rowProduct = (uint64_t{n} + rowDivisor - 1) * rowReciprocal;
      const uint64_t rowIncrement = 2 * uint64_t{n} * rowReciprocal;
      const uint64_t colorBytes = 0x0101010101010101ULL * color;
      const uint8_t* surfaceEnd = surface.Row(surface.Height() - 1) + surface.Width();
      std::ptrdiff_t rowOffset = 0;
      std::ptrdiff_t first = 0;
      for (uint32_t j = 0; j <= am; ++j) {
        const auto next = j == am ? static_cast<std::ptrdiff_t>(n) + 1
                                  : static_cast<std::ptrdiff_t>(rowProduct >> kShift);
        const std::ptrdiff_t start = majorStep > 0 ? first : 1 - next;
        StoreRun(minorAt + rowOffset + start, next - first, colorBytes, surfaceEnd);
        first = next;
        rowOffset += minorStep;
        rowProduct += rowIncrement;
      }
      return;
    }
  }
  // Four pixels a turn, each placed from its own copy of the sum.
  uint32_t left = n + 1;
  for (; left >= 4; left -= 4) {
    const auto minor0 = static_cast<std::ptrdiff_t>(product >> kShift);
    const auto minor1 = static_cast<std::ptrdiff_t>((product + increment) >> kShift);
    const auto minor2 = static_cast<std::ptrdiff_t>((product + 2 * increment) >> kShift);
    const auto minor3 = static_cast<std::ptrdiff_t>((product + 3 * increment) >> kShift);
    minorAt[along + minor0 * minorStep] = color;
    minorAt[along + majorStep + minor1 * minorStep] = color;
    minorAt[along + 2 * majorStep + minor2 * minorStep] = color;
    minorAt[along + 3 * majorStep + minor3 * minorStep] = color;
    along += 4 * majorStep;
    product += 4 * increment;
  }
  for (; left > 0; --left) {
    minorAt[along + static_cast<std::ptrdiff_t>(product >> kShift) * minorStep] = color;
    along += majorStep;
    product += increment;
  }
}
