// Reading, writing and comparing the indexed PNG pictures of tests/golden/.
#include "support/golden.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>

#include "hosts/screenshot.h"
#include "machine/file_ptr.h"

namespace {

// In a diff, pixels that agree are dimmed to dark grey (black stays black) and
// pixels that differ are light red.
constexpr uint8_t kDiffSame = 8;
constexpr uint8_t kDiffChanged = 12;

// The references live in the source tree, so a recording overwrites the very picture that later
// runs are compared with; OutputDir, in the build tree, takes only the files of a failed
// comparison.
std::string GoldenPath(const std::string& name) {
  return std::string(DD_SOURCE_DIR) + "/tests/golden/" + name + ".png";
}

std::string OutputDir() { return std::string(DD_BINARY_DIR) + "/golden-out"; }

// Only the exact value 1 asks for recording: unset, empty, 0 or true all leave the comparison on.
bool UpdateRequested() {
  const char* v = std::getenv("DD_UPDATE_GOLDEN");
  return v != nullptr && std::string(v) == "1";
}

}  // namespace

bool WriteIndexedPng(const std::string& path, const uint8_t* pixels, int width, int height) {
  FilePtr file = OpenFile(path, "wb");
  return file && WritePng(file.get(), pixels, width, height);
}

bool ReadIndexedPng(const std::string& path, std::vector<uint8_t>& pixels, int& width,
                    int& height) {
  FilePtr file = OpenFile(path, "rb");
  if (!file) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back to this setjmp, which then returns nonzero, so a
  // damaged file ends in the cleanup and false. It must be set before the first call that reads.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, file.get());
  // Packing spreads pixels of 1, 2 or 4 bits to one byte each without looking up the palette, so a
  // palette picture's row holds width bytes of colour numbers, as the copy below expects.
  png_read_png(png, info, PNG_TRANSFORM_PACKING, nullptr);
  // Other colour types hold samples, not palette numbers. The caller's pixels, width and height
  // are still untouched at this point.
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  width = static_cast<int>(png_get_image_width(png, info));
  height = static_cast<int>(png_get_image_height(png, info));
  png_bytepp rows = png_get_rows(png, info);
  pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    // The rows belong to libpng and go away with the read struct, so they are copied out before it
    // is destroyed.
    std::copy(rows[y], rows[y] + width, pixels.begin() + static_cast<std::ptrdiff_t>(y) * width);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

::testing::AssertionResult MatchesGolden(const std::string& name, const uint8_t* pixels, int width,
                                         int height) {
  const std::string golden = GoldenPath(name);
  if (UpdateRequested()) {
    if (!WriteIndexedPng(golden, pixels, width, height)) {
      return ::testing::AssertionFailure() << "cannot write " << golden;
    }
    return ::testing::AssertionSuccess() << "recorded " << golden;
  }

  std::filesystem::create_directories(OutputDir());
  const std::string actualPath = OutputDir() + "/" + name + ".actual.png";
  std::vector<uint8_t> expected;
  int ew = 0;
  int eh = 0;
  if (!ReadIndexedPng(golden, expected, ew, eh)) {
    WriteIndexedPng(actualPath, pixels, width, height);
    return ::testing::AssertionFailure()
           << "no golden image " << golden << "; the actual picture is in " << actualPath
           << " (DD_UPDATE_GOLDEN=1 records it)";
  }
  // The sizes must agree before the loop, which walks both pictures with one index: 320x400 and
  // 640x200 have equally many pixels but different rows.
  if (ew != width || eh != height) {
    WriteIndexedPng(actualPath, pixels, width, height);
    return ::testing::AssertionFailure()
           << golden << " is " << ew << "x" << eh << ", the picture is " << width << "x" << height
           << "; actual in " << actualPath;
  }

  std::vector<uint8_t> diff(expected.size());
  std::size_t differing = 0;
  std::ostringstream first;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (expected[i] == pixels[i]) {
      diff[i] = pixels[i] == 0 ? 0 : kDiffSame;
      continue;
    }
    diff[i] = kDiffChanged;
    // Only the first mismatch in row order is described. At width 640, index 1290 becomes (10, 2):
    // 1290 % 640 and 1290 / 640.
    if (differing++ == 0) {
      first << " first at (" << i % static_cast<std::size_t>(width) << ", "
            << i / static_cast<std::size_t>(width) << "): expected " << int{expected[i]} << ", got "
            << int{pixels[i]} << ";";
    }
  }
  if (differing == 0) return ::testing::AssertionSuccess();

  const std::string diffPath = OutputDir() + "/" + name + ".diff.png";
  WriteIndexedPng(actualPath, pixels, width, height);
  WriteIndexedPng(diffPath, diff.data(), width, height);
  return ::testing::AssertionFailure()
         << differing << " pixels differ from " << golden << ";" << first.str() << " actual in "
         << actualPath << ", diff in " << diffPath;
}
