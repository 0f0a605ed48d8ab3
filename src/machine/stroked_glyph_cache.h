// Stroked glyphs kept as the pixels they cover. A line of stroked text is many
// strokes of a few pixels each, so working out each stroke again costs several
// times its pixels; a glyph drawn before is stored straight from its list instead.
// A glyph's pixels depend only on the glyph, the size and the remainder of its
// pen's place (StrokedFont::PlacePen), so that is what a kept glyph is found by.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "machine/surface.h"

class StrokedFont;

class StrokedGlyphCache {
 public:
  // Stores the pixels of glyph index of a font (fontSlot 0 or 1) at pen, for text
  // whose top left corner is (x, y), exactly as stroking it would. Returns false,
  // having drawn nothing, when the glyph does not lie wholly on the surface or
  // cannot be kept; the caller strokes it then.
  bool Draw(Surface& surface, const StrokedFont& font, int fontSlot, int index, int64_t pen,
            int x, int y, int size, uint8_t color);

 private:
  // A glyph's pixels as offsets from the top left corner of its box, which lies
  // left, top from where the glyph's whole-pixel pen place and the text's top put it.
  struct Kept {
    bool usable = false;
    int left = 0;
    int top = 0;
    int right = -1;  // right < left: no pixels
    int bottom = -1;
    std::vector<uint32_t> offsets;
  };

  const Kept& Keep(const StrokedFont& font, int index, int remainder, int size);
  void Forget();

  static constexpr int kFontSlots = 2;
  static constexpr int kSizes = 10;
  // Per font and size, for each glyph and remainder, 1 + the index of its Kept; 0
  // for one not drawn yet.
  std::array<std::vector<uint32_t>, kFontSlots * kSizes> found_;
  std::vector<Kept> kept_;
  std::size_t keptPixels_ = 0;
  std::size_t stride_ = 0;  // the surface's, which the offsets are counted in
};
