// The stroked fonts' files, read from the folders the desktop looks in. The web
// page's build has its fonts compiled in instead (hosts/web/web_fonts.cpp).
#include <filesystem>
#include <fstream>
#include <system_error>

#include "machine/fonts/fonts.h"

std::unique_ptr<StrokedFont> StrokedFont::Load(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return nullptr;
  }
  std::string text;
  char buffer[4096];
  while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(file.gcount()));
    if (text.size() > kMaxFileSize) {
      return nullptr;
    }
  }
  if (file.bad()) {
    return nullptr;
  }
  return Parse(text);
}

std::optional<std::unique_ptr<StrokedFont>> StrokedFontShelf::LookIn(const std::string& dir,
                                                                     const char* fileName) {
  const std::filesystem::path path =
      dir.empty() ? std::filesystem::path(fileName) : std::filesystem::path(dir) / fileName;
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  return StrokedFont::Load(path.string());
}
