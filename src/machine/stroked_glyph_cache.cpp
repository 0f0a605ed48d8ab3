// Stroked glyphs kept as the pixels they cover: made by stroking the glyph once
// onto a scratch surface with the same line walk the screen uses.
#include "machine/stroked_glyph_cache.h"

#include <algorithm>
#include <climits>

#include "machine/fonts/fonts.h"
#include "machine/graph_raster.h"

namespace {

// Past this many kept pixels (4 bytes each) everything is forgotten and kept anew,
// so text in every size and place cannot make the cache grow without end.
constexpr std::size_t kMaxKeptPixels = std::size_t{1} << 20;
constexpr int kGlyphs = 95;

}  // namespace

void StrokedGlyphCache::Forget() {
  for (auto& found : found_) found.clear();
  kept_.clear();
  keptPixels_ = 0;
}

const StrokedGlyphCache::Kept& StrokedGlyphCache::Keep(const StrokedFont& font, int index,
                                                         int remainder, int size) {
  Kept kept;
  if (font.HasNoInkLeftOfItsEdge(index)) {
    kept.usable = true;
    // A pen with the same remainder, and the glyph's strokes drawn there at (0, 0).
    int64_t pen = 0;
    while (StrokedFont::PlacePen(pen, size).remainder != remainder) ++pen;
    const int64_t whole = StrokedFont::PlacePen(pen, size).whole;
    std::vector<std::array<int, 4>> strokes;
    font.DrawGlyph(index, pen, 0, 0, size, [&](int x1, int y1, int x2, int y2) {
      strokes.push_back({x1, y1, x2, y2});
    });
    if (!strokes.empty()) {
      int left = INT_MAX;
      int top = INT_MAX;
      int right = INT_MIN;
      int bottom = INT_MIN;
      for (const auto& [x1, y1, x2, y2] : strokes) {
        left = std::min({left, x1, x2});
        right = std::max({right, x1, x2});
        top = std::min({top, y1, y2});
        bottom = std::max({bottom, y1, y2});
      }
      Surface scratch(right - left + 1, bottom - top + 1);
      for (const auto& [x1, y1, x2, y2] : strokes) {
        StrokeInside(scratch, x1 - left, y1 - top, x2 - left, y2 - top, 1);
      }
      for (int row = 0; row < scratch.Height(); ++row) {
        for (int col = 0; col < scratch.Width(); ++col) {
          if (scratch.At(col, row) != 0) {
            kept.offsets.push_back(static_cast<uint32_t>(static_cast<std::size_t>(row) * stride_ +
                                                         static_cast<std::size_t>(col)));
          }
        }
      }
      kept.left = left - static_cast<int>(whole);
      kept.right = right - static_cast<int>(whole);
      kept.top = top;
      kept.bottom = bottom;
    }
  }
  keptPixels_ += kept.offsets.size();
  kept_.push_back(std::move(kept));
  return kept_.back();
}

bool StrokedGlyphCache::Draw(Surface& surface, const StrokedFont& font, int fontSlot, int index,
                             int64_t pen, int x, int y, int size, uint8_t color) {
  if (fontSlot < 0 || fontSlot >= kFontSlots || index < 0 || index >= kGlyphs || pen < 0) {
    return false;
  }
  size = std::clamp(size, 1, kSizes);
  if (surface.Stride() != stride_ || keptPixels_ > kMaxKeptPixels) {
    Forget();
    stride_ = surface.Stride();
  }
  const StrokedFont::PenPlace place = StrokedFont::PlacePen(pen, size);
  std::vector<uint32_t>& found = found_[static_cast<std::size_t>(fontSlot * kSizes + size - 1)];
  const int remainders = StrokedFont::Remainders(size);
  if (found.empty()) found.assign(static_cast<std::size_t>(kGlyphs * remainders), 0);
  uint32_t& slot = found[static_cast<std::size_t>(index * remainders + place.remainder)];
  if (slot == 0) {
    Keep(font, index, place.remainder, size);
    slot = static_cast<uint32_t>(kept_.size());
  }
  const Kept& kept = kept_[slot - 1];
  if (!kept.usable) return false;
  if (kept.right < kept.left) return true;
  const int64_t left = int64_t{x} + place.whole + kept.left;
  const int64_t top = int64_t{y} + kept.top;
  const int64_t right = int64_t{x} + place.whole + kept.right;
  const int64_t bottom = int64_t{y} + kept.bottom;
  if (left < 0 || top < 0 || right >= surface.Width() || bottom >= surface.Height()) return false;
  uint8_t* corner = surface.Row(static_cast<int>(top)) + left;
  for (const uint32_t offset : kept.offsets) corner[offset] = color;
  return true;
}
