// FloodFill: paints the region around a seed, up to a border colour, with the fill
// in force.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "machine/graph.h"

namespace {

constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
constexpr uint64_t kHigh = 0x8080808080808080ULL;
constexpr uint64_t kBytes = 0x0101010101010101ULL;  // 1 in every byte

// Bit 7, which no colour has: the mark of a run the fill has found, on the run's
// first pixel, and on every pixel painted by a fill that can paint the border
// colour, so that the pixel still reads as not the border. A marked pixel is
// never the border colour, so the searches see the picture as it was; the marks
// are cleared when the fill ends.
constexpr uint8_t kMark = 0x80;

// One row of the surface and the border colour, searched eight pixels at a time.
// Words are read anywhere in the row, even past the columns a search asks about.
struct FillRow {
  uint8_t* pixels;
  uint8_t border;        // 0xFF for a border outside 0-15, which no pixel has
  uint64_t borderBytes;  // border in every byte

  // Bit 7 of each byte is set where pixels x..x+7 are the border.
  uint64_t BorderBits(int x) const {
    uint64_t p;
    std::memcpy(&p, pixels + x, 8);
    const uint64_t diff = p ^ borderBytes;
    return ~((((diff & kLow7) + kLow7) | diff)) & kHigh;
  }

  // The byte index (0-7, in address order) of the first or last flag set in bits.
  static int FirstByte(uint64_t bits) {
    if constexpr (std::endian::native == std::endian::little) return std::countr_zero(bits) >> 3;
    return std::countl_zero(bits) >> 3;
  }
  static int LastByte(uint64_t bits) {
    if constexpr (std::endian::native == std::endian::little)
      return 7 - (std::countl_zero(bits) >> 3);
    return 7 - (std::countr_zero(bits) >> 3);
  }

  // The last column of the run that holds x, which is not the border. Most runs
  // end in their first word; a longer one is left to memchr, which reads a vector
  // register at a time.
  int RunEnd(int x) const {
    if (x + 8 <= kScreenWidth) {
      const uint64_t border8 = BorderBits(x);
      if (border8 != 0) return x + FirstByte(border8) - 1;
      x += 8;
      const void* hit = std::memchr(pixels + x, border, static_cast<std::size_t>(kScreenWidth - x));
      return hit != nullptr ? static_cast<int>(static_cast<const uint8_t*>(hit) - pixels) - 1
                            : kScreenWidth - 1;
    }
    while (x < kScreenWidth && pixels[x] != border) ++x;
    return x - 1;
  }

  // The first column of the run that holds x, which is not the border.
  int RunStart(int x) const {
    while (x >= 8) {
      const uint64_t border8 = BorderBits(x - 8);
      if (border8 != 0) return x - 8 + LastByte(border8) + 1;
      x -= 8;
    }
    while (x > 0 && pixels[x - 1] != border) --x;
    return x;
  }

  // The first column from x on that is not the border, or a column past limit
  // when there is none up to limit.
  int NextFree(int x, int limit) const {
    for (; x + 8 <= kScreenWidth && x <= limit; x += 8) {
      const uint64_t free8 = ~BorderBits(x) & kHigh;
      if (free8 != 0) return x + FirstByte(free8);
    }
    while (x <= limit && pixels[x] == border) ++x;
    return x;
  }
};

// Bytes p .. p + n - 1 in one colour: a few stores of whole words, overlapping
// where they must, so that a short run needs no call and no loop; memset for a
// long run.
inline void StoreColour(uint8_t* p, std::size_t n, uint8_t colour) {
  const uint64_t bytes = kBytes * colour;
  if (n >= 32) {
    std::memset(p, colour, n);
  } else if (n >= 16) {
    std::memcpy(p, &bytes, 8);
    std::memcpy(p + 8, &bytes, 8);
    std::memcpy(p + n - 16, &bytes, 8);
    std::memcpy(p + n - 8, &bytes, 8);
  } else if (n >= 8) {
    std::memcpy(p, &bytes, 8);
    std::memcpy(p + n - 8, &bytes, 8);
  } else if (n >= 4) {
    std::memcpy(p, &bytes, 4);
    std::memcpy(p + n - 4, &bytes, 4);
  } else {
    p[0] = colour;
    p[n / 2] = colour;
    p[n - 1] = colour;
  }
}

// One flood fill: the runs it has found, those still to be looked from, and the
// painting of each run as it is found (see FloodFill below).
class FloodWalk {
 public:
  FloodWalk(Surface& surface, int border, const std::array<uint8_t, 8>& pattern, int colour,
            uint32_t* marked, FloodSpan* waiting)
      : frame_(surface.Row(0)),
        border_(static_cast<uint8_t>(border >= 0 && border <= 0x0F ? border : 0xFF)),
        colour_(static_cast<uint8_t>(colour)),
        marked_(marked),
        waiting_(waiting) {
    // A set pattern bit paints the colour, a clear one colour 0.
    for (std::size_t row = 0; row < pattern.size(); ++row) {
      const uint8_t bits = pattern[row];
      pattern_ |= uint64_t{bits} << (8 * row);
      if ((bits != 0x00 && colour_ == border_) || (bits != 0xFF && border_ == 0)) {
        painted_ = kMark;
      }
    }
  }

