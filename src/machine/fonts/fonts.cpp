// The PC's bitmap fonts (the 8 x 8 set of the graphics screen and the 8 x 16 set of
// the text screen) and the mapping between code page 437 and Unicode.
#include "machine/fonts/fonts.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

constexpr uint8_t kDefaultGlyphs[256][8] = {
#include "cp437_8x8.inc"
};

constexpr uint8_t kTextModeGlyphs[256][16] = {
#include "cp437_8x16.inc"
};

constexpr char32_t kCp437Unicode[256] = {
#include "cp437_unicode.inc"
};

// (Unicode character, code page 437 code) sorted by character, for the reverse look-up.
constexpr auto kUnicodeCp437 = [] {
  std::array<std::pair<char32_t, uint8_t>, 256> table{};
  for (std::size_t code = 0; code < table.size(); ++code) {
    table[code] = {kCp437Unicode[code], static_cast<uint8_t>(code)};
  }
  std::sort(table.begin(), table.end());
  return table;
}();

}  // namespace

const uint8_t* DefaultGlyph(uint8_t ch) { return kDefaultGlyphs[ch]; }

const uint8_t* TextModeGlyph(uint8_t ch) { return kTextModeGlyphs[ch]; }

char32_t Cp437ToUnicode(uint8_t ch) { return kCp437Unicode[ch]; }

int UnicodeToCp437(char32_t c) {
  // The control codes themselves are accepted beside the symbols the PC shows for
  // them, so that text holding a line end or a tab still has a code page 437 form.
  if (c < 0x80) {
    return static_cast<int>(c);
  }
  const auto* found = std::lower_bound(
      kUnicodeCp437.begin(), kUnicodeCp437.end(), c,
      [](const std::pair<char32_t, uint8_t>& entry, char32_t key) { return entry.first < key; });
  if (found == kUnicodeCp437.end() || found->first != c) {
    return -1;
  }
  return found->second;
}
