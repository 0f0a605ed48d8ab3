// A rectangle of pixels given by its inclusive edges, and the one intersection
// every drawing operation clips with before it touches a pixel.
#pragma once

#include <algorithm>
#include <cstdint>

struct Rect {
  int left = 0;
  int top = 0;
  int right = -1;  // inclusive; a rectangle with right < left or bottom < top is empty
  int bottom = -1;

  // The rectangle spanned by two opposite corners given in any order.
  static constexpr Rect FromCorners(int x1, int y1, int x2, int y2) {
    return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
  }

  constexpr bool IsEmpty() const { return right < left || bottom < top; }
  // Sizes in 64 bits: a rectangle given by far-off corners can span more than an int.
  constexpr int64_t Width() const { return IsEmpty() ? 0 : int64_t{right} - left + 1; }
  constexpr int64_t Height() const { return IsEmpty() ? 0 : int64_t{bottom} - top + 1; }
  constexpr bool Contains(int x, int y) const {
    return x >= left && x <= right && y >= top && y <= bottom;
  }
  constexpr bool Contains(const Rect& other) const {
    return other.left >= left && other.right <= right && other.top >= top && other.bottom <= bottom;
  }

  // The part of this rectangle that also lies in other; empty when they do not meet.
  constexpr Rect Intersected(const Rect& other) const {
    return {std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
            std::min(bottom, other.bottom)};
  }

  constexpr bool operator==(const Rect&) const = default;
};
