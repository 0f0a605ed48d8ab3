// The innermost loop of a solid thin line whose every pixel lies on the surface,
// shared by Line, the stroked text and the glyph cache. A glyph's strokes are a
// few pixels each, so the walk of a short line is kept inline for them; longer
// lines have a faster walk of their own, out of line.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "machine/surface.h"

// The pixel of step i along the longer axis is moved floor((2 i am + n) / 2n)
// along the shorter one (am and n the lengths along the shorter and the longer
// axis): the exact line rounded to the nearest pixel, halves away from the start.
//
// Lines of 32 to 4095 pixels along their longer axis, which StrokeInside hands on:
// out of line, in graph_line.cpp.
void StrokeLongInside(Surface& surface, int x1, int y1, int x2, int y2, uint8_t color);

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

// Short strokes (and lines longer than any screen) are walked here, inline: a
// glyph's strokes are a few pixels each, so the call would cost as much as the walk.
inline void StrokeInside(Surface& surface, int x1, int y1, int x2, int y2, uint8_t color) {
  const int dx = x2 - x1;
  const int dy = y2 - y1;
  const int n = std::max(std::abs(dx), std::abs(dy));
  if (n >= 32 && n < 4096) {
    StrokeLongInside(surface, x1, y1, x2, y2, color);
    return;
  }
  WalkLine(surface.Row(y1) + x1, static_cast<std::ptrdiff_t>(surface.Stride()), dx, dy,
           [color](uint8_t* pixel) { *pixel = color; });
}
