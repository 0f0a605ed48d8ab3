// Capturing and placing images: their size, the three put modes and the rule that
// an image is placed whole or not at all, except for rows cut at the bottom.
#include <gtest/gtest.h>

#include <climits>
#include <utility>
#include <vector>

#include "graph_picture.h"
#include "machine/graph.h"

namespace {

Image Filled(int width, int height, uint8_t color) {
  Image image;
  image.width = width;
  image.height = height;
  image.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), color);
  return image;
}

}  // namespace

TEST_F(OpenSurface, GetImageCopiesTheRectangleAndReadsZeroOffTheSurface) {
  Paint(g, 0, 0,
        "123\n"
        "456\n");
  Image image;
  g.GetImage(-1, -1, 2, 1, image);
  EXPECT_EQ(image.width, 4);
  EXPECT_EQ(image.height, 3);
  EXPECT_EQ(image.pixels, (std::vector<uint8_t>{0, 0, 0, 0, 0, 1, 2, 3, 0, 4, 5, 6}));
  EXPECT_EQ(g.ImageSize(-1, -1, 2, 1), kImageHeaderBytes + image.pixels.size());

  g.GetImage(2, 1, 0, 0, image);  // corners in any order
  EXPECT_EQ(image.pixels, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));

  g.GetImage(1000, 1000, 1001, 1000, image);
  EXPECT_EQ(image.pixels, (std::vector<uint8_t>{0, 0}));
}

TEST_F(OpenSurface, ImageSizeCountsTheHeaderAndEveryPixelOfTheRectangle) {
  EXPECT_EQ(g.ImageSize(319, 239, 329, 249), kImageHeaderBytes + 11 * 11);
  EXPECT_EQ(g.ImageSize(0, 0, 51, 479), kImageHeaderBytes + 52 * 480);
  EXPECT_EQ(g.ImageSize(5, 5, 5, 5), kImageHeaderBytes + 1);
}

TEST_F(OpenSurface, PutImageIsDrawnWholeOrNotAtAllExceptForRowsBelowTheScreen) {
  struct Case {
    int x;
    int y;
    int rowsDrawn;  // 0: nothing at all
  };
  // A 3 x 2 image: its right column is x + 2, its bottom row y + 1.
  const Case cases[] = {
      {0, 0, 2},       {637, 0, 2},     {637, 478, 2},   {0, 479, 1},  {-1, 0, 0},
      {0, -1, 0},      {638, 0, 0},     {639, 10, 0},    {0, 480, 0},  {INT_MAX, 0, 0},
      {0, INT_MAX, 0}, {INT_MIN, 5, 0}, {5, INT_MIN, 0}, {-1, 479, 0},
  };
  const Image image = Filled(3, 2, 5);
  for (const Case& c : cases) {
    g.ClearDevice();
    g.PutImage(c.x, c.y, image, PutMode::CopyPut);
    EXPECT_EQ(CountNonZero(g), 3 * c.rowsDrawn) << "at " << c.x << "," << c.y;
    for (int r = 0; r < c.rowsDrawn; ++r) {
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(g.GetPixel(c.x + i, c.y + r), 5) << "at " << c.x << "," << c.y;
      }
    }
  }
}

TEST_F(OpenSurface, TallImagesLoseOnlyTheRowsBelowTheScreen) {
  Image tile = Filled(52, 480, 13);
  g.PutImage(100, 300, tile, PutMode::CopyPut);
  EXPECT_EQ(g.GetPixel(100, 479), 13);
  EXPECT_EQ(g.GetPixel(151, 300), 13);
  EXPECT_EQ(g.GetPixel(100, 299), 0);
  EXPECT_EQ(CountNonZero(g), 52 * 180);
}

TEST_F(OpenSurface, ThePutModesCopyXorAndOrEachPixel) {
  Paint(g, 0, 0, "0F8E\n0F8E\n0F8E\n");
  Image image;
  image.width = 4;
  image.height = 1;
  image.pixels = {14, 14, 14, 3};
  g.PutImage(0, 0, image, PutMode::CopyPut);
  g.PutImage(0, 1, image, PutMode::XORPut);
  g.PutImage(0, 2, image, PutMode::OrPut);
  EXPECT_EQ(Picture(g, 0, 0, 4, 3),
            "EEE3\n"
            "E16D\n"
            "EFEF\n");
}

TEST_F(OpenSurface, OrThenXorLeavesEachPixelWithTheImageBitsCleared) {
  // The flight draws the diskette with OrPut and takes it away with XORPut.
  Paint(g, 0, 0, ".FED1\n");
  const Image disk = Filled(5, 1, 14);
  g.PutImage(0, 0, disk, PutMode::OrPut);
  g.PutImage(0, 0, disk, PutMode::XORPut);
  EXPECT_EQ(Picture(g, 0, 0, 5, 1), ".1.11\n");
}

