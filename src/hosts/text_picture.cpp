// The text screen drawn in its 8 x 16 glyphs.
#include "hosts/text_picture.h"

#include "machine/fonts/fonts.h"

// Draws the cells one after another into a row-major buffer, one byte a pixel. Cells count from 1
// and pixels from 0: the cell in column 2, row 1 starts at pixel 8.
std::vector<uint8_t> RenderTextScreen(const TextScreen& screen) {
  std::vector<uint8_t> pixels(static_cast<std::size_t>(kTextPixelWidth) * kTextPixelHeight);
  for (int row = 1; row <= kTextRows; ++row) {
    for (int col = 1; col <= kTextCols; ++col) {
      const TextCell& cell = screen.At(col, row);
      const uint8_t* glyph = TextModeGlyph(cell.ch);
      const uint8_t fg = cell.attr & 0x0F;
      // Only three bits are background: 0x9E gives colour 1 behind foreground 14, its top bit
      // ignored.
      const uint8_t bg = (cell.attr >> 4) & 0x07;
      for (int gy = 0; gy < kTextGlyphHeight; ++gy) {
        uint8_t* out =
            pixels.data() +
            static_cast<std::size_t>((row - 1) * kTextGlyphHeight + gy) * kTextPixelWidth +
            static_cast<std::size_t>(col - 1) * kTextGlyphWidth;
        for (int gx = 0; gx < kTextGlyphWidth; ++gx) {
          out[gx] = (glyph[gy] & (0x80 >> gx)) != 0 ? fg : bg;
        }
      }
    }
  }
  return pixels;
}
