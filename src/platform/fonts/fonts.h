// The game's fonts: the PC's 8 x 8 and 8 x 16 code page 437 bitmaps, the mapping
// between code page 437 and Unicode, and the stroked (vector) fonts.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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
  // Reads a font file; nullptr when it is missing or malformed.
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
  int Draw(std::string_view text, int x, int y, int size,
           const std::function<void(int, int, int, int)>& line) const;

  struct Glyph {
    int left = 0;
    int right = 0;
    std::vector<std::vector<std::pair<int, int>>> strokes;  // polylines, font units
  };

 private:
  const Glyph* GlyphFor(unsigned char ch) const;

  std::vector<Glyph> glyphs_;  // indexed by character code - 32
  int top_ = 0;                // the highest and lowest ink of all glyphs, font units
  int bottom_ = 0;
};
