// Writers for the screen as it stands: indexed PNG through libpng, the text
// screen drawn with the VGA text glyphs, and the text screen as UTF-8.
#include "hosts/screenshot.h"

#include <array>
#include <memory>

#include "hosts/png_library.h"

#include "machine/file_ptr.h"
#include "machine/fonts/fonts.h"
#include "machine/graph.h"
#include "machine/palette.h"
#include "machine/utf8.h"

namespace {

// Character 0 shows as an empty cell, just like a blank.
bool IsBlank(uint8_t ch) { return ch == ' ' || ch == 0; }

}  // namespace

bool WritePng(std::FILE* file, const uint8_t* pixels, int width, int height) {
  if (file == nullptr || pixels == nullptr || width <= 0 || height <= 0) return false;
  const PngLibrary& lib = Png();
  if (!lib.Loaded()) return false;
  png_structp png = lib.createWriteStruct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = lib.createInfoStruct(png);
  if (info == nullptr) {
    lib.destroyWriteStruct(&png, nullptr);
    return false;
  }
  std::array<png_color, kVgaPalette.size()> palette{};
  for (std::size_t i = 0; i < kVgaPalette.size(); ++i) {
    palette[i] = png_color{kVgaPalette[i].r, kVgaPalette[i].g, kVgaPalette[i].b};
  }
  // libpng reports a failure (a full disk, say) by jumping back here; nothing
  // between here and the end owns a resource that the jump would leak. (This
  // is png_jmpbuf, through the library's pointer.)
  if (setjmp(*lib.setLongjmpFn(png, longjmp, sizeof(jmp_buf)))) {
    lib.destroyWriteStruct(&png, &info);
    return false;
  }
  lib.initIo(png, file);
  lib.setIhdr(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
              PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
              PNG_FILTER_TYPE_DEFAULT);
  lib.setPlte(png, info, palette.data(), static_cast<int>(palette.size()));
  lib.writeInfo(png, info);
  for (int y = 0; y < height; ++y) {
    lib.writeRow(png, pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(width));
  }
  lib.writeEnd(png, nullptr);
  lib.destroyWriteStruct(&png, &info);
  return std::fflush(file) == 0;
}

const std::string& PngWriterProblem() { return Png().problem; }

bool WriteScreenshot(std::FILE* file, const Display& display) {
  if (display.pixels != nullptr) return WritePng(file, display.pixels, kScreenWidth, kScreenHeight);
  if (display.text != nullptr) {
    const std::vector<uint8_t> pixels = RenderTextScreen(*display.text);
    return WritePng(file, pixels.data(), kTextPixelWidth, kTextPixelHeight);
  }
  return false;
}

bool WriteScreenshot(const std::string& path, const Display& display) {
  FilePtr file = OpenFile(path, "wb");
  if (!file) return false;
  const bool written = WriteScreenshot(file.get(), display);
  return std::fclose(file.release()) == 0 && written;
}

std::string TextScreenLine(const TextScreen& screen, int row) {
  int last = kTextCols;
  while (last >= 1 && IsBlank(screen.At(last, row).ch)) --last;
  std::string line;
  for (int col = 1; col <= last; ++col) {
    const uint8_t ch = screen.At(col, row).ch;
    AppendUtf8(line, ch == 0 ? U' ' : Cp437ToUnicode(ch));
  }
  return line;
}

std::string TextDump(const TextScreen& screen) {
  std::string dump;
  for (int row = 1; row <= kTextRows; ++row) dump += TextScreenLine(screen, row) + '\n';
  return dump;
}

std::string TextScreenRows(const TextScreen& screen) {
  int lastRow = kTextRows;
  while (lastRow >= 1 && TextScreenLine(screen, lastRow).empty()) --lastRow;
  std::string rows;
  for (int row = 1; row <= lastRow; ++row) rows += TextScreenLine(screen, row) + '\n';
  return rows;
}