  FillRow Row(int y) const {
    return FillRow{frame_ + static_cast<std::ptrdiff_t>(y) * kScreenWidth, border_,
                   kBytes * border_};
  }

  // Adds the run [left, right] of row y, found from the run [parentLeft,
  // parentRight] one row back against dir: marks it found and paints it. The
  // first run found from a run is kept aside to be looked from next, in
  // registers; the others wait on a stack.
  [[gnu::always_inline]] void Add(const FillRow& row, int y, int left, int right, int parentLeft,
                                  int parentRight, int dir) {
    Take(row, y, left, right);
    const FloodSpan run{y, left, right, parentLeft, parentRight, dir};
    if (hasNext_) {
      waiting_[waitingCount_++] = run;
    } else {
      next_ = run;
      hasNext_ = true;
    }
  }

  // Follows run along its column while the row beyond holds a run of exactly
  // the same extent not found before: a wall between two upright lines, the
  // most common run of all, taken at the cost of a word or two a row and with
  // nothing to search beside it. Returns the last run of the column.
  [[gnu::always_inline]] FloodSpan FollowColumn(FloodSpan run) {
    for (;;) {
      const int y = run.y + run.dir;
      if (y < 0 || y >= kScreenHeight) return run;
      const FillRow row = Row(y);
      if ((run.left > 0 && row.pixels[run.left - 1] != row.border) ||
          row.pixels[run.left] == row.border || row.RunEnd(run.left) != run.right ||
          IsFound(row, run.left)) {
        return run;
      }
      Take(row, y, run.left, run.right);
      run = FloodSpan{y, run.left, run.right, run.left, run.right, run.dir};
    }
  }

  // The next run to look from, or false when every run found has been looked from.
  [[gnu::always_inline]] bool TakeNext(FloodSpan& run) {
    if (hasNext_) {
      run = next_;
      hasNext_ = false;
      return true;
    }
    if (waitingCount_ == 0) return false;
    run = waiting_[--waitingCount_];
    return true;
  }

  // Adds each run of row y not found before that meets columns from..to, seen
  // from the run parent one row back against dir. Inlined, so that the common
  // case (one run, starting at from) costs a few comparisons and a word.
  [[gnu::always_inline]] void Search(int y, int from, int to, const FloodSpan& parent, int dir) {
    if (y < 0 || y >= kScreenHeight) return;
    const FillRow row = Row(y);
    int start = from;
    if (row.pixels[from] == row.border) {
      start = row.NextFree(from, to);
      if (start > to) return;
    } else if (from > 0 && row.pixels[from - 1] != row.border) {
      // Only a run met at from can begin further left: any other follows a border pixel.
      start = row.RunStart(from);
    }
    for (;;) {
      const int end = row.RunEnd(std::max(start, from));
      if (!IsFound(row, start)) {
        Add(row, y, start, end, parent.left, parent.right, dir);
      }
      if (end + 2 > to) return;
      start = row.NextFree(end + 2, to);
      if (start > to) return;
    }
  }

  // Clears the marks: those on the runs' first pixels, and when the fill can
  // paint the border colour, those on every pixel it painted.
  void Finish() {
    for (std::size_t i = 0; i < markedCount_; ++i)
      frame_[marked_[i]] &= static_cast<uint8_t>(~kMark);
    if (painted_ == 0) return;
    for (std::size_t i = 0; i < std::size_t{kScreenWidth} * kScreenHeight; ++i) {
      frame_[i] &= static_cast<uint8_t>(~kMark);
    }
  }

