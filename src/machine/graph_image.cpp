// Filled bars and the capture and placing of images: the operations that work a
// whole row of pixels at a time.
#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>

#include "machine/graph.h"

namespace {

constexpr uint64_t kLowNibbles = 0x0F0F0F0F0F0F0F0FULL;

struct CopyPixels {
  template <class Word>
  static Word Apply(Word /*dst*/, Word src) {
    return src;
  }
};
struct XorPixels {
  template <class Word>
  static Word Apply(Word dst, Word src) {
    return static_cast<Word>(dst ^ src);
  }
};
struct OrPixels {
  template <class Word>
  static Word Apply(Word dst, Word src) {
    return static_cast<Word>(dst | src);
  }
};

// Sizeof(Word) pixels of the screen combined with the image's, kept to colours 0-15.
template <class Word, class Op>
Word Combine(const uint8_t* dst, const uint8_t* src) {
  Word d;
  Word s;
  std::memcpy(&d, dst, sizeof d);
  std::memcpy(&s, src, sizeof s);
  return static_cast<Word>(Op::Apply(d, s) & static_cast<Word>(kLowNibbles));
}

// One row of w >= sizeof(Word) pixels, a word at a time. The last word may overlap
// the one before it, so it is worked out before anything in the row is written:
// the overlapping pixels then receive the same value twice, which keeps XOR right.
template <class Word, class Op>
void PutRow(uint8_t* dst, const uint8_t* src, std::size_t w) {
  constexpr std::size_t n = sizeof(Word);
  const std::size_t last = w - n;
  const Word tail = Combine<Word, Op>(dst + last, src + last);
  for (std::size_t i = 0; i < last; i += n) {
    const Word word = Combine<Word, Op>(dst + i, src + i);
    std::memcpy(dst + i, &word, n);
  }
  std::memcpy(dst + last, &tail, n);
}

// Sixteen pixels as one vector, for images as narrow as the diskette.
typedef uint8_t Pixels16 __attribute__((vector_size(16)));

// 0xFF for the first w bytes of the sixteen read at kRowMask + 16 - w.
constexpr std::array<uint8_t, 32> kRowMask = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                              0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The first rows of 8-16 pixels a vector at a time: the row's pixels and those
// after it up to sixteen are read, and the ones after it are given back unchanged
// (the image's are combined, the rest taken as colour 0, which OR and XOR leave
// as they are). Both reads must stay inside their buffers, so the image's last
// row and a row ending at the surface's last byte are left to the caller, which
// is told how many rows were put.
template <class Op>
int PutRowsBy16(uint8_t* dst, std::size_t stride, const uint8_t* src, std::size_t w, int rows,
                std::size_t imageBytes, bool lastRowAtSurfaceEnd) {
  if (imageBytes < 16) return 0;
  const int whole = std::min<int>(rows - (lastRowAtSurfaceEnd ? 1 : 0),
                                  static_cast<int>((imageBytes - 16) / w) + 1);
  Pixels16 mask;
  std::memcpy(&mask, kRowMask.data() + 16 - w, sizeof mask);
  const Pixels16 low = mask & 0x0F;
  for (int r = 0; r < whole; ++r, src += w, dst += stride) {
    Pixels16 d;
    Pixels16 s;
    std::memcpy(&d, dst, sizeof d);
    std::memcpy(&s, src, sizeof s);
    Pixels16 out;
    if constexpr (std::is_same_v<Op, CopyPixels>) {
      out = (d & ~mask) | (s & low);
    } else {
      out = Op::Apply(d, s & low);
    }
    std::memcpy(dst, &out, sizeof out);
  }
  return std::max(whole, 0);
}

template <class Op>
void PutRows(Surface& surface, int x, int y, int rows, const Image& image) {
  const auto w = static_cast<std::size_t>(image.width);
  const uint8_t* src = image.pixels.data();
  if (w >= 8 && w <= 16) {
    const bool lastRowAtSurfaceEnd = y + rows == surface.Height() && x + 16 > surface.Width();
    const int done = PutRowsBy16<Op>(surface.Row(y) + x, surface.Stride(), src, w, rows,
                                     image.pixels.size(), lastRowAtSurfaceEnd);
    src += static_cast<std::size_t>(done) * w;
    y += done;
    rows -= done;
    // Images as narrow as the diskette, put at every step of a flight: two words
    // a row, the second overlapping the first.
    const std::size_t last = w - 8;
    const std::size_t stride = surface.Stride();
    uint8_t* dst = surface.Row(y) + x;
    for (int r = 0; r < rows; ++r, src += w, dst += stride) {
      const uint64_t head = Combine<uint64_t, Op>(dst, src);
      const uint64_t tail = Combine<uint64_t, Op>(dst + last, src + last);
      std::memcpy(dst, &head, sizeof head);
      std::memcpy(dst + last, &tail, sizeof tail);
    }
    return;
  }
  for (int r = 0; r < rows; ++r, src += w) {
    uint8_t* dst = surface.Row(y + r) + x;
    if (w >= 8) {
      PutRow<uint64_t, Op>(dst, src, w);
    } else if (w >= 4) {
      PutRow<uint32_t, Op>(dst, src, w);
    } else {
      for (std::size_t i = 0; i < w; ++i) dst[i] = Combine<uint8_t, Op>(dst + i, src + i);
    }
  }
}

}  // namespace

