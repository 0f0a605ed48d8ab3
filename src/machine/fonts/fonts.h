// The game's fonts: the PC's 8 x 8 and 8 x 16 code page 437 bitmaps, the mapping
// between code page 437 and Unicode, and the stroked (vector) fonts.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "machine/rect.h"

// 8 bytes, one per row from the top, bit 7 the leftmost pixel.
const uint8_t* DefaultGlyph(uint8_t ch);

// 16 bytes, the VGA text-mode glyph, same layout.
const uint8_t* TextModeGlyph(uint8_t ch);

char32_t Cp437ToUnicode(uint8_t ch);
int UnicodeToCp437(char32_t c);  // -1 when code page 437 has no such character

// File names of the stroked fonts, looked for in the font directories.
constexpr const char* kTriplexFontFile = "triplex.jhf";
constexpr const char* kSansSerifFontFile = "sansserif.jhf";

// A stroked font read from a Hershey font file. Text is placed from its top-left
// corner and scaled by the text size (size 4 is the font's natural size).
//
// Characters 32 to 126 are the file's first 95 glyphs, in order; any other character
// draws nothing and advances like a blank. Sizes below 1 count as 1, above 10 as 10.
class StrokedFont {
 public:
  // Font files are a few kilobytes; anything much larger is not one.
  static constexpr std::size_t kMaxFileSize = 1 << 20;

  // Reads a font file; nullptr when it is missing or malformed (font_files.cpp:
  // the web page's build, which reads no files, has no such function).
  static std::unique_ptr<StrokedFont> Load(const std::string& path);
  // Reads a font from the text of a font file; nullptr when it is malformed.
  static std::unique_ptr<StrokedFont> Parse(std::string_view text);

  // The advance of text in pixels, the same as Draw returns.
  int Width(std::string_view text, int size) const;
  // The rows of the text cell: every stroke of text drawn at y lies in rows
  // y to y + Height - 1.
  int Height(int size) const;

  // Calls line(x1, y1, x2, y2) for every stroke of text drawn with its top-left
  // corner at (x, y); returns the advance in pixels.
  template <class LineFn>
  int Draw(std::string_view text, int x, int y, int size, LineFn&& line) const;

  // The same text drawn glyph by glyph, for a caller that keeps what it drew
  // before: Layout calls glyph(index, pen) for every character that has a glyph
  // (index 0 for character 32, pen its place along the line in font units, never
  // negative) and returns the advance as Draw does; DrawGlyph strokes one such
  // glyph exactly as Draw does.
  template <class GlyphFn>
  int Layout(std::string_view text, int size, GlyphFn&& glyph) const;
  template <class LineFn>
  void DrawGlyph(int index, int64_t pen, int x, int y, int size, LineFn&& line) const;

  // A pen's place in pixels at a size: pen = (whole * den + remainder) / num for
  // the size's scale num / den, 0 <= remainder < den = Remainders(size). A glyph
  // that HasNoInkLeftOfItsEdge is drawn at two pens of one remainder with the
  // same pixels, only moved sideways by the difference of their wholes.
  struct PenPlace {
    int64_t whole;
    int remainder;
  };
  static PenPlace PlacePen(int64_t pen, int size);
  static int Remainders(int size);
  bool HasNoInkLeftOfItsEdge(int index) const {
    const Glyph& glyph = glyphs_[static_cast<std::size_t>(index)];
    return glyph.ink.IsEmpty() || glyph.ink.left >= glyph.left;
  }
  // The smallest rectangle holding every pixel DrawGlyph's strokes cover (at the
  // same arguments); empty for a glyph without strokes. Font units map to pixels
  // in order, so the box is that of the ink's extremes.
  Rect InkBox(int index, int64_t pen, int x, int y, int size) const;
  // How many times DrawGlyph calls its line function for the glyph.
  int Lines(int index) const { return glyphs_[static_cast<std::size_t>(index)].lines; }

  struct Glyph {
    int left = 0;
    int right = 0;
    std::vector<std::vector<std::pair<int, int>>> strokes;  // polylines, font units
    Rect ink;       // the extremes of the strokes' points, font units; empty without any
    int lines = 0;  // the lines the strokes are drawn as: a dot is one
  };

 private:
  const Glyph* GlyphFor(unsigned char ch) const;

  // Font units to pixels at a size, as a numerator and a denominator.
  struct Scale {
    int64_t num;
    int64_t den;
  };
  static Scale ScaleFor(int size);
  // Font units to pixels, rounded half away from zero. The denominators the size
  // table gives are spelled out so that each division is by a constant, which
  // the compiler turns into a multiplication: text makes two of these a stroke.
  static int64_t ToPixels(int64_t units, Scale scale) {
    const int64_t scaled = units * scale.num;
    switch (scale.den) {
      case 10: return RoundedQuotient<10>(scaled);
      case 20: return RoundedQuotient<20>(scaled);
      case 30: return RoundedQuotient<30>(scaled);
      case 40: return RoundedQuotient<40>(scaled);
      case 50: return RoundedQuotient<50>(scaled);
      default: break;
    }
    const int64_t half = scale.den / 2;
    return scaled >= 0 ? (scaled + half) / scale.den : -((-scaled + half) / scale.den);
  }
  template <int64_t Den>
  static int64_t RoundedQuotient(int64_t scaled) {
    return scaled >= 0 ? (scaled + Den / 2) / Den : -((-scaled + Den / 2) / Den);
  }
  static int ClampToInt(int64_t value) {
    return static_cast<int>(value < INT32_MIN ? INT32_MIN : value > INT32_MAX ? INT32_MAX : value);
  }