TEST_F(OpenSurface, XorTwiceAtTheSamePlaceRestoresThePicture) {
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) g.PutPixel(x, y, (x * 7 + y * 13 + x * y) & 15);
  }
  const std::vector<uint8_t> before(g.Pixels(), g.Pixels() + 640 * 480);
  Image image;
  g.GetImage(100, 100, 142, 138, image);
  for (auto [x, y] : {std::pair{0, 0}, {597, 441}, {300, 200}, {3, 460}}) {
    g.PutImage(x, y, image, PutMode::XORPut);
    g.PutImage(x, y, image, PutMode::XORPut);
  }
  EXPECT_TRUE(std::equal(before.begin(), before.end(), g.Pixels()));
}

TEST_F(OpenSurface, MalformedImagesDrawNothing) {
  Image empty;
  g.PutImage(0, 0, empty, PutMode::CopyPut);
  Image shortOfPixels = Filled(4, 4, 7);
  shortOfPixels.pixels.resize(10);
  g.PutImage(0, 0, shortOfPixels, PutMode::CopyPut);
  EXPECT_EQ(CountNonZero(g), 0);
}

// Rows are put several pixels at a time, with a last group that may overlap the one
// before it; every width up to two groups and more must still treat each pixel once,
// keep colours to 0-15 and leave the pixels beside the image alone.
TEST_F(OpenSurface, EveryWidthPutsEachPixelOnceInEachMode) {
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 40; ++x) g.PutPixel(x, y, (x * 5 + y * 3 + 1) & 15);
  }
  const std::vector<uint8_t> background(g.Pixels(), g.Pixels() + 640 * 480);
  const auto at = [&](int x, int y) { return background[static_cast<std::size_t>(y * 640 + x)]; };
  for (PutMode mode : {PutMode::CopyPut, PutMode::XORPut, PutMode::OrPut}) {
    for (int width = 1; width <= 19; ++width) {
      Image image;
      image.width = width;
      image.height = 2;
      for (int i = 0; i < width * 2; ++i) image.pixels.push_back(static_cast<uint8_t>(i * 37 + 16));
      g.PutImage(3, 2, image, mode);
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 40; ++x) {
          int expected = at(x, y);
          if (x >= 3 && x < 3 + width && (y == 2 || y == 3)) {
            const int src = image.pixels[static_cast<std::size_t>((y - 2) * width + x - 3)];
            expected = (mode == PutMode::CopyPut  ? src
                        : mode == PutMode::XORPut ? (expected ^ src)
                                                  : (expected | src)) &
                       15;
          }
          ASSERT_EQ(g.GetPixel(x, y), expected) << "mode " << static_cast<int>(mode) << ", width "
                                                << width << " at " << x << ',' << y;
        }
      }
      for (int y = 2; y < 4; ++y) {
        for (int x = 3; x < 3 + width; ++x) g.PutPixel(x, y, at(x, y));
      }
    }
  }
}

// Narrow images put a row at a time in wider words: in the screen's last rows and
// at its right edge the pixels around them, and the buffer's end, are left alone.
TEST_F(OpenSurface, NarrowImagesAtTheLastPixelsChangeOnlyTheirOwn) {
  for (int i = 0; i < 640 * 480; ++i) g.PutPixel(i % 640, i / 640, (i * 7 + 3) & 15);
  const std::vector<uint8_t> background(g.Pixels(), g.Pixels() + 640 * 480);
  for (PutMode mode : {PutMode::CopyPut, PutMode::XORPut, PutMode::OrPut}) {
    for (int width = 8; width <= 16; ++width) {
      for (const auto& [x, y] : {std::pair{640 - width, 476}, {620 - width, 470}, {0, 478}}) {
        Image image;
        image.width = width;
        image.height = 4;
        for (int k = 0; k < width * 4; ++k)
          image.pixels.push_back(static_cast<uint8_t>(k * 29 + 5));
        g.PutImage(x, y, image, mode);
        for (int py = 460; py < 480; ++py) {
          for (int px = 0; px < 640; ++px) {
            int expected = background[static_cast<std::size_t>(py * 640 + px)];
            if (px >= x && px < x + width && py >= y && py < y + 4) {
              const int src = image.pixels[static_cast<std::size_t>((py - y) * width + px - x)];
              expected = (mode == PutMode::CopyPut  ? src
                          : mode == PutMode::XORPut ? (expected ^ src)
                                                    : (expected | src)) &
                         15;
            }
            ASSERT_EQ(g.GetPixel(px, py), expected)
                << "mode " << static_cast<int>(mode) << ", width " << width << " at " << px << ','
                << py;
          }
        }
        for (int py = 460; py < 480; ++py) {
          for (int px = 0; px < 640; ++px)
            g.PutPixel(px, py, background[static_cast<std::size_t>(py * 640 + px)]);
        }
      }
    }
  }
}
