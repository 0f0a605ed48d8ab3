// Stroked glyphs kept as the pixels they cover: found by walking the glyph's
// strokes once with the same line walk the screen uses, over a map of the pixels
// seen.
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
// Room made at the start for the glyphs of a line or two of text, and their rows
// of remainders at the size with the most.
constexpr std::size_t kReservedGlyphs = 64;
constexpr std::size_t kMostRemainders = 50;

}  // namespace

// Forgetting keeps the memory, so that a cache that starts afresh grows only once.
void StrokedGlyphCache::Forget() {
  for (auto& rows : rows_) rows.clear();
  keptAt_.clear();
  kept_.clear();
  used_ = 0;
  keptAt_.reserve(kReservedGlyphs * kMostRemainders);
  kept_.reserve(kReservedGlyphs);
}

const StrokedGlyphCache::Kept& StrokedGlyphCache::Keep(const StrokedFont& font, int index,
                                                       int64_t pen, int size) {
  Kept kept;
  kept.first = static_cast<uint32_t>(used_);
  if (font.HasNoInkLeftOfItsEdge(index)) {
    kept.usable = true;
    // Pens that differ by a multiple of the scale's denominator have the same
    // remainder: the glyph's strokes are drawn at the smallest such pen, at (0, 0).
    const int64_t smallPen = pen % StrokedFont::Remainders(size);
    const int64_t whole = StrokedFont::PlacePen(smallPen, size).whole;
    const Rect box = font.InkBox(index, smallPen, 0, 0, size);
    if (!box.IsEmpty() && box.Width() <= static_cast<int64_t>(stride_)) {
      // The strokes are walked over a map of the pixels seen, its rows as far
      // apart as the surface's, so that a pixel's place in the map is its offset.
      // Every pixel walked is written down, and counted only the first time it
      // is seen: no branch on strokes that cross and meet anywhere. Room is made
      // for the most pixels the glyph can hold, however its strokes are counted,
      // and one more for the last pixel written down.
      const auto width = static_cast<std::size_t>(box.Width());
      const auto rows = static_cast<std::size_t>(box.Height());
      if (seen_.size() < rows * stride_) seen_.resize(rows * stride_, Seen::kNo);
      const std::size_t most = std::min(
          width * rows + 1, static_cast<std::size_t>(font.Lines(index)) * std::max(width, rows));
      if (offsets_.size() < used_ + most)
        offsets_.resize(std::max(2 * offsets_.size(), used_ + most));
      Seen* const corner = seen_.data();
      uint32_t* out = offsets_.data() + used_;
      const auto stride = static_cast<std::ptrdiff_t>(stride_);
      font.DrawGlyph(
          index, smallPen, -box.left, -box.top, size, [&](int x1, int y1, int x2, int y2) {
            WalkLine(corner + y1 * stride + x1, stride, x2 - x1, y2 - y1, [&](Seen* pixel) {
              *out = static_cast<uint32_t>(pixel - corner);
              out += *pixel == Seen::kNo ? 1 : 0;
              *pixel = Seen::kYes;
            });
          });
      for (const uint32_t* at = offsets_.data() + used_; at < out; ++at) corner[*at] = Seen::kNo;
      used_ = static_cast<std::size_t>(out - offsets_.data());
      kept.left = box.left - static_cast<int>(whole);
      kept.right = box.right - static_cast<int>(whole);
      kept.top = box.top;
      kept.bottom = box.bottom;
    }
  }
  kept.count = static_cast<uint32_t>(used_) - kept.first;
  kept_.push_back(kept);
  return kept_.back();
}

bool StrokedGlyphCache::Draw(Surface& surface, const StrokedFont& font, int fontSlot, int index,
                             int64_t pen, int x, int y, int size, uint8_t color) {
  if (fontSlot < 0 || fontSlot >= kFontSlots || index < 0 || index >= kGlyphs || pen < 0) {
    return false;
  }
  size = std::clamp(size, 1, kSizes);
  if (surface.Stride() != stride_ || used_ > kMaxKeptPixels) {
    Forget();
    stride_ = surface.Stride();
  }
  const StrokedFont::PenPlace place = StrokedFont::PlacePen(pen, size);
  std::vector<uint32_t>& rows = rows_[static_cast<std::size_t>(fontSlot * kSizes + size - 1)];
  if (rows.empty()) rows.assign(kGlyphs, 0);
  uint32_t& row = rows[static_cast<std::size_t>(index)];
  if (row == 0) {
    row = static_cast<uint32_t>(keptAt_.size()) + 1;
    keptAt_.resize(keptAt_.size() + static_cast<std::size_t>(StrokedFont::Remainders(size)), 0);
  }
  uint32_t& slot = keptAt_[row - 1 + static_cast<std::size_t>(place.remainder)];
  if (slot == 0) {
    Keep(font, index, pen, size);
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
  const uint32_t* offsets = offsets_.data() + kept.first;
  for (uint32_t i = 0; i < kept.count; ++i) corner[offsets[i]] = color;
  return true;
}
