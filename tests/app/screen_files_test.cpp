// The screen written to files: indexed PNG read back with libpng, the text
// screen drawn in its glyphs, and the text dump.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hosts/screenshot.h"
#include "machine/fonts/fonts.h"
#include "machine/graph.h"
#include "machine/palette.h"
#include "support/scratch_dir.h"

namespace {

// Screens are written out as PNG files and as text, then checked against hand-made pixels, fixed
// numbers and glyph bits. For a picture, ReadPng loads the whole file into a Bytes, libpng draws
// from it through ReadBytes, and the result is a PngFile whose ok becomes true only after the last
// read has succeeded. Its pixels are colour numbers, one byte each, so they compare directly with
// what was handed to the writer. ExpectVgaPalette checks the file's colours against kVgaPalette,
// which a test of its own pins to literal values. The dump tests build their screens with
// ScreenWith.
struct PngFile {
  bool ok = false;
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bitDepth = 0;
  int colorType = 0;
  std::vector<png_color> palette;
  std::vector<uint8_t> pixels;
};

// libpng reads the file from memory, so that nothing it jumps over on an
// error needs closing.
struct Bytes {
  std::string data;
  // Counts the bytes already handed to libpng; it never passes data.size().
  std::size_t pos = 0;
};

// libpng calls this whenever it wants more of the file, and it must deliver exactly count bytes or
// not return. With 10 bytes held and pos at 8, a request for 4 gives 12 > 10, and png_error jumps
// back to the setjmp in ReadPng, so the copy is never reached.
void ReadBytes(png_structp png, png_bytep out, png_size_t count) {
  auto* bytes = static_cast<Bytes*>(png_get_io_ptr(png));
  if (bytes->pos + count > bytes->data.size()) png_error(png, "the file ends early");
  std::memcpy(out, bytes->data.data() + bytes->pos, count);
  bytes->pos += count;
}

// A file that cannot be opened and one that libpng rejects both come back with ok false, so
// callers check ok before they look at anything else.
PngFile ReadPng(const std::string& path) {
  PngFile result;
  Bytes bytes;
  {
    std::ifstream in(path, std::ios::binary);
    if (!in) return result;
    std::ostringstream text;
    text << in.rdbuf();
    bytes.data = text.str();
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // setjmp gives 0 when first called and non-zero when png_error jumps here, so it has to stand
  // before the first read. The error path frees libpng's structures and returns a fresh PngFile,
  // which drops anything half filled.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return PngFile{};
  }
  png_set_read_fn(png, &bytes, ReadBytes);
  png_read_info(png, info);
  png_get_IHDR(png, info, &result.width, &result.height, &result.bitDepth, &result.colorType,
               nullptr, nullptr, nullptr);
  png_colorp colors = nullptr;
  int count = 0;
  // The colours belong to info, so they are copied before it is destroyed. A picture without a
  // palette leaves the vector empty, which the size check in ExpectVgaPalette then catches.
  if (png_get_PLTE(png, info, &colors, &count) != 0) result.palette.assign(colors, colors + count);
  result.pixels.resize(static_cast<std::size_t>(result.width) * result.height);
  for (png_uint_32 y = 0; y < result.height; ++y) {
    // Rows arrive from the top down and start width bytes apart: in a picture 640 wide, row 2
    // begins at byte 1280.
    png_read_row(png, result.pixels.data() + static_cast<std::size_t>(y) * result.width, nullptr);
  }
  // Reads on to the closing chunk, so a file cut off just after its last row of pixels still
  // counts as broken.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  result.ok = true;
  return result;
}

void ExpectVgaPalette(const PngFile& png) {
  // A fatal failure leaves only this helper, not the test that called it. It keeps the loop from
  // indexing past a short palette.
  ASSERT_EQ(png.palette.size(), 16u);
  for (std::size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(png.palette[i].red, kVgaPalette[i].r) << "colour " << i;
    EXPECT_EQ(png.palette[i].green, kVgaPalette[i].g) << "colour " << i;
    EXPECT_EQ(png.palette[i].blue, kVgaPalette[i].b) << "colour " << i;
  }
}

TEST(Palette, IsTheStandardVgaPalette) {
  const uint32_t expected[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                 0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  for (int i = 0; i < 16; ++i) {
    const Rgb c = kVgaPalette[static_cast<std::size_t>(i)];
    // Packs the three parts as 0xRRGGBB: colour 6 with red AA, green 55 and blue 00 becomes
    // 0xAA5500.
    EXPECT_EQ((uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b, expected[i]) << "colour " << i;
  }
}

TEST(Screenshot, AGraphicsFrameIsA640By480IndexedPngOfItsColourNumbers) {
  std::vector<uint8_t> frame(static_cast<std::size_t>(kScreenWidth) * kScreenHeight);
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      // Stripes 7 pixels wide that move on by 3 colours in each row, so a row out of place or a
      // wrong row length shows up. At x 20, y 5 the sum is 2 + 15 = 17, which gives colour 1. Each
      // row holds all 16 colours.
      frame[static_cast<std::size_t>(y * kScreenWidth + x)] =
          static_cast<uint8_t>((x / 7 + y * 3) % 16);
    }
  }
  ScratchDir scratch;
  const std::string path = scratch.Path("frame.png");
  Display display;
  display.pixels = frame.data();
  ASSERT_TRUE(WriteScreenshot(path, display));

  const PngFile png = ReadPng(path);
  ASSERT_TRUE(png.ok);
  EXPECT_EQ(png.width, 640u);
  EXPECT_EQ(png.height, 480u);
  EXPECT_EQ(png.bitDepth, 8);
  EXPECT_EQ(png.colorType, PNG_COLOR_TYPE_PALETTE);
  ExpectVgaPalette(png);
  EXPECT_EQ(png.pixels, frame);
  std::filesystem::remove(path);
}

TEST(Screenshot, TheTextScreenIsDrawnInItsGlyphsAndColours) {
  TextScreen screen;
  // The second number holds the background in its high four bits and the foreground in its low
  // four: 0x1E is 1 and 14, the two values the dots are compared with below.
  screen.cells[0] = TextCell{219, 0x1E};  // full block, yellow on blue
  screen.cells[1] = TextCell{' ', 0x1E};
  screen.At(kTextCols, kTextRows) = TextCell{'A', 0x4F};  // bottom right: white on red

  ScratchDir scratch;
  const std::string path = scratch.Path("text.png");
  Display display;
  display.text = &screen;
  ASSERT_TRUE(WriteScreenshot(path, display));
  const PngFile png = ReadPng(path);
  ASSERT_TRUE(png.ok);
  EXPECT_EQ(png.width, 640u);
  EXPECT_EQ(png.height, 400u);
  EXPECT_EQ(png.colorType, PNG_COLOR_TYPE_PALETTE);
  ExpectVgaPalette(png);
  // This shows only that the file holds what RenderTextScreen drew; whether the drawing itself is
  // right is checked dot by dot afterwards.
  EXPECT_EQ(png.pixels, RenderTextScreen(screen));
  std::filesystem::remove(path);

  const std::vector<uint8_t> dots = RenderTextScreen(screen);
  ASSERT_EQ(dots.size(), 640u * 400u);
  const auto dot = [&](int x, int y) { return dots[static_cast<std::size_t>(y * 640 + x)]; };
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) {
      ASSERT_EQ(dot(x, y), 14) << "the full block is all foreground";
      ASSERT_EQ(dot(8 + x, y), 1) << "a blank is all background";
    }
  }
  // The last cell, glyph for glyph.
  const uint8_t* glyph = TextModeGlyph('A');
  int lit = 0;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) {
      // The top bit is the leftmost dot: x 0 tests 0x80 and x 7 tests 0x01.
      const bool on = (glyph[y] & (0x80 >> x)) != 0;
      lit += on ? 1 : 0;
      // The last cell is column 79 and row 24 counted from 0, so its corner is at 79 * 8 = 632 and
      // 24 * 16 = 384.
      ASSERT_EQ(dot(632 + x, 384 + y), on ? 15 : 4) << x << "," << y;
    }
  }
  // An empty glyph would pass the loop above with nothing but background, so some lit dots are
  // required as well.
  EXPECT_GT(lit, 10) << "the A has a shape";
  EXPECT_EQ(dot(300, 200), 0) << "an untouched cell is light grey on black, and blank";
}