 private:
  static bool IsFound(const FillRow& row, int left) { return (row.pixels[left] & kMark) != 0; }

  // Paints the run [left, right] of row y and marks it found.
  [[gnu::always_inline]] void Take(const FillRow& row, int y, int left, int right) {
    Paint(row.pixels, y, left, right);
    marked_[markedCount_++] = static_cast<uint32_t>(row.pixels + left - frame_);
  }

  // Columns left..right of row y in the fill: a set pattern bit takes the fill
  // colour, a clear bit the background colour 0, the pattern repeating every
  // eight columns from the left edge of the screen.
  [[gnu::always_inline]] void Paint(uint8_t* pixels, int y, int left, int right) const {
    const auto bits = static_cast<uint8_t>(pattern_ >> (8 * (y & 7)));
    if (bits == 0xFF || bits == 0x00) {
      const auto colour = static_cast<uint8_t>((bits == 0xFF ? colour_ : 0) | painted_);
      StoreColour(pixels + left, static_cast<std::size_t>(right - left + 1), colour);
      // Stored, not or-ed in: a load of a byte the stores above have just made
      // could wait for them.
      pixels[left] = colour | kMark;
      return;
    }
    for (int x = left; x <= right; ++x) {
      pixels[x] = static_cast<uint8_t>(((bits & (0x80 >> (x & 7))) != 0 ? colour_ : 0) | painted_);
    }
    pixels[left] |= kMark;
  }

  uint8_t* frame_;
  uint8_t border_;
  uint64_t pattern_ = 0;  // row r of the pattern in byte r
  uint8_t colour_;
  uint8_t painted_ = 0;  // kMark when the fill can paint the border colour
  uint32_t* marked_;     // the marked first pixels, as offsets into the frame
  std::size_t markedCount_ = 0;
  FloodSpan* waiting_;
  std::size_t waitingCount_ = 0;
  FloodSpan next_{};
  bool hasNext_ = false;
};

}  // namespace

// The classic scanline fill: each run of the region is found once, painted as it
// is found and looked from once. A run is a row's pixels between two border
// pixels (or the screen's edges), so a run lies wholly in the region or wholly
// outside it, and the region is the runs joined to the seed's run through runs
// above or below them.
//
// Looking from a run, the fill searches the row beyond it, and of the row it was
// found from (its parent's) only the parts beyond its parent, whose pixels that
// row's search has already seen. A run found again is known by the mark on its
// first pixel (and is searched to its end once more, a word or memchr at a
// time). The searches see the picture as it was: the fill paints only pixels
// that were not the border, and if it can paint the border colour, every pixel
// it paints carries the mark until the fill ends.
void Graph::FloodFill(int x, int y, int border) {
  if (!surface_.Bounds().Contains(x, y) || surface_.At(x, y) == border) return;

  if (!floodWaiting_) {
    floodWaiting_.reset(new FloodSpan[kMaxFloodRuns]);
    floodMarked_.reset(new uint32_t[kMaxFloodRuns]);
  }
  FloodWalk walk(surface_, border, fillPattern_, fillColor_, floodMarked_.get(),
                 floodWaiting_.get());
  // The seed's run is given a parent that ends left of it, beyond which the
  // whole row above is searched.
  const FillRow seedRow = walk.Row(y);
  const int seedLeft = seedRow.RunStart(x);
  const int seedRight = seedRow.RunEnd(x);
  walk.Add(seedRow, y, seedLeft, seedRight, seedRight + 2, seedRight, 1);

  FloodSpan run;
  while (walk.TakeNext(run)) {
    const int dir = run.dir;
    // The parent's row, beyond the parent's ends (which are border pixels or off
    // the screen).
    if (run.left < run.parentLeft - 1) {
      walk.Search(run.y - dir, run.left, run.parentLeft - 2, run, -dir);
    }
    if (run.right > run.parentRight + 1) {
      walk.Search(run.y - dir, run.parentRight + 2, run.right, run, -dir);
    }
    // The row beyond, after the column of runs of the same extent that go on
    // from this one, if any.
    run = walk.FollowColumn(run);
    walk.Search(run.y + dir, run.left, run.right, run, dir);
  }
  walk.Finish();
}
