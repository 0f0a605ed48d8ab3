// The game's own GIF writer: a GIF89a file of 16 colours, built up frame by
// frame in memory, each frame a rectangle of colour numbers compressed with
// LZW. Written for the game's needs only (one global palette of 16 colours,
// no transparency, no interlacing, no loop), so that the desktop and the web
// page make the same file from the same code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "machine/palette.h"

// What a viewer does with a frame before it shows the next one.
enum class GifDisposal : uint8_t { Unspecified = 0, Keep = 1 };

class GifEncoder {
 public:
  // Starts the file: the header, the logical screen and the palette.
  GifEncoder(int width, int height, const std::array<Rgb, 16>& palette);

  // Adds a frame of width x height colour numbers (0-15; higher bits are
  // ignored) at left, top on the screen, shown for delayCs hundredths of a
  // second. Row y of the frame starts at pixels + y * stride.
  void AddFrame(int left, int top, int width, int height, int delayCs, GifDisposal disposal,
                const uint8_t* pixels, std::size_t stride);

  // Ends the file and hands it over; the encoder is empty afterwards.
  std::string Finish();

 private:
  void Put16(int value);

  std::string bytes_;
};

// The LZW code stream of a frame's pixels as a GIF stores it after its minimum
// code size: sub-blocks of at most 255 bytes, ended by an empty one. For tests.
std::string GifLzwBlocks(const uint8_t* pixels, int width, int height, std::size_t stride);
