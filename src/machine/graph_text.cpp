// Text on the graphics surface: the text style, OutText and the text metrics, in
// the 8 x 8 bitmap font or in one of the stroked fonts read from disk when first used.
#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

#include "machine/fonts/fonts.h"
#include "machine/graph.h"
#include "machine/graph_raster.h"

namespace {

constexpr int kGlyphSize = 8;
constexpr int kMaxTextSize = 10;

}  // namespace

// The shelf reads a stroked font the first time it is asked for, and does not
// look again for one that failed.
bool Graph::LoadStrokedFont(int font) {
  return fonts_ != nullptr &&
         fonts_->Find(font == TriplexFont ? kTriplexFontFile : kSansSerifFontFile) != nullptr;
}

const StrokedFont* Graph::CurrentStrokedFont() {
  if (fonts_ == nullptr || font_ == DefaultFont) return nullptr;
  return fonts_->Find(font_ == TriplexFont ? kTriplexFontFile : kSansSerifFontFile);
}
// Sizes run from 1 to 10. A stroked font that cannot be loaded (or a font number
// this surface does not have) reports grFontNotFound and leaves the 8 x 8 font at
// size 1 in force, so the caller's text still appears.
void Graph::SetTextStyle(int font, int direction, int size) {
  if (direction != HorizDir) {
    result_ = grError;
    return;
  }
  const int clamped = std::clamp(size, 1, kMaxTextSize);
  if (font == DefaultFont) {
    font_ = DefaultFont;
    textSize_ = clamped;
    return;
  }
  if ((font == TriplexFont || font == SansSerifFont) && LoadStrokedFont(font)) {
    font_ = font;
    textSize_ = clamped;
    return;
  }
  result_ = grFontNotFound;
  font_ = DefaultFont;
  textSize_ = 1;
}

int Graph::TextWidth(std::string_view text) {
  if (const StrokedFont* stroked = CurrentStrokedFont()) return stroked->Width(text, textSize_);
  return static_cast<int>(text.size()) * kGlyphSize * textSize_;
}

int Graph::TextHeight(std::string_view /*text*/) {
  if (const StrokedFont* stroked = CurrentStrokedFont()) return stroked->Height(textSize_);
  return kGlyphSize * textSize_;
}

namespace {

// A rectangle given by 64-bit edges, cut to what an int can hold: far enough off
// any surface that clipping gives the same answer.
inline Rect ClampedRect(int64_t left, int64_t top, int64_t right, int64_t bottom) {
  const auto clamp = [](int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  };
  return {clamp(left), clamp(top), clamp(right), clamp(bottom)};
}

// For each pattern of eight glyph pixels, the eight bytes that pick them: 0xFF
// where the glyph is set, leftmost pixel first in memory.
constexpr auto kGlyphRowMasks = [] {
  std::array<std::array<uint8_t, 8>, 256> masks{};
  for (std::size_t bits = 0; bits < 256; ++bits) {
    for (std::size_t col = 0; col < 8; ++col) {
      masks[bits][col] = (bits & (0x80u >> col)) != 0 ? 0xFF : 0x00;
    }
  }
  return masks;
}();

}  // namespace

// Draws the set pixels of each 8 x 8 glyph as size x size blocks; clear pixels
// leave the screen as it is.
void Graph::DrawDefaultText(std::string_view text, int x, int y) {
  const Rect bounds = surface_.Bounds();
  const auto color = static_cast<uint8_t>(color_);
  const int64_t size = textSize_;
  const int64_t cell = kGlyphSize * size;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int64_t left = x + static_cast<int64_t>(i) * cell;
    if (left > bounds.right) break;
    const Rect cellRect = ClampedRect(left, y, left + cell - 1, int64_t{y} + cell - 1);
    if (cellRect.Intersected(bounds).IsEmpty()) continue;
    const uint8_t* glyph = DefaultGlyph(static_cast<uint8_t>(text[i]));
    if (size == 1 && bounds.Contains(cellRect)) {
      // The common case: each glyph row is one word of the screen row, blended
      // through its mask.
      const uint64_t colorBytes = 0x0101010101010101ULL * color;
      for (int row = 0; row < kGlyphSize; ++row) {
        uint64_t mask;
        std::memcpy(&mask, kGlyphRowMasks[glyph[row]].data(), sizeof mask);
        uint8_t* dst = surface_.Row(cellRect.top + row) + cellRect.left;
        uint64_t pixels;
        std::memcpy(&pixels, dst, sizeof pixels);
        pixels = (pixels & ~mask) | (colorBytes & mask);
        std::memcpy(dst, &pixels, sizeof pixels);
      }
      continue;
    }
    for (int row = 0; row < kGlyphSize; ++row) {
      const uint8_t bits = glyph[row];
      for (int col = 0; col < kGlyphSize; ++col) {
        if ((bits & (0x80 >> col)) == 0) continue;
        const int64_t px = left + col * size;
        const int64_t py = int64_t{y} + row * size;
        const Rect block = ClampedRect(px, py, px + size - 1, py + size - 1).Intersected(bounds);
        if (block.IsEmpty()) continue;
        for (int by = block.top; by <= block.bottom; ++by) {
          surface_.FillRun(block.left, block.right, by, color);
        }
      }
    }
  }
}

// Text is placed with its top left corner at the current position, which then
// moves right by the text's width.
void Graph::OutText(std::string_view text) {
  int advance = 0;
  if (const StrokedFont* stroked = CurrentStrokedFont()) {
    // Stroked text is always drawn with solid thin lines: the dashed style the
    // title screen is drawn under would break the letters apart. A glyph wholly
    // on the screen is stored from the pixels kept of it; any other is stroked
    // line by line, clipped.
    const Rect bounds = surface_.Bounds();
    const auto color = static_cast<uint8_t>(color_);
    const int fontSlot = font_ == TriplexFont ? 0 : 1;
    advance = stroked->Layout(text, textSize_, [&](int index, int64_t pen) {
      if (glyphCache_.Draw(surface_, *stroked, fontSlot, index, pen, curX_, curY_, textSize_,
                           color)) {
        return;
      }
      stroked->DrawGlyph(index, pen, curX_, curY_, textSize_, [&](int x1, int y1, int x2, int y2) {
        if (bounds.Contains(x1, y1) && bounds.Contains(x2, y2)) {
          StrokeInside(surface_, x1, y1, x2, y2, color);
        } else {
          DrawLine(x1, y1, x2, y2, 0xFFFF, NormWidth, color);
        }
      });
    });
  } else {
    DrawDefaultText(text, curX_, curY_);
    advance = TextWidth(text);
  }
  const int64_t next = int64_t{curX_} + advance;
  curX_ = static_cast<int>(std::clamp<int64_t>(next, INT32_MIN, INT32_MAX));
}
