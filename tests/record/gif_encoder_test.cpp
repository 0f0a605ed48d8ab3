// The game's GIF writer, read back by giflib: pictures that stress the LZW
// coder (noise that fills the string table many times over, one colour that
// makes long strings, odd sizes, a single pixel) come back pixel for pixel,
// with the palette, placement, delay and disposal they were given.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "machine/palette.h"
#include "record/gif_encoder.h"
#include "support/media_files.h"
#include "support/x_session.h"

namespace {

struct Picture {
  const char* what;
  int width;
  int height;
  std::vector<uint8_t> pixels;
};

std::vector<uint8_t> Noise(int width, int height, uint32_t seed, int colours) {
  std::mt19937 random(seed);
  std::vector<uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (uint8_t& p : pixels) p = static_cast<uint8_t>(random() % static_cast<uint32_t>(colours));
  return pixels;
}

std::vector<uint8_t> Stripes(int width, int height) {
  std::vector<uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = static_cast<uint8_t>((i / 7 + i / 640) % 16);
  return pixels;
}

TEST(GifEncoder, FramesComeBackPixelForPixel) {
  const std::vector<Picture> pictures = {
      {"one pixel", 1, 1, {9}},
      {"one colour over the whole screen", 640, 480, std::vector<uint8_t>(640 * 480, 15)},
      {"noise of 16 colours: the table fills and starts again", 640, 480, Noise(640, 480, 1, 16)},
      {"noise of 2 colours: long strings, widths up to 12 bits", 640, 480, Noise(640, 480, 2, 2)},
      {"an odd size", 37, 3, Noise(37, 3, 3, 16)},
      {"stripes", 640, 480, Stripes(640, 480)},
  };
  const std::string dir = FreshDir("gif-encoder");
  for (const Picture& picture : pictures) {
    // Each picture follows a full black frame, at an offset inside the screen.
    GifEncoder encoder(640, 480, kVgaPalette);
    const std::vector<uint8_t> black(640 * 480, 0);
    encoder.AddFrame(0, 0, 640, 480, 3, GifDisposal::Keep, black.data(), 640);
    const int left = picture.width < 640 ? 2 : 0;
    const int top = picture.height < 480 ? 1 : 0;
    encoder.AddFrame(left, top, picture.width, picture.height, 65535, GifDisposal::Keep,
                     picture.pixels.data(), static_cast<std::size_t>(picture.width));
    const std::string bytes = encoder.Finish();
    ASSERT_EQ(bytes.substr(0, 6), "GIF89a") << picture.what;
    std::ofstream(dir + "/frame.gif", std::ios::binary) << bytes;

    const GifAnimation gif = ReadGif(dir + "/frame.gif");
    ASSERT_TRUE(gif.ok) << picture.what;
    EXPECT_EQ(gif.width, 640);
    EXPECT_EQ(gif.height, 480);
    ASSERT_EQ(gif.palette.size(), 16u);
    EXPECT_EQ(gif.palette[14], 0xFFFF55u) << "yellow";
    EXPECT_FALSE(gif.loops);
    ASSERT_EQ(gif.frames.size(), 2u) << picture.what;
    const GifFrame& frame = gif.frames[1];
    EXPECT_EQ((std::vector<int>{frame.left, frame.top, frame.width, frame.height, frame.delayCs,
                                frame.disposal}),
              (std::vector<int>{left, top, picture.width, picture.height, 65535, 1}))
        << picture.what;
    EXPECT_EQ(gif.frames[0].delayCs, 3);
    bool same = true;
    for (int y = 0; y < 480 && same; ++y) {
      for (int x = 0; x < 640 && same; ++x) {
        const bool inside =
            x >= left && x < left + picture.width && y >= top && y < top + picture.height;
        const uint8_t expected =
            inside
                ? picture.pixels[static_cast<std::size_t>((y - top) * picture.width + (x - left))]
                : 0;
        same = frame.composed[static_cast<std::size_t>(y * 640 + x)] == expected;
        EXPECT_TRUE(same) << picture.what << ": pixel " << x << "," << y;
      }
    }
  }
}

// The colour numbers are 4 bits: whatever lies above them in a byte is not the GIF's.
TEST(GifEncoder, OnlyTheLowFourBitsOfAPixelCount) {
  const std::vector<uint8_t> plain = {1, 2, 3, 15, 0, 7};
  const std::vector<uint8_t> marked = {0x11, 0x22, 0xF3, 0x8F, 0x40, 0x07};
  EXPECT_EQ(GifLzwBlocks(plain.data(), 3, 2, 3), GifLzwBlocks(marked.data(), 3, 2, 3));
}

}  // namespace
