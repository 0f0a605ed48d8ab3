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
  bool Draw(Surface& surface, const StrokedFont& font, int fontSlot, int index, int64_t pen, int x,
            int y, int size, uint8_t color);

 private:
  // A glyph's pixels as offsets from the top left corner of its box, which lies
  // left, top from where the glyph's whole-pixel pen place and the text's top put
  // it: offsets_[first] on, count of them.
  struct Kept {
    bool usable = false;
    int left = 0;
    int top = 0;
    int right = -1;  // right < left: no pixels
    int bottom = -1;
    uint32_t first = 0;
    uint32_t count = 0;
  };

  const Kept& Keep(const StrokedFont& font, int index, int64_t pen, int size);
  void Forget();

  static constexpr int kFontSlots = 2;
  static constexpr int kSizes = 10;
  // Per font and size, for each glyph, 1 + where its row of keptAt_ starts; 0 for
  // a glyph not drawn yet at that size. A row holds, for each of the size's
  // remainders, 1 + the index of its Kept; 0 for one not drawn yet. Rows are
  // made only for the glyphs drawn, so that a cache starts with little to clear.
  std::array<std::vector<uint32_t>, kFontSlots * kSizes> rows_;
  std::vector<uint32_t> keptAt_;
  std::vector<Kept> kept_;
  // The kept glyphs' pixels, one glyph after another: the first used_ of them.
  // The rest is room, grown by doubling and never given back, so that keeping
  // a glyph writes into it without making room a glyph at a time.
  std::vector<uint32_t> offsets_;
  std::size_t used_ = 0;
  std::size_t stride_ = 0;  // the surface's, which the offsets are counted in

  // The pixels Keep's walk of a glyph's strokes has seen, rows stride_ apart:
  // cleared after each glyph, and kept so that keeping a glyph allocates nothing
  // once it has grown. Not a character type, so that the compiler knows a store
  // into it changes nothing else.
  enum class Seen : uint8_t { kNo, kYes };
  std::vector<Seen> seen_;
};