  // The pixels of 0 to kSmallUnits - 1 font units at each size, worked out once
  // for the glyphs drawn near the start of a line at a corner within kNearCorner
  // of the screen's (every glyph kept to be drawn again is drawn so).
  static constexpr int kSmallUnits = 256;
  static constexpr int kNearCorner = 1 << 24;
  // Whether the glyph drawn so, its edge penLeft units from the start of the
  // line, is near enough the corner (x, y) to be looked up: every coordinate
  // then lies in the table, and none can leave the range of an int.
  bool NearCorner(const Glyph& glyph, int64_t penLeft, int x, int y) const {
    return penLeft + glyph.ink.left >= 0 && penLeft + glyph.ink.right < kSmallUnits &&
           glyph.ink.bottom - top_ < kSmallUnits && std::abs(x) < kNearCorner &&
           std::abs(y) < kNearCorner;
  }
  std::array<std::array<int16_t, kSmallUnits>, 10> smallUnitPixels_{};

  std::vector<Glyph> glyphs_;  // indexed by character code - 32
  int top_ = 0;                // the highest and lowest ink of all glyphs, font units
  int bottom_ = 0;
};

template <class GlyphFn>
int StrokedFont::Layout(std::string_view text, int size, GlyphFn&& glyph) const {
  const Glyph& blank = glyphs_[0];
  int64_t pen = 0;
  for (const char c : text) {
    const Glyph* shown = GlyphFor(static_cast<unsigned char>(c));
    if (shown == nullptr) {
      pen += blank.right - blank.left;
      continue;
    }
    glyph(static_cast<int>(shown - glyphs_.data()), pen);
    pen += shown->right - shown->left;
  }
  return ClampToInt(ToPixels(pen, ScaleFor(size)));
}

template <class LineFn>
void StrokedFont::DrawGlyph(int index, int64_t pen, int x, int y, int size, LineFn&& line) const {
  const Scale scale = ScaleFor(size);
  const Glyph& glyph = glyphs_[static_cast<std::size_t>(index)];
  // Rows depend only on the glyph's own coordinates.
  const int64_t penLeft = pen - glyph.left;
  const auto walk = [&](auto toScreen) {
    for (const auto& stroke : glyph.strokes) {
      std::pair<int, int> from = toScreen(stroke.front());
      if (stroke.size() == 1) {
        line(from.first, from.second, from.first, from.second);
        continue;
      }
      for (std::size_t i = 1; i < stroke.size(); ++i) {
        const std::pair<int, int> to = toScreen(stroke[i]);
        line(from.first, from.second, to.first, to.second);
        from = to;
      }
    }
  };
  if (glyph.ink.IsEmpty()) return;
  if (NearCorner(glyph, penLeft, x, y)) {
    const auto& pixels = smallUnitPixels_[static_cast<std::size_t>(std::clamp(size, 1, 10) - 1)];
    walk([&](std::pair<int, int> point) {
      return std::pair<int, int>{x + pixels[static_cast<std::size_t>(penLeft + point.first)],
                                 y + pixels[static_cast<std::size_t>(point.second - top_)]};
    });
    return;
  }
  walk([&](std::pair<int, int> point) {
    return std::pair<int, int>{ClampToInt(x + ToPixels(penLeft + point.first, scale)),
                               ClampToInt(int64_t{y} + ToPixels(point.second - top_, scale))};
  });
}

template <class LineFn>
int StrokedFont::Draw(std::string_view text, int x, int y, int size, LineFn&& line) const {
  return Layout(text, size,
                [&](int index, int64_t pen) { DrawGlyph(index, pen, x, y, size, line); });
}

// The stroked fonts one machine has, each read from the first of a list of folders
// that holds its file when it is first asked for. A font that failed to load once
// is not looked for again.
class StrokedFontShelf {
 public:
  explicit StrokedFontShelf(std::vector<std::string> dirs = {});
  ~StrokedFontShelf();
  StrokedFontShelf(const StrokedFontShelf&) = delete;
  StrokedFontShelf& operator=(const StrokedFontShelf&) = delete;

  // Puts a folder before the others, unless it is empty or already listed.
  void SearchFirst(const std::string& dir);
  // The font read from fileName (kTriplexFontFile or kSansSerifFontFile); nullptr
  // when no folder holds a good copy.
  const StrokedFont* Find(const char* fileName);

 private:
  struct Slot {
    std::string file;
    std::unique_ptr<StrokedFont> font;
  };
  // The font in dir's file fileName, good or not (nullptr); nothing when dir
  // holds no such file. The desktop's reads the file (font_files.cpp); the web
  // page's has the fonts compiled in, in every folder (hosts/web/web_fonts.cpp).
  static std::optional<std::unique_ptr<StrokedFont>> LookIn(const std::string& dir,
                                                            const char* fileName);

  std::vector<std::string> dirs_;
  std::vector<Slot> tried_;
};
