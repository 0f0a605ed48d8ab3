// Lines, rectangles and circles on the graphics surface, in the drawing colour,
// line style and thickness in force, clipped to the screen.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "machine/graph.h"
#include "machine/graph_raster.h"

namespace {

// Wide enough for i * delta with both near 2^32, so no coordinate overflows.
__extension__ typedef __int128 Wide;

bool PatternBit(uint16_t pattern, int64_t step) {
  return (pattern & (0x8000u >> (step & 15))) != 0;
}

// The b the midpoint walk of a circle of radius r has reached at column a: the
// largest b with b (b - 1) < r^2 - a^2, or -1 past the end of the circle.
int64_t OctantHeight(int64_t r, int64_t a) {
  const Wide t = Wide{r} * r - Wide{a} * a;
  if (t <= 0) return -1;
  auto b = static_cast<int64_t>((1.0L + std::sqrt(1.0L + 4.0L * static_cast<long double>(t))) / 2);
  while (b > 0 && Wide{b} * (b - 1) >= t) --b;
  while (Wide{b + 1} * b < t) ++b;
  return b;
}

// Columns p .. p + len - 1 of one row, a word at a time: a short run is blended
// into the word it starts, so the pixels after it keep their colours. A word that
// would reach past the surface's last byte (end) is written pixel by pixel.
void StoreRun(uint8_t* p, std::ptrdiff_t len, uint64_t colorBytes, const uint8_t* end) {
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

}  // namespace

// The long lines StrokeInside hands on (see graph_raster.h).
void StrokeLongInside(Surface& surface, int x1, int y1, int x2, int y2, uint8_t color) {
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

// A Bresenham line from (x1, y1) to (x2, y2). Step i along the major axis is drawn
// when bit i mod 16 of the pattern, counted from the top bit, is set, so a dash
// pattern restarts with every call. A thick line covers three rows when it is
// mostly horizontal and three columns otherwise. Only the steps that can reach
// the screen are walked, so far-away end points cost nothing. The clipping, the
// two fast paths and the stepping share one set of values, and every line drawn
// passes here, so they stay in one function.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
void Graph::DrawLine(int x1, int y1, int x2, int y2, uint16_t pattern, int thickness,
                     int color) {
  const Rect bounds = surface_.Bounds();
  if (pattern == 0xFFFF && thickness == NormWidth && bounds.Contains(x1, y1) &&
      bounds.Contains(x2, y2)) {
    StrokeInside(surface_, x1, y1, x2, y2, static_cast<uint8_t>(color));
    return;
  }
  const int64_t dx = int64_t{x2} - x1;
  const int64_t dy = int64_t{y2} - y1;
  const bool xMajor = std::llabs(dx) >= std::llabs(dy);

  // In the major axis' terms: a start m0 moving by ms per step over n steps, and a
  // minor start c0 moving by cs whenever the rounded slope says so.
  const int64_t m0 = xMajor ? x1 : y1;
  const int64_t c0 = xMajor ? y1 : x1;
  const int64_t major = xMajor ? dx : dy;
  const int64_t minor = xMajor ? dy : dx;
  const int64_t n = std::llabs(major);
  const int64_t ms = major < 0 ? -1 : 1;
  const int64_t cs = minor < 0 ? -1 : 1;
  const int64_t am = std::llabs(minor);
  const int64_t limit = (xMajor ? kScreenWidth : kScreenHeight) - 1;

  int64_t lo = 0;
  int64_t hi = n;
  if (ms > 0) {
    lo = std::max<int64_t>(lo, -m0);
    hi = std::min<int64_t>(hi, limit - m0);
  } else {
    lo = std::max<int64_t>(lo, m0 - limit);
    hi = std::min<int64_t>(hi, m0);
  }
  if (lo > hi) return;

  // A solid horizontal line is one run per row it covers.
  if (am == 0 && pattern == 0xFFFF && xMajor) {
    const int64_t xa = m0 + ms * lo;
    const int64_t xb = m0 + ms * hi;
    const int left = static_cast<int>(std::min(xa, xb));
    const int len = static_cast<int>(std::llabs(xb - xa)) + 1;
    const int rows = thickness == ThickWidth ? 1 : 0;
    for (int64_t y = c0 - rows; y <= c0 + rows; ++y) {
      if (y < 0 || y >= kScreenHeight) continue;
      std::memset(surface_.Row(static_cast<int>(y)) + left, color, static_cast<std::size_t>(len));
    }
    return;
  }

  // The minor coordinate at step i is c0 + cs * floor((2 i am + n) / 2n): the exact
  // line rounded to the nearest pixel, halves away from the start.
  const int64_t twoN = 2 * n;
  int64_t q = 0;
  int64_t r = 0;
  if (n > 0) {
    const Wide num = Wide{lo} * 2 * am + n;
    q = static_cast<int64_t>(num / twoN);
    r = static_cast<int64_t>(num % twoN);
  }
  const bool thick = thickness == ThickWidth;
  for (int64_t i = lo; i <= hi; ++i) {
    if (PatternBit(pattern, i)) {
      const int64_t m = m0 + ms * i;
      const int64_t c = c0 + cs * q;
      for (int64_t w = thick ? -1 : 0; w <= (thick ? 1 : 0); ++w) {
        const int64_t px = xMajor ? m : c + w;
        const int64_t py = xMajor ? c + w : m;
        if (px >= 0 && px < kScreenWidth && py >= 0 && py < kScreenHeight) {
          surface_.Row(static_cast<int>(py))[px] = static_cast<uint8_t>(color);
        }
      }
    }
    r += 2 * am;
    if (r >= twoN) {
      r -= twoN;
      ++q;
    }
  }
}

void Graph::Line(int x1, int y1, int x2, int y2) {
  DrawLine(x1, y1, x2, y2, linePattern_, lineThickness_, color_);
}

// The four edges as four lines, clockwise from the top left corner.
void Graph::Rectangle(int x1, int y1, int x2, int y2) {
  Line(x1, y1, x2, y1);
  Line(x2, y1, x2, y2);
  Line(x2, y2, x1, y2);
  Line(x1, y2, x1, y1);
}

namespace {

// The walk below for a circle that lies wholly on the surface: nothing to clip, and
// every value small enough for an int. The step down is taken by selects, not a
// branch: whether b drops at a given a follows no pattern a predictor could learn.
template <bool Thick>
void WalkCircleInside(uint8_t* centre, std::ptrdiff_t stride, int radius, uint8_t color) {
  std::ptrdiff_t a = 0;
  std::ptrdiff_t b = radius;
  std::ptrdiff_t d = 1 - radius;
  while (a <= b) {
    // The eight mirror images of (a, b): four where the circle runs mostly
    // horizontally, widened across rows, and four widened across columns.
    const std::ptrdiff_t rowSpots[4] = {a + b * stride, -a + b * stride, a - b * stride,
                                        -a - b * stride};
    const std::ptrdiff_t colSpots[4] = {b + a * stride, -b + a * stride, b - a * stride,
                                        -b - a * stride};
    for (int k = 0; k < 4; ++k) {
      centre[rowSpots[k]] = color;
      centre[colSpots[k]] = color;
      if constexpr (Thick) {
        centre[rowSpots[k] - stride] = color;
        centre[rowSpots[k] + stride] = color;
        centre[colSpots[k] - 1] = color;
        centre[colSpots[k] + 1] = color;
      }
    }
    const bool down = d >= 0;
    d += down ? 2 * (a - b) + 5 : 2 * a + 3;
    b -= down ? 1 : 0;
    ++a;
  }
}

}  // namespace

void Graph::CircleInside(int x, int y, int radius) {
  const auto stride = static_cast<std::ptrdiff_t>(surface_.Stride());
  uint8_t* centre = surface_.Row(y) + x;
  const auto color = static_cast<uint8_t>(color_);
  if (lineThickness_ == ThickWidth) {
    WalkCircleInside<true>(centre, stride, radius, color);
  } else {
    WalkCircleInside<false>(centre, stride, radius, color);
  }
}

// A midpoint circle in the drawing colour. The line pattern does not apply; a
// thick circle is widened across its curve: three rows where it runs mostly
// horizontally, three columns elsewhere. By design a radius-1 circle is the four
// pixels around the centre and leaves the centre itself unset. The octants'
// stepping and the thick circle's widening share the midpoint's state, so they
// stay in one function.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
void Graph::Circle(int x, int y, int radius) {
  if (radius < 0) return;
  const Rect bounds = surface_.Bounds();
  // A thick circle reaches one pixel further out.
  const int64_t reach = int64_t{radius} + 1;
  if (x - reach >= bounds.left && x + reach <= bounds.right && y - reach >= bounds.top &&
      y + reach <= bounds.bottom) {
    CircleInside(x, y, radius);
    return;
  }
  const int64_t cx = x;
  const int64_t cy = y;
  const int64_t rad = radius;
  // Only a ring that passes between the screen's nearest and farthest points
  // (with a margin for thickness and rounding) can touch it.
  const Wide nearX = cx - std::clamp<int64_t>(cx, 0, kScreenWidth - 1);
  const Wide nearY = cy - std::clamp<int64_t>(cy, 0, kScreenHeight - 1);
  if (nearX * nearX + nearY * nearY > Wide{rad + 2} * (rad + 2)) return;
  const Wide farX = std::max(std::llabs(cx), std::llabs(cx - (kScreenWidth - 1)));
  const Wide farY = std::max(std::llabs(cy), std::llabs(cy - (kScreenHeight - 1)));
  if (rad > 2 && farX * farX + farY * farY < Wide{rad - 2} * (rad - 2)) return;

  const bool thick = lineThickness_ == ThickWidth;
  const auto plot = [&](int64_t px, int64_t py, bool widenRows) {
    if (!thick) {
      if (px >= 0 && px < kScreenWidth && py >= 0 && py < kScreenHeight) {
        surface_.Row(static_cast<int>(py))[px] = static_cast<uint8_t>(color_);
      }
      return;
    }
    for (int w = -1; w <= 1; ++w) {
      const int64_t qx = widenRows ? px : px + w;
      const int64_t qy = widenRows ? py + w : py;
      if (qx >= 0 && qx < kScreenWidth && qy >= 0 && qy < kScreenHeight) {
        surface_.Row(static_cast<int>(qy))[qx] = static_cast<uint8_t>(color_);
      }
    }
  };
  // (a, b) with a <= b walks one eighth of the circle; its mirror images give the rest.
  const auto plot8 = [&](int64_t a, int64_t b) {
    plot(cx + a, cy + b, true);
    plot(cx - a, cy + b, true);
    plot(cx + a, cy - b, true);
    plot(cx - a, cy - b, true);
    plot(cx + b, cy + a, false);
    plot(cx - b, cy + a, false);
    plot(cx + b, cy - a, false);
    plot(cx - b, cy - a, false);
  };
  // The walk along a visits only the stretches where a mirror image can land on
  // the screen, that is where cx +- a or cy +- a lies within a pixel of it, so a
  // huge circle costs no more than a small one. Each stretch is entered with the
  // b and the decision value the whole walk would have reached there.
  std::array<std::pair<int64_t, int64_t>, 4> stretches = {{
      {-1 - cx, kScreenWidth - cx},
      {cx - kScreenWidth, cx + 1},
      {-1 - cy, kScreenHeight - cy},
      {cy - kScreenHeight, cy + 1},
  }};
  std::sort(stretches.begin(), stretches.end());
  int64_t a = 0;
  int64_t b = rad;
  Wide d = 1 - rad;
  for (const auto& [from, to] : stretches) {
    if (to < a) continue;
    if (from > a) {
      a = from;
      b = OctantHeight(rad, a);
      d = Wide{a + 1} * (a + 1) + Wide{b} * b - b - Wide{rad} * rad;
    }
    while (a <= b && a <= to) {
      plot8(a, b);
      if (d < 0) {
        d += 2 * a + 3;
      } else {
        d += 2 * (a - b) + 5;
        --b;
      }
      ++a;
    }
    if (a > b) break;
  }
}
