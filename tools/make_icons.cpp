// Draws the desktop icons from the game's own pictures: the game builds its
// sprites on a headless machine exactly as a run does, and each icon size shows
// the largest picture that fits at a whole-number zoom, so every pixel stays
// sharp. The small sizes show the diskette; the larger ones the two computers.
//
//   dskduel_make_icons OUTDIR    writes OUTDIR/<size>x<size>/apps/dskduel.png
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "game.h"
#include "platform/headless/headless_host.h"
#include "platform/palette.h"
#include "playfield/playfield.h"
#include "shell/shell.h"

namespace {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // colour numbers; 0 shows through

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

// The picture at the largest whole zoom that fits size x size, centred.
Picture Icon(const Picture& picture, int size) {
  const int zoom = std::min(size / picture.width, size / picture.height);
  Picture icon = Blank(size, size);
  const int left = (size - picture.width * zoom) / 2;
  const int top = (size - picture.height * zoom) / 2;
  for (int y = 0; y < picture.height * zoom; ++y) {
    for (int x = 0; x < picture.width * zoom; ++x) {
      icon.pixels[static_cast<std::size_t>((top + y) * size + left + x)] =
          picture.pixels[static_cast<std::size_t>((y / zoom) * picture.width + x / zoom)];
    }
  }
  return icon;
}

// An indexed PNG in the VGA palette with colour 0 transparent.
bool WriteIcon(const std::filesystem::path& path, const Picture& icon) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  bool ok = png != nullptr && info != nullptr;
  if (ok && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(icon.width), static_cast<png_uint_32>(icon.height),
                 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color palette[16];
    for (std::size_t i = 0; i < 16; ++i) palette[i] = {kVgaPalette[i].r, kVgaPalette[i].g, kVgaPalette[i].b};
    png_set_PLTE(png, info, palette, 16);
    png_byte alpha[1] = {0};
    png_set_tRNS(png, info, alpha, 1, nullptr);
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
    const bool duelFits = size >= duel.width && size >= duel.height;
    const Picture icon = Icon(duelFits ? duel : disk, size);
    const std::filesystem::path dir =
        std::filesystem::path(argv[1]) / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (!WriteIcon(dir / "dskduel.png", icon)) {
      std::cerr << "dskduel_make_icons: cannot write " << (dir / "dskduel.png").string() << '\n';
      return 1;
    }
  }
  return 0;
}
