// Text on the graphics surface: the text style, OutText and the text metrics, in
// the 8 x 8 bitmap font or in one of the stroked fonts read from disk when first used.
#include <algorithm>

#include "platform/fonts/fonts.h"
#include "platform/graph.h"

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

// Draws the set pixels of each 8 x 8 glyph as size x size blocks; clear pixels
// leave the screen as it is.
void Graph::DrawDefaultText(std::string_view text, int x, int y) {
  const int64_t cell = int64_t{kGlyphSize} * textSize_;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int64_t left = x + static_cast<int64_t>(i) * cell;
    if (left >= kScreenWidth) break;
    if (left + cell <= 0 || int64_t{y} + cell <= 0 || y >= kScreenHeight) continue;
    const uint8_t* glyph = DefaultGlyph(static_cast<uint8_t>(text[i]));
    for (int row = 0; row < kGlyphSize; ++row) {
      const uint8_t bits = glyph[row];
      if (bits == 0) continue;
      const int64_t top = y + int64_t{row} * textSize_;
      const int64_t y0 = std::max<int64_t>(top, 0);
      const int64_t y1 = std::min<int64_t>(top + textSize_, kScreenHeight);
      for (int col = 0; col < kGlyphSize; ++col) {
        if ((bits & (0x80 >> col)) == 0) continue;
        const int64_t px = left + int64_t{col} * textSize_;
        const int64_t x0 = std::max<int64_t>(px, 0);
        const int64_t x1 = std::min<int64_t>(px + textSize_, kScreenWidth);
        for (int64_t py = y0; py < y1; ++py) {
          uint8_t* dst = surface_.Row(static_cast<int>(py));
          for (int64_t qx = x0; qx < x1; ++qx) dst[qx] = static_cast<uint8_t>(color_);
        }
      }
    }
  }
}

// Text is placed with its top left corner at the current position, which then
// moves right by the text's width.
void Graph::OutText(std::string_view text) {
  if (const StrokedFont* stroked = CurrentStrokedFont()) {
    // Stroked text is always drawn with solid thin lines: the dashed style the
    // title screen is drawn under would break the letters apart.
    stroked->Draw(text, curX_, curY_, textSize_, [this](int x1, int y1, int x2, int y2) {
      DrawLine(x1, y1, x2, y2, 0xFFFF, NormWidth, color_);
    });
  } else {
    DrawDefaultText(text, curX_, curY_);
  }
  const int64_t next = int64_t{curX_} + TextWidth(text);
  curX_ = static_cast<int>(std::clamp<int64_t>(next, INT32_MIN, INT32_MAX));
}
