// The fonts: the code page 437 bitmap sets, the Unicode mapping, and the stroked fonts'
// loading, metrics and the layouts of the title and instructions screens.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstdint>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "machine/fonts/fonts.h"
#include "shell/shell.h"

namespace {

// ---------------------------------------------------------------- bitmap sets

struct BitmapSet {
  const char* name;
  const uint8_t* (*glyph)(uint8_t);
  int rows;
};

const BitmapSet kBitmapSets[] = {{"8x8", DefaultGlyph, 8}, {"8x16", TextModeGlyph, 16}};

bool Ink(const BitmapSet& set, uint8_t ch, int row, int col) {
  return (set.glyph(ch)[row] >> (7 - col)) & 1;
}

bool Blank(const BitmapSet& set, uint8_t ch) {
  const uint8_t* rows = set.glyph(ch);
  return std::all_of(rows, rows + set.rows, [](uint8_t r) { return r == 0; });
}

// The rows (or columns) where a glyph's ink touches one of its four edges.
enum class Edge { kTop, kBottom, kLeft, kRight };

std::vector<int> EdgeInk(const BitmapSet& set, uint8_t ch, Edge edge) {
  std::vector<int> at;
  if (edge == Edge::kTop || edge == Edge::kBottom) {
    const int row = edge == Edge::kTop ? 0 : set.rows - 1;
    for (int col = 0; col < 8; ++col) {
      if (Ink(set, ch, row, col)) at.push_back(col);
    }
  } else {
    const int col = edge == Edge::kLeft ? 0 : 7;
    for (int row = 0; row < set.rows; ++row) {
      if (Ink(set, ch, row, col)) at.push_back(row);
    }
  }
  return at;
}

// Separate strokes crossing an edge: 0 none, 1 a single line, 2 a double line.
int Strokes(const std::vector<int>& at) {
  int strokes = 0;
  for (size_t i = 0; i < at.size(); ++i) {
    if (i == 0 || at[i] != at[i - 1] + 1) ++strokes;
  }
  return strokes;
}

TEST(BitmapFonts, EveryVisibleCharacterHasInkAndBlanksAreBlank) {
  for (const BitmapSet& set : kBitmapSets) {
    for (int ch = 0; ch < 256; ++ch) {
      const char32_t u = Cp437ToUnicode(static_cast<uint8_t>(ch));
      const bool invisible = u == 0 || u == U' ' || u == 0x00A0;
      EXPECT_EQ(Blank(set, static_cast<uint8_t>(ch)), invisible) << set.name << " code " << ch;
    }
  }
}

TEST(BitmapFonts, GlyphsAreDistinctWhereTheCharactersAre) {
  // A table filled with a repeated or shifted glyph would pass the ink test; this
  // catches it. Only the three blanks may share a bitmap.
  for (const BitmapSet& set : kBitmapSets) {
    for (int a = 0; a < 256; ++a) {
      for (int b = a + 1; b < 256; ++b) {
        if (Blank(set, static_cast<uint8_t>(a))) continue;
        EXPECT_FALSE(std::equal(set.glyph(static_cast<uint8_t>(a)),
                                set.glyph(static_cast<uint8_t>(a)) + set.rows,
                                set.glyph(static_cast<uint8_t>(b))))
            << set.name << " codes " << a << " and " << b;
      }
    }
  }
}

TEST(BitmapFonts, ArrowsPointTheRightWay) {
  // The arrowhead is where the ink is tallest (horizontal arrows) or widest (vertical).
  for (const BitmapSet& set : kBitmapSets) {
    auto tallestColumn = [&](uint8_t ch) {
      int best = 0, bestCount = -1;
      for (int col = 0; col < 8; ++col) {
        int count = 0;
        for (int row = 0; row < set.rows; ++row) count += Ink(set, ch, row, col);
        if (count > bestCount) best = col, bestCount = count;
      }
      return best;
    };
    auto widestRow = [&](uint8_t ch) {
      int best = 0, bestCount = -1;
      for (int row = 0; row < set.rows; ++row) {
        const int count = std::popcount(set.glyph(ch)[row]);
        if (count > bestCount) best = row, bestCount = count;
      }
      return best;
    };
    auto inkRows = [&](uint8_t ch) {
      int first = set.rows, last = -1;
      for (int row = 0; row < set.rows; ++row) {
        if (set.glyph(ch)[row] != 0) first = std::min(first, row), last = std::max(last, row);
      }
      return (first + last) / 2.0;
    };
    EXPECT_GE(tallestColumn(26), 4) << set.name << ": 26 points right";
    EXPECT_LE(tallestColumn(27), 3) << set.name << ": 27 points left";
    EXPECT_LT(widestRow(24), inkRows(24)) << set.name << ": 24 points up";
    EXPECT_GT(widestRow(25), inkRows(25)) << set.name << ": 25 points down";
  }
}

TEST(BitmapFonts, DoubleAndSingleBoxCharactersHaveTheirArms) {
  struct Box {
    uint8_t ch;
    int up, down, left, right;  // strokes leaving each edge
  };
  const Box kBoxes[] = {
      {186, 2, 2, 0, 0},  // double vertical
      {187, 0, 2, 2, 0},  // double down and left
      {188, 2, 0, 2, 0},  // double up and left
      {200, 2, 0, 0, 2},  // double up and right
      {201, 0, 2, 0, 2},  // double down and right
      {205, 0, 0, 2, 2},  // double horizontal
      {206, 2, 2, 2, 2},  // double cross
      {179, 1, 1, 0, 0},  // single vertical
      {196, 0, 0, 1, 1},  // single horizontal
      {218, 0, 1, 0, 1},  // single down and right
      {217, 1, 0, 1, 0},  // single up and left
      {197, 1, 1, 1, 1},  // single cross
      {181, 1, 1, 2, 0},  // vertical single and left double
      {214, 0, 2, 0, 1},  // down double and right single
  };
  for (const BitmapSet& set : kBitmapSets) {
    for (const Box& box : kBoxes) {
      SCOPED_TRACE(std::string(set.name) + " code " + std::to_string(box.ch));
      EXPECT_EQ(Strokes(EdgeInk(set, box.ch, Edge::kTop)), box.up);
      EXPECT_EQ(Strokes(EdgeInk(set, box.ch, Edge::kBottom)), box.down);
      EXPECT_EQ(Strokes(EdgeInk(set, box.ch, Edge::kLeft)), box.left);
      EXPECT_EQ(Strokes(EdgeInk(set, box.ch, Edge::kRight)), box.right);
    }
  }
}

TEST(BitmapFonts, BoxCharactersJoinTheirNeighbours) {
  // Any two box characters whose arms meet with the same weight, side by side or one
  // above the other, must meet on the same rows or columns.
  for (const BitmapSet& set : kBitmapSets) {
    for (int a = 0xB3; a <= 0xDA; ++a) {
      for (int b = 0xB3; b <= 0xDA; ++b) {
        const auto ua = static_cast<uint8_t>(a), ub = static_cast<uint8_t>(b);
        const auto right = EdgeInk(set, ua, Edge::kRight);
        const auto left = EdgeInk(set, ub, Edge::kLeft);
        if (Strokes(right) > 0 && Strokes(right) == Strokes(left)) {
          EXPECT_EQ(right, left) << set.name << ": " << a << " beside " << b;
        }
        const auto bottom = EdgeInk(set, ua, Edge::kBottom);
        const auto top = EdgeInk(set, ub, Edge::kTop);
        if (Strokes(bottom) > 0 && Strokes(bottom) == Strokes(top)) {
          EXPECT_EQ(bottom, top) << set.name << ": " << a << " above " << b;
        }
      }
    }
  }
}

TEST(BitmapFonts, KnownGlyphs) {
  // A few whole glyphs, as the PC shows them.
  const uint8_t kFullBlock[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                  0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_TRUE(std::equal(kFullBlock, kFullBlock + 8, DefaultGlyph(219)));
  EXPECT_TRUE(std::equal(kFullBlock, kFullBlock + 16, TextModeGlyph(219)));
  const uint8_t kRightArrow[8] = {0x00, 0x18, 0x0C, 0xFE, 0x0C, 0x18, 0x00, 0x00};
  EXPECT_TRUE(std::equal(kRightArrow, kRightArrow + 8, DefaultGlyph(26)));
  // The half blocks: the lower and upper halves, and the left and right halves, each
  // fill exactly what the other leaves empty, and each is made of full or empty rows.
  for (const BitmapSet& set : kBitmapSets) {
    for (int row = 0; row < set.rows; ++row) {
      SCOPED_TRACE(std::string(set.name) + " row " + std::to_string(row));
      const uint8_t lower = set.glyph(220)[row], upper = set.glyph(223)[row];
      EXPECT_EQ(lower ^ upper, 0xFF);
      EXPECT_TRUE(lower == 0x00 || lower == 0xFF);
      EXPECT_EQ(set.glyph(221)[row], 0xF0);
      EXPECT_EQ(set.glyph(222)[row], 0x0F);
    }
    EXPECT_EQ(set.glyph(220)[0], 0x00) << set.name;
    EXPECT_EQ(set.glyph(220)[set.rows - 1], 0xFF) << set.name;
  }
}

// ---------------------------------------------------------------- Unicode

TEST(Cp437Unicode, KnownCodePoints) {
  struct Case {
    uint8_t code;
    char32_t unicode;
  };
  const Case kCases[] = {
      {0x00, 0x0000}, {0x01, 0x263A}, {0x07, 0x2022}, {0x0A, 0x25D9}, {0x18, 0x2191},
      {0x19, 0x2193}, {0x1A, 0x2192}, {0x1B, 0x2190}, {0x20, U' '},   {0x41, U'A'},
      {0x7E, U'~'},   {0x7F, 0x2302}, {0x80, 0x00C7}, {0x9B, 0x00A2}, {0x9D, 0x00A5},
      {0x9E, 0x20A7}, {0xAF, 0x00BB}, {0xB0, 0x2591}, {0xBA, 0x2551}, {0xBB, 0x2557},
      {0xBC, 0x255D}, {0xC8, 0x255A}, {0xC9, 0x2554}, {0xCD, 0x2550}, {0xDB, 0x2588},
      {0xE1, 0x00DF}, {0xE6, 0x00B5}, {0xFB, 0x221A}, {0xFE, 0x25A0}, {0xFF, 0x00A0},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(Cp437ToUnicode(c.code), c.unicode) << "code " << int{c.code};
  }
}

TEST(Cp437Unicode, RoundTripsAndIsOneToOne) {
  std::vector<char32_t> seen;
  for (int code = 0; code < 256; ++code) {
    const char32_t u = Cp437ToUnicode(static_cast<uint8_t>(code));
    EXPECT_EQ(UnicodeToCp437(u), code) << "code " << code;
    seen.push_back(u);
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
}

TEST(Cp437Unicode, CharactersOutsideTheCodePage) {
  // The control codes stand for themselves as well as for their symbols.
  EXPECT_EQ(UnicodeToCp437(U'\n'), 0x0A);
  EXPECT_EQ(UnicodeToCp437(0x7F), 0x7F);
  for (const char32_t c :
       {char32_t{0x20AC}, char32_t{0x00E3}, char32_t{0x2500 + 0x7F}, char32_t{0x4E00},
        char32_t{0x1F600}, char32_t{0x110000}, char32_t{0xFFFFFFFF}}) {
    EXPECT_EQ(UnicodeToCp437(c), -1) << "U+" << std::hex << static_cast<uint32_t>(c);
  }
}

// ---------------------------------------------------------------- stroked fonts

std::string FontPath(const char* file) {
  return std::string(DD_SOURCE_DIR) + "/data/fonts/" + file;
}

// The ink of a text: the extents of its strokes in pixels.
struct InkBox {
  int left = INT_MAX, right = INT_MIN, top = INT_MAX, bottom = INT_MIN;
  int lines = 0;
};

InkBox InkOf(const StrokedFont& font, std::string_view text, int x, int y, int size) {
  InkBox box;
  font.Draw(text, x, y, size, [&](int x1, int y1, int x2, int y2) {
    box.left = std::min({box.left, x1, x2});
    box.right = std::max({box.right, x1, x2});
    box.top = std::min({box.top, y1, y2});
    box.bottom = std::max({box.bottom, y1, y2});
    ++box.lines;
  });
  return box;
}

class StrokedFonts : public ::testing::Test {
 protected:
  void SetUp() override {
    sans = StrokedFont::Load(FontPath(kSansSerifFontFile));
    triplex = StrokedFont::Load(FontPath(kTriplexFontFile));
    ASSERT_NE(sans, nullptr);
    ASSERT_NE(triplex, nullptr);
  }
  std::unique_ptr<StrokedFont> sans;
  std::unique_ptr<StrokedFont> triplex;
};

TEST_F(StrokedFonts, EveryPrintableCharacterIsDrawnAndOthersAdvanceLikeABlank) {
  for (const StrokedFont* font : {sans.get(), triplex.get()}) {
    EXPECT_EQ(InkOf(*font, " ", 0, 0, 4).lines, 0);
    for (int ch = 33; ch <= 126; ++ch) {
      EXPECT_GT(InkOf(*font, std::string(1, static_cast<char>(ch)), 0, 0, 4).lines, 0)
          << "char " << ch;
    }
    for (const char ch : {'\0', '\x1B', '\x7F', '\xC9', '\xFF'}) {
      const std::string text(1, ch);
      EXPECT_EQ(InkOf(*font, text, 0, 0, 4).lines, 0) << "char " << int{ch};
      EXPECT_EQ(font->Width(text, 4), font->Width(" ", 4));
    }
  }
}

TEST_F(StrokedFonts, TextLiesInItsCellBelowAndRightOfItsCorner) {
  std::string all;
  for (int ch = 32; ch <= 126; ++ch) all += static_cast<char>(ch);
  for (const StrokedFont* font : {sans.get(), triplex.get()}) {
    for (int size = 1; size <= 10; ++size) {
      for (int ch = 33; ch <= 126; ++ch) {
        const InkBox box = InkOf(*font, std::string(1, static_cast<char>(ch)), 100, 50, size);
        EXPECT_GE(box.top, 50) << "char " << ch << " size " << size;
        EXPECT_LE(box.bottom, 50 + font->Height(size) - 1) << "char " << ch << " size " << size;
      }
      // The advance is the width, and the ink of a line stays within it.
      const InkBox box = InkOf(*font, all, 100, 50, size);
      EXPECT_EQ(font->Draw(all, 100, 50, size, [](int, int, int, int) {}), font->Width(all, size));
      EXPECT_GE(box.left, 100);
      EXPECT_LE(box.right, 100 + font->Width(all, size));
    }
  }
}

// A glyph's strokes at every size and at pens along the first few hundred units
// of a line: their ends near the start of the line and the screen's corner (where
// they are looked up) and far along the line or far off the screen (where they
// are worked out) are the same, only moved; and InkBox is exactly the box of the
// ends, either way.
TEST_F(StrokedFonts, GlyphsNearTheStartOfALineAreTheGlyphsFarAlongItMoved) {
  using Ends = std::vector<std::array<int, 4>>;
  const auto ends = [](const StrokedFont& font, int index, int64_t pen, int x, int y, int size) {
    Ends lines;
    font.DrawGlyph(index, pen, x, y, size, [&](int x1, int y1, int x2, int y2) {
      lines.push_back({x1, y1, x2, y2});
    });
    return lines;
  };
  const auto boxOf = [](const Ends& lines) {
    if (lines.empty()) return Rect{};
    Rect box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (const auto& [x1, y1, x2, y2] : lines) {
      box = {std::min({box.left, x1, x2}), std::min({box.top, y1, y2}),
             std::max({box.right, x1, x2}), std::max({box.bottom, y1, y2})};
    }
    return box;
  };
  constexpr int kFar = 1 << 25;
  for (const StrokedFont* font : {sans.get(), triplex.get()}) {
    for (int size = 1; size <= 10; ++size) {
      const int den = StrokedFont::Remainders(size);
      for (int index = 0; index < 95; ++index) {
        for (int64_t pen = 0; pen < 300; ++pen) {
          const Ends near = ends(*font, index, pen, 3, 5, size);
          ASSERT_EQ(font->InkBox(index, pen, 3, 5, size), boxOf(near));
          Ends moved = near;
          for (auto& [x1, y1, x2, y2] : moved) {
            x1 += kFar;
            x2 += kFar;
            y1 += kFar;
            y2 += kFar;
          }
          ASSERT_EQ(ends(*font, index, pen, 3 + kFar, 5 + kFar, size), moved)
              << "glyph " << index << " size " << size << " pen " << pen;
          ASSERT_EQ(font->InkBox(index, pen, 3 + kFar, 5 + kFar, size), boxOf(moved));
          if (!font->HasNoInkLeftOfItsEdge(index)) continue;
          const int64_t farPen = pen + int64_t{1000} * den;
          const auto shift = static_cast<int>(StrokedFont::PlacePen(farPen, size).whole -
                                              StrokedFont::PlacePen(pen, size).whole);
          moved = near;
          for (auto& [x1, y1, x2, y2] : moved) {
            x1 += shift;
            x2 += shift;
          }
          ASSERT_EQ(ends(*font, index, farPen, 3, 5, size), moved)
              << "glyph " << index << " size " << size << " pen " << pen;
          ASSERT_EQ(font->InkBox(index, farPen, 3, 5, size), boxOf(moved));
        }
      }
    }
  }
}

TEST_F(StrokedFonts, SizesFollowTheSizeTable) {
  const std::string text = "Play Game to How Many Points?";
  const int natural = sans->Width(text, 4);
  const struct {
    int size, num, den;
  } kFactors[] = {{1, 3, 5}, {2, 2, 3}, {3, 3, 4}, {5, 4, 3}, {6, 5, 3},
                  {7, 2, 1}, {8, 5, 2}, {9, 3, 1}, {10, 4, 1}};
  for (const auto& f : kFactors) {
    // Each size scales the natural width, give or take the rounding of each size.
    EXPECT_NEAR(sans->Width(text, f.size), natural * f.num / f.den, 1 + f.num / f.den)
        << "size " << f.size;
    EXPECT_NEAR(sans->Height(f.size), (sans->Height(4) - 1) * f.num / f.den + 1, 2)
        << "size " << f.size;
  }
  EXPECT_EQ(sans->Width(text, 0), sans->Width(text, 1));
  EXPECT_EQ(sans->Width(text, -3), sans->Width(text, 1));
  EXPECT_EQ(sans->Width(text, 11), sans->Width(text, 10));
  EXPECT_EQ(sans->Width("", 7), 0);
}

TEST_F(StrokedFonts, TitleMenuCapitalsJoinTheirWords) {
  // Each menu row is drawn in pieces; a light blue capital and the white rest of its
  // word must read as one word, and separate words must not run into each other.
  struct Piece {
    int x;
    const char* text;
  };
  struct Join {
    Piece before, after;
    bool sameWord;
  };
  const Join kJoins[] = {
      {{128, "Play With "}, {220, "C"}, false},    {{220, "C"}, {232, "omputer or"}, true},
      {{232, "omputer or"}, {339, "T"}, false},    {{339, "T"}, {348, "wo Players or"}, true},
      {{348, "wo Players or"}, {473, "D"}, false}, {{473, "D"}, {483, "emo"}, true},
      {{148, "or See "}, {220, "I"}, false},       {{220, "I"}, {225, "nstructions?"}, true},
  };
  // The widest gap between two letters inside a word of this font, for comparison.
  const InkBox m = InkOf(*sans, "m", 0, 0, 1);
  const int letterGap = sans->Width("m", 1) - (m.right - m.left + 1);
  for (const Join& join : kJoins) {
    SCOPED_TRACE(std::string(join.before.text) + "|" + join.after.text);
    const InkBox a = InkOf(*sans, join.before.text, join.before.x, 360, 1);
    const InkBox b = InkOf(*sans, join.after.text, join.after.x, 360, 1);
    const int gap = b.left - a.right - 1;  // blank columns between the two inks
    EXPECT_GE(gap, 0) << "the inks overlap";
    if (join.sameWord) {
      EXPECT_LE(gap, std::max(4, letterGap));
    } else {
      EXPECT_GE(gap, 3) << "the words run together";
    }
  }
}

TEST_F(StrokedFonts, TitleScreenTextsFitTheScreen) {
  const InkBox title = InkOf(*sans, "DisketteDuel", 100, 59, 7);
  EXPECT_LE(100 + sans->Width("DisketteDuel", 7), 640);
  EXPECT_LE(title.right, 639);
  // The title stays above "Version 1.0" at y = 130.
  EXPECT_LT(59 + sans->Height(7) - 1, 130);
  const InkBox credit = InkOf(*sans, "By The DisketteDuel Team", 119, 169, 3);
  EXPECT_LE(credit.right, 639);
  // The credit line stays above the computers drawn from y = 239.
  EXPECT_LT(169 + sans->Height(3) - 1, 239);
  // The menu rows (y = 360, 390) and the points prompt (y = 440) do not overlap.
  EXPECT_LE(sans->Height(1), 30);
  EXPECT_LE(130 + sans->Width("Play Game to How Many Points?", 1) + sans->Width("9", 1), 640);
}

TEST_F(StrokedFonts, EveryInstructionsLineFitsTheScreen) {
  for (const InstructionLine& line : kInstructionLines) {
    SCOPED_TRACE(line.text);
    const InkBox box = InkOf(*triplex, line.text, kInstructionsLeft, line.y, 1);
    EXPECT_GE(box.left, 0);
    EXPECT_LE(box.right, 639);
    EXPECT_LE(kInstructionsLeft + triplex->Width(line.text, 1), 640);
    EXPECT_GE(box.top, 0);
    EXPECT_LE(box.bottom, 479);
  }
  // Lines 20 pixels apart do not run into each other.
  EXPECT_LE(triplex->Height(1), 20);
}

// ---------------------------------------------------------------- reading font files

// A well-formed font of 95 glyphs: '!' is a single dot, '"' a two-stroke glyph whose
// record goes on over a second line, every other glyph an empty box of width 10.
std::string TinyFont(std::string_view lineEnd = "\n") {
  std::string text;
  for (int ch = 32; ch <= 126; ++ch) {
    if (ch == '!') {
      text += "    1  2MWRR";
    } else if (ch == '"') {
      text += "    2  6LX";
      text += lineEnd;
      text += "NLNP RVLVP";
    } else {
      text += "    3  1MW";
    }
    text += lineEnd;
  }
  return text;
}

TEST(StrokedFontFile, ReadsRecordsOverSeveralLinesAndAnyLineEnd) {
  for (const std::string_view lineEnd : {"\n", "\r\n"}) {
    const auto font = StrokedFont::Parse(TinyFont(lineEnd));
    ASSERT_NE(font, nullptr);
    // Ink runs from y = -6 ('L') to y = 0 ('R'): 6 units, 5.4 pixels at size 4.
    EXPECT_EQ(font->Height(4), 6);
    EXPECT_EQ(font->Width("!", 4), 9);  // 10 units
    std::vector<std::vector<int>> lines;
    font->Draw("!\"", 10, 20, 4, [&](int x1, int y1, int x2, int y2) {
      lines.push_back({x1, y1, x2, y2});
    });
    // '!': one dot at (0, 0) units, 5 units right of its left edge and 6 below the top.
    // '"': strokes at x = -4 and 4 units, its left edge -6 placed after the 10-unit '!'.
    const std::vector<std::vector<int>> expected = {
        {15, 25, 15, 25}, {21, 20, 21, 24}, {28, 20, 28, 24}};
    EXPECT_EQ(lines, expected);
  }
}

TEST(StrokedFontFile, MissingOrGarbledFilesAreRefused) {
  EXPECT_EQ(StrokedFont::Load(FontPath("no-such-font.jhf")), nullptr);
  EXPECT_EQ(StrokedFont::Load(DD_SOURCE_DIR), nullptr);  // a folder, not a file

  const std::string good = TinyFont();
  const std::string firstLine = good.substr(0, good.find('\n') + 1);
  struct Case {
    const char* what;
    std::string text;
  };
  const Case kCases[] = {
      {"empty", ""},
      {"only blank lines", "\n\n   \n"},
      {"too few glyphs", good.substr(0, good.size() / 2)},
      {"a count that is not a number", "    1  xMW\n" + good},
      {"a count of zero", "    1  0MW\n" + good},
      {"a glyph number that is not a number", "  a 1  1MW\n" + good},
      {"a record shorter than its header", "    1\n" + good},
      {"a record cut off at the end", good + "    1 99MW"},
      {"more pairs than the count", "    1  1MWNL\n" + good},
      {"a control character among the pairs", "    1  2MW\x01R\n" + good},
      {"a byte above the printable range", "    1  2MW\xC9R\n" + good},
      {"a right edge left of the left edge", "    1  1WM\n" + good},
      {"binary junk", std::string("\x00\xFF\x10junk\x00\x00", 10)},
      {"far too large", std::string(2 << 20, ' ')},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(StrokedFont::Parse(c.text), nullptr) << c.what;
  }
  // More than 95 glyphs is fine: the extra ones are not used.
  EXPECT_NE(StrokedFont::Parse(good + firstLine), nullptr);
}

TEST(StrokedFontFile, ExtremePositionsDoNotOverflow) {
  const auto font = StrokedFont::Parse(TinyFont());
  ASSERT_NE(font, nullptr);
  const std::string longText(100000, '"');
  int64_t lines = 0;
  const int advance =
      font->Draw(longText, INT_MAX - 5, INT_MIN + 5, 10, [&](int, int, int, int) { ++lines; });
  EXPECT_EQ(lines, 200000);
  EXPECT_EQ(advance, font->Width(longText, 10));
}

TEST(StrokedFontFile, DamagedCopiesOfARealFontAreRefusedOrDrawInsideTheirCell) {
  std::ifstream file(FontPath(kSansSerifFontFile), std::ios::binary);
  std::stringstream contents;
  contents << file.rdbuf();
  const std::string intact = contents.str();
  ASSERT_GT(intact.size(), 1000u);

  std::mt19937 random(437);
  std::string all;
  for (int ch = 0; ch < 256; ++ch) all += static_cast<char>(ch);
  int loaded = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    std::string damaged = intact;
    const int damage = static_cast<int>(random() % 4);
    const size_t at = random() % damaged.size();
    if (damage == 0) {
      damaged[at] = static_cast<char>(random() % 256);  // any byte
    } else if (damage == 1) {
      damaged[at] = static_cast<char>(' ' + random() % 95);  // a printable byte
    } else if (damage == 2) {
      damaged.resize(at);  // cut short
    } else {
      damaged.erase(at, random() % 40);  // a piece missing
    }
    const auto font = StrokedFont::Parse(damaged);
    if (font == nullptr) continue;
    ++loaded;
    for (const int size : {1, 4, 10}) {
      const InkBox box = InkOf(*font, all, 0, 0, size);
      ASSERT_GE(font->Height(size), 1);
      if (box.lines > 0) {
        ASSERT_GE(box.top, 0) << "trial " << trial;
        ASSERT_LE(box.bottom, font->Height(size) - 1) << "trial " << trial;
      }
    }
  }
  // Many damages (a changed coordinate, a record cut after its last pair) still leave
  // a well-formed file; the check above must have had fonts to look at.
  EXPECT_GT(loaded, 100);
}

}  // namespace
