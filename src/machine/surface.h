// The storage of a picture: a width x height grid of 8-bit colour numbers, row by
// row, and the few bulk writes the drawing operations build on. It knows nothing of
// drawing colours, styles or clipping rules; callers clip to Bounds() first.
//
// The pixels start as zero pages from calloc (a frame's size comes straight
// from the kernel, already zero), and clearing to 0 a surface nothing has
// written to yet writes nothing: a page of the frame is touched only once
// something is drawn on it, so a fresh process does not fault in the whole
// 300 KB frame at its start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "machine/rect.h"

class Surface {
 public:
  Surface(int width, int height)
      : width_(width),
        height_(height),
        size_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)),
        pixels_(static_cast<uint8_t*>(std::calloc(size_ > 0 ? size_ : 1, 1))) {
    if (!pixels_) throw std::bad_alloc();
  }

  int Width() const { return width_; }
  int Height() const { return height_; }
  Rect Bounds() const { return {0, 0, width_ - 1, height_ - 1}; }

  // Rows and pixels by position; the position must lie inside Bounds().
  uint8_t* Row(int y) {
    written_ = true;
    return pixels_.get() + Offset(0, y);
  }
  const uint8_t* Row(int y) const { return pixels_.get() + Offset(0, y); }
  uint8_t At(int x, int y) const { return pixels_[Offset(x, y)]; }
  void Set(int x, int y, uint8_t color) {
    written_ = true;
    pixels_[Offset(x, y)] = color;
  }

  const uint8_t* Pixels() const { return pixels_.get(); }
  std::size_t Stride() const { return static_cast<std::size_t>(width_); }

  void Clear(uint8_t color = 0) {
    if (color == 0 && !written_) return;  // still the zero pages it started as
    std::memset(pixels_.get(), color, size_);
    written_ = true;
  }
  // Columns x1..x2 of row y, all inside Bounds(), in one colour.
  void FillRun(int x1, int x2, int y, uint8_t color) {
    std::memset(Row(y) + x1, color, static_cast<std::size_t>(x2 - x1 + 1));
  }

 private:
  struct Free {
    void operator()(uint8_t* p) const { std::free(p); }
  };

  std::size_t Offset(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
           static_cast<std::size_t>(x);
  }

  int width_;
  int height_;
  std::size_t size_;
  std::unique_ptr<uint8_t[], Free> pixels_;
  // Whether anything has been written since the calloc: every writer above
  // sets it, as each hands out or writes through a pointer into the pixels.
  bool written_ = false;
};
