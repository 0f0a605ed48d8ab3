// The desktop icons the build draws: at every size the icon's shape must show on
// a light menu and on a dark one alike, not only the parts of the art that
// happen to contrast with the ground.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct RgbaPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
};

// Any PNG as 8-bit RGBA: the palette and its transparency spelled out.
bool ReadRgba(const std::string& path, RgbaPicture& picture) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  bool ok = png != nullptr && info != nullptr;
  if (ok && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    picture.width = static_cast<int>(png_get_image_width(png, info));
    picture.height = static_cast<int>(png_get_image_height(png, info));
    picture.rgba.assign(static_cast<std::size_t>(picture.width * picture.height * 4), 0);
    std::vector<png_bytep> rows(static_cast<std::size_t>(picture.height));
    for (int y = 0; y < picture.height; ++y) {
      rows[static_cast<std::size_t>(y)] =
          &picture.rgba[static_cast<std::size_t>(y * picture.width * 4)];
    }
    png_read_image(png, rows.data());
  } else {
    ok = false;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return ok;
}

// Luminance (0-255) of the picture's pixel laid over a grey ground.
double OverGround(const RgbaPicture& picture, int x, int y, double ground) {
  const uint8_t* p = &picture.rgba[static_cast<std::size_t>((y * picture.width + x) * 4)];
  const double alpha = p[3] / 255.0;
  const double luminance = 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
  return alpha * luminance + (1 - alpha) * ground;
}

// The box around every pixel that stands out from the ground.
struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  int Width() const { return right < left ? 0 : right - left + 1; }
  int Height() const { return bottom < top ? 0 : bottom - top + 1; }
};

Box Showing(const RgbaPicture& picture, double ground) {
  constexpr double kVisible = 60;  // of 255: clearly apart, as a thin line must be
  Box box;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      if (std::abs(OverGround(picture, x, y, ground) - ground) < kVisible) continue;
      box.left = std::min(box.left, x);
      box.right = std::max(box.right, x);
      box.top = std::min(box.top, y);
      box.bottom = std::max(box.bottom, y);
    }
  }
  return box;
}

TEST(DesktopIcons, EverySizeShowsItsWholeShapeOnLightAndDarkMenus) {
  struct Ground {
    const char* name;
    double luminance;
  };
  const Ground grounds[] = {{"white", 255}, {"light grey", 242}, {"dark grey", 48}, {"black", 0}};
  for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const std::string path = std::string(DD_BINARY_DIR) + "/icons/" + std::to_string(size) + "x" +
                             std::to_string(size) + "/apps/dskduel.png";
    RgbaPicture icon;
    ASSERT_TRUE(ReadRgba(path, icon)) << path;
    ASSERT_EQ(icon.width, size) << path;
    ASSERT_EQ(icon.height, size) << path;
    for (const Ground& ground : grounds) {
      const Box box = Showing(icon, ground.luminance);
      // Most of the square: the icon reads as one shape of its full size.
      EXPECT_GE(box.Width() * 4, size * 3) << size << "px on " << ground.name;
      EXPECT_GE(box.Height() * 4, size * 3) << size << "px on " << ground.name;
    }
    // See-through corners, so the shape is the icon's own and not a square.
    EXPECT_EQ(icon.rgba[3], 0) << size << "px";
  }
}

}  // namespace