TEST(Screenshot, AFileThatCannotBeWrittenIsReported) {
  std::vector<uint8_t> frame(static_cast<std::size_t>(kScreenWidth) * kScreenHeight);
  Display display;
  display.pixels = frame.data();
  EXPECT_FALSE(WriteScreenshot("/nonexistent-dir/shot.png", display));
  ScratchDir scratch;
  // A default Display has neither pixels nor text set, so the write fails although the folder is
  // there.
  EXPECT_FALSE(WriteScreenshot(scratch.Path("empty.png"), Display{})) << "nothing to show";
}

// Rows and columns count from 1, and each text must fit in its row. Only the character of a cell
// is set; its colours stay at their default. The cast keeps codes above 127 intact where char is
// signed: \xC9 is stored as 201, not as a negative number.
TextScreen ScreenWith(const std::vector<std::pair<int, std::string>>& rows) {
  TextScreen screen;
  for (const auto& [row, text] : rows) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      screen.At(static_cast<int>(i) + 1, row).ch = static_cast<uint8_t>(text[i]);
    }
  }
  return screen;
}

TEST(TextDump, TwentyFiveUtf8LinesWithTrailingBlanksTrimmed) {
  // The text with a zero byte in it is given its length of 3, because a plain literal would end at
  // the zero and lose the b.
  TextScreen screen = ScreenWith({
      {1, "Have a nice day!   "},
      {3, "\xC9\xCD\xBB"},  // the double-line frame's top: 201 205 187
      {4, std::string("a\0b", 3)},
      {25, std::string(79, ' ') + "z"},
  });
  const std::string dump = TextDump(screen);
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Only text closed by a line feed becomes a line. For "ab\ncd\n" start moves from 0 to 3 to 6,
  // the full size; without the last line feed it would stop at 3 and the check after the loop
  // would fail.
  for (std::size_t end; (end = dump.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(dump.substr(start, end - start));
  }
  ASSERT_EQ(start, dump.size()) << "the dump ends with a line feed";
  ASSERT_EQ(lines.size(), 25u);
  EXPECT_EQ(lines[0], "Have a nice day!");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "\u2554\u2550\u2557");
  EXPECT_EQ(lines[3], "a b") << "character 0 shows as a blank";
  // Only blanks at the end of a row are trimmed, so the 79 before the z stay.
  EXPECT_EQ(lines[24], std::string(79, ' ') + "z");
  for (int i = 4; i < 24; ++i) EXPECT_EQ(lines[static_cast<std::size_t>(i)], "");
}

// Unlike the 25-line dump, TextScreenRows stops after the last row with something on it: an
// untouched screen gives no text at all, while the empty row 2 between two written ones is kept.
TEST(TextDump, TheTerminalKeepsTheRowsDownToTheLastWrittenOne) {
  EXPECT_EQ(TextScreenRows(TextScreen{}), "");
  EXPECT_EQ(TextScreenRows(ScreenWith({{1, "Have a nice day!"}})), "Have a nice day!\n");
  EXPECT_EQ(TextScreenRows(ScreenWith({{1, "one"}, {3, "three  "}})), "one\n\nthree\n");
}

}  // namespace
