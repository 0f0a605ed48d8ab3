// Draws the desktop icons from the game's own pictures: the game builds its
// sprites on a headless machine exactly as a run does, and each icon size shows
// the largest picture that fits at a whole-number zoom, so every pixel stays
// sharp. The small sizes show the diskette; the larger ones the two computers.
// The white line art stands on a rounded tile of the game's black sky with a
// light grey rim: the tile shows on a light menu, the rim on a dark one.
//
//   dskduel_make_icons OUTDIR    writes OUTDIR/<size>x<size>/apps/dskduel.png
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "game.h"
#include "hosts/headless/headless_host.h"
#include "machine/palette.h"
#include "playfield/playfield.h"
#include "shell/shell.h"

namespace {

// Outside the tile the icon is see-through: a colour number past the VGA's 16.
constexpr uint8_t kClear = 16;

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // colour numbers; in a sprite 0 shows through

  void Put(const Image& image, int x, int y) {
    for (int row = 0; row < image.height; ++row) {
      for (int col = 0; col < image.width; ++col) {
        const uint8_t c = image.pixels[static_cast<std::size_t>(row * image.width + col)];
        if (c != 0) pixels[static_cast<std::size_t>((y + row) * width + x + col)] = c;
      }
    }
  }
};

Picture Blank(int width, int height) {
  return {width, height, std::vector<uint8_t>(static_cast<std::size_t>(width * height), 0)};
}

// The two computers side by side as they face each other, a diskette above
// between them. The IBM's picture begins with ten blank columns, left out here.
Picture Duel(const SpriteSet& sprites) {
  constexpr int kIbmBlank = 10;
  const Image& ibm = sprites.ibmSprite;
  const Image& mac = sprites.macSprite;
  Image ibmDrawn{ibm.width - kIbmBlank, ibm.height, {}};
  for (int row = 0; row < ibm.height; ++row) {
    const auto from = ibm.pixels.begin() + row * ibm.width + kIbmBlank;
    ibmDrawn.pixels.insert(ibmDrawn.pixels.end(), from, from + ibmDrawn.width);
  }
  const Image& disk = sprites.diskFrames[0];
  const int gap = 6;
  Picture duel = Blank(ibmDrawn.width + gap + mac.width, disk.height + 2 + ibm.height);
  duel.Put(ibmDrawn, 0, disk.height + 2);
  duel.Put(mac, ibmDrawn.width + gap, disk.height + 2);
  duel.Put(disk, (duel.width - disk.width) / 2, 0);
  return duel;
}

// The tile: a square with rounded corners filling the icon but for a margin,
// black inside a light grey rim. Each pixel is judged by its centre.
Picture Tile(int size) {
  const int margin = size / 16;
  const double radius = size / 6.0;
  const double rim = std::max(1.0, size / 48.0);
  const double low = margin + radius;
  const double high = size - margin - radius;
  Picture tile = Blank(size, size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double cx = x + 0.5;
      const double cy = y + 0.5;
      // How far the pixel lies inside the tile's edge (negative: outside).
      const double dx = std::max({low - cx, cx - high, 0.0});
      const double dy = std::max({low - cy, cy - high, 0.0});
      const double inside = radius - std::sqrt(dx * dx + dy * dy);
      tile.pixels[static_cast<std::size_t>(y * size + x)] = inside <= 0 ? kClear
                                                            : inside <= rim
                                                                ? static_cast<uint8_t>(kLightGrey)
                                                                : static_cast<uint8_t>(kBlack);
    }
  }
  return tile;
}

// The room for the picture on the tile of an icon size x size: clear of the rim
// and the rounded corners.
int Inner(int size) { return size - 2 * (size / 16) - 2 * std::max(1, size / 12); }

// The picture at the largest whole zoom that fits inside the tile, centred on it.
Picture Icon(const Picture& picture, int size) {
  const int inner = Inner(size);
  const int zoom = std::max(1, std::min(inner / picture.width, inner / picture.height));
  Picture icon = Tile(size);
  const int left = (size - picture.width * zoom) / 2;
  const int top = (size - picture.height * zoom) / 2;
  for (int y = 0; y < picture.height * zoom; ++y) {
    for (int x = 0; x < picture.width * zoom; ++x) {
      const uint8_t c =
          picture.pixels[static_cast<std::size_t>((y / zoom) * picture.width + x / zoom)];
      if (c != 0) icon.pixels[static_cast<std::size_t>((top + y) * size + left + x)] = c;
    }
  }
  return icon;
}

// An indexed PNG in the VGA palette and one see-through colour after it.
bool WriteIcon(const std::filesystem::path& path, const Picture& icon) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  bool ok = png != nullptr && info != nullptr;
  if (ok && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(icon.width),
                 static_cast<png_uint_32>(icon.height), 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[kClear + 1] = {};
    png_byte alpha[kClear + 1];
    for (std::size_t i = 0; i < kClear; ++i) {
      palette[i] = {kVgaPalette[i].r, kVgaPalette[i].g, kVgaPalette[i].b};
      alpha[i] = 255;
    }
    alpha[kClear] = 0;
    png_set_PLTE(png, info, palette, kClear + 1);
    png_set_tRNS(png, info, alpha, kClear + 1, nullptr);
    png_write_info(png, info);
    for (int y = 0; y < icon.height; ++y) {
      png_write_row(png, &icon.pixels[static_cast<std::size_t>(y * icon.width)]);
    }
    png_write_end(png, nullptr);
  } else {
    ok = false;
  }
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: dskduel_make_icons OUTDIR\n";
    return 2;
  }
  HeadlessHost host;
  Machine machine(host, MachineOptions{});
  Game game(machine);
  StartGraphics(game);
  BuildSpriteSet(game);

  const Picture duel = Duel(game.sprites);
  Picture disk = Blank(game.sprites.diskFrames[0].width, game.sprites.diskFrames[0].height);
  disk.Put(game.sprites.diskFrames[0], 0, 0);
  for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const bool duelFits = Inner(size) >= duel.width && Inner(size) >= duel.height;
    const Picture icon = Icon(duelFits ? duel : disk, size);
    const std::filesystem::path dir = std::filesystem::path(argv[1]) /
                                      (std::to_string(size) + "x" + std::to_string(size)) / "apps";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (!WriteIcon(dir / "dskduel.png", icon)) {
      std::cerr << "dskduel_make_icons: cannot write " << (dir / "dskduel.png").string() << '\n';
      return 1;
    }
  }
  return 0;
}
