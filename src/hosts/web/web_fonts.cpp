// The page's stroked fonts, compiled in: web.cmake writes data/fonts/'s files
// into web_fonts.inc. So the page fetches no font files before the game can
// start, and needs no file system at all. Every folder holds them.
#include <cstring>
#include <string_view>

#include "machine/fonts/fonts.h"

namespace {

struct BuiltInFont {
  const char* file;
  std::string_view text;
};

constexpr BuiltInFont kBuiltIn[] = {
#include "web_fonts.inc"
};

}  // namespace

std::optional<std::unique_ptr<StrokedFont>> StrokedFontShelf::LookIn(const std::string& /*dir*/,
                                                                     const char* fileName) {
  for (const BuiltInFont& font : kBuiltIn) {
    if (std::strcmp(font.file, fileName) == 0) return StrokedFont::Parse(font.text);
  }
  return std::nullopt;
}
