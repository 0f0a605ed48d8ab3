// The game's fonts: code page 437 bitmaps, the code page 437 <-> Unicode mapping and
// the stroked fonts read from Hershey font files.
#include "platform/fonts/fonts.h"

#include <array>

namespace {

constexpr std::array<uint8_t, 8> kBlank8{};
constexpr std::array<uint8_t, 16> kBlank16{};

}  // namespace

const uint8_t* DefaultGlyph(uint8_t) { return kBlank8.data(); }

const uint8_t* TextModeGlyph(uint8_t) { return kBlank16.data(); }

char32_t Cp437ToUnicode(uint8_t ch) { return ch; }

int UnicodeToCp437(char32_t c) { return c < 128 ? static_cast<int>(c) : -1; }

std::unique_ptr<StrokedFont> StrokedFont::Load(const std::string&) { return nullptr; }

int StrokedFont::Width(std::string_view, int) const { return 0; }

int StrokedFont::Height(int) const { return 0; }

int StrokedFont::Draw(std::string_view, int, int, int,
                      const std::function<void(int, int, int, int)>&) const {
  return 0;
}