void Graph::FillSpan(int x1, int x2, int y) {
  const uint8_t bits = fillPattern_[static_cast<std::size_t>(y) & 7];
  if (bits == 0xFF || bits == 0x00) {
    surface_.FillRun(x1, x2, y, bits == 0xFF ? static_cast<uint8_t>(fillColor_) : uint8_t{0});
    return;
  }
  // The pattern repeats every eight columns from the left edge of the screen:
  // a set bit takes the fill colour, a clear bit the background colour 0.
  uint8_t* row = surface_.Row(y);
  for (int x = x1; x <= x2; ++x) {
    row[x] = (bits & (0x80 >> (x & 7))) ? static_cast<uint8_t>(fillColor_) : uint8_t{0};
  }
}

void Graph::Bar(int x1, int y1, int x2, int y2) {
  const Rect area = Rect::FromCorners(x1, y1, x2, y2).Intersected(surface_.Bounds());
  if (area.IsEmpty()) return;
  for (int y = area.top; y <= area.bottom; ++y) FillSpan(area.left, area.right, y);
}

unsigned Graph::ImageSize(int x1, int y1, int x2, int y2) const {
  const Rect area = Rect::FromCorners(x1, y1, x2, y2);
  return kImageHeaderBytes +
         static_cast<unsigned>(area.Width()) * static_cast<unsigned>(area.Height());
}

void Graph::GetImage(int x1, int y1, int x2, int y2, Image& image) const {
  const Rect area = Rect::FromCorners(x1, y1, x2, y2);
  image.width = static_cast<int>(area.Width());
  image.height = static_cast<int>(area.Height());
  image.pixels.assign(static_cast<std::size_t>(area.Width() * area.Height()), 0);
  // The part off the surface reads as colour 0.
  const Rect shown = area.Intersected(surface_.Bounds());
  if (shown.IsEmpty()) return;
  const auto width = static_cast<std::size_t>(image.width);
  for (int y = shown.top; y <= shown.bottom; ++y) {
    uint8_t* dst = image.pixels.data() + static_cast<std::size_t>(y - area.top) * width +
                   static_cast<std::size_t>(shown.left - area.left);
    std::memcpy(dst, surface_.Row(y) + shown.left, static_cast<std::size_t>(shown.Width()));
  }
}

// An image is placed whole or not at all, except that rows below the screen are cut.
void Graph::PutImage(int x, int y, const Image& image, PutMode mode) {
  const int w = image.width;
  const int h = image.height;
  if (w <= 0 || h <= 0 ||
      image.pixels.size() < static_cast<std::size_t>(w) * static_cast<std::size_t>(h)) {
    return;
  }
  const Rect bounds = surface_.Bounds();
  if (x < bounds.left || y < bounds.top || y > bounds.bottom || int64_t{x} + w - 1 > bounds.right) {
    return;
  }
  const int rows = std::min(h, bounds.bottom - y + 1);
  switch (mode) {
    case PutMode::CopyPut: PutRows<CopyPixels>(surface_, x, y, rows, image); break;
    case PutMode::XORPut: PutRows<XorPixels>(surface_, x, y, rows, image); break;
    case PutMode::OrPut: PutRows<OrPixels>(surface_, x, y, rows, image); break;
  }
}
