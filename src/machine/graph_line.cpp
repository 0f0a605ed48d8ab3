// Lines, rectangles and circles on the graphics surface, in the drawing colour,
// line style and thickness in force, clipped to the screen.
#include <algorithm>
#include <array>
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

}  // namespace

// A Bresenham line from (x1, y1) to (x2, y2). Step i along the major axis is drawn
// when bit i mod 16 of the pattern, counted from the top bit, is set, so a dash
// pattern restarts with every call. A thick line covers three rows when it is
// mostly horizontal and three columns otherwise. Only the steps that can reach
// the screen are walked, so far-away end points cost nothing. The clipping, the
// two fast paths and the stepping share one set of values, and every line drawn
// passes here, so they stay in one function.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
void Graph::DrawLine(int x1, int y1, int x2, int y2, uint16_t pattern, int thickness, int color) {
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
