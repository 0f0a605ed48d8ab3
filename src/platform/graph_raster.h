// The innermost loop of a solid thin line whose every pixel lies on the surface,
// shared by Line and the stroked text (whose strokes are mostly a few pixels
// long, so this is kept inline for them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/surface.h"

// The pixel of step i along the longer axis is moved floor((2 i am + n) / 2n)
// along the shorter one (am and n the lengths along the shorter and the longer
// axis): the exact line rounded to the nearest pixel, halves away from the start.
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
    // Short strokes (and lines longer than any screen): the running remainder of
    // the division above.
    // Selects instead of branches: a stroke's steps follow no pattern a branch
    // predictor could learn.
    uint32_t remainder = n;
    for (uint32_t i = 0; i <= n; ++i) {
      minorAt[along] = color;
      along += majorStep;
      remainder += 2 * am;
      const bool carry = remainder >= 2 * n;
      remainder -= carry ? 2 * n : 0;
      minorAt += carry ? minorStep : 0;
    }
    return;
  }
  // Long lines: the division as a multiplication by a rounded-up reciprocal. With
  // the error e < 2n of the reciprocal, the quotient is exact while numerator * e
  // < 2^40, and numerator * e < (2 n^2 + n) 2n < 2^40 for n < 4096. Each step's
  // quotient is worked out on its own, so no chain of comparisons runs from one
  // pixel to the next.
  constexpr int kShift = 40;
  const uint64_t divisor = 2 * uint64_t{n};
  const uint64_t reciprocal = ((uint64_t{1} << kShift) + divisor - 1) / divisor;
  uint64_t numerator = n;
  uint64_t minor = 0;
  for (uint32_t i = 0; i <= n; ++i) {
    const uint64_t next = (numerator * reciprocal) >> kShift;
    minorAt += next != minor ? minorStep : 0;
    minor = next;
    minorAt[along] = color;
    along += majorStep;
    numerator += 2 * uint64_t{am};
  }
}
