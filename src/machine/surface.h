// The storage of a picture: a width x height grid of 8-bit colour numbers, row by
// row, and the few bulk writes the drawing operations build on. It knows nothing of
// drawing colours, styles or clipping rules; callers clip to Bounds() first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "machine/rect.h"

class Surface {
 public:
  Surface(int width, int height)
      : width_(width),
        height_(height),
        pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0) {}

  int Width() const { return width_; }
  int Height() const { return height_; }
  Rect Bounds() const { return {0, 0, width_ - 1, height_ - 1}; }

  // Rows and pixels by position; the position must lie inside Bounds().
  uint8_t* Row(int y) { return pixels_.data() + Offset(0, y); }
  const uint8_t* Row(int y) const { return pixels_.data() + Offset(0, y); }
  uint8_t At(int x, int y) const { return pixels_[Offset(x, y)]; }
  void Set(int x, int y, uint8_t color) { pixels_[Offset(x, y)] = color; }

  const uint8_t* Pixels() const { return pixels_.data(); }
  std::size_t Stride() const { return static_cast<std::size_t>(width_); }

  void Clear(uint8_t color = 0) { std::memset(pixels_.data(), color, pixels_.size()); }
  // Columns x1..x2 of row y, all inside Bounds(), in one colour.
  void FillRun(int x1, int x2, int y, uint8_t color) {
    std::memset(Row(y) + x1, color, static_cast<std::size_t>(x2 - x1 + 1));
  }

 private:
  std::size_t Offset(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
           static_cast<std::size_t>(x);
  }

  int width_;
  int height_;
  std::vector<uint8_t> pixels_;
};
