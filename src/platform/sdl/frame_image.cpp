// Turns what the game presented into the picture the window shows.
#include "platform/sdl/frame_image.h"

#include <algorithm>
#include <cstring>

#include "platform/palette.h"
#include "platform/screenshot.h"

// Pixels win when the display carries both kinds; with neither, the frame keeps its earlier
// picture.
void Frame::CopyFrom(const Display& display) {
  if (display.pixels != nullptr) {
    isText = false;
    pixels.assign(display.pixels, display.pixels + kShownWidth * kShownHeight);
  } else if (display.text != nullptr) {
    isText = true;
    text = *display.text;
  }
}

// The view borrows this frame's storage, so it holds only until the frame is changed or destroyed.
Display Frame::View() const {
  Display display;
  if (isText) {
    display.text = &text;
  } else {
    display.pixels = pixels.data();
  }
  return display;
}

void ShownColours(const Frame& frame, std::vector<uint8_t>& colours) {
  colours.resize(kShownWidth * kShownHeight);
  if (!frame.isText) {
    // A pixel buffer of another size, such as an empty one, shows as colour 0 throughout.
    if (frame.pixels.size() == colours.size()) {
      std::copy(frame.pixels.begin(), frame.pixels.end(), colours.begin());
    } else {
      std::fill(colours.begin(), colours.end(), uint8_t{0});
    }
    return;
  }
  const std::vector<uint8_t> dots = RenderTextScreen(frame.text);
  for (int y = 0; y < kShownHeight; ++y) {
    std::memcpy(&colours[y * kShownWidth], &dots[TextDotRowOf(y) * kShownWidth], kShownWidth);
  }
}

void ColoursToArgb(const uint8_t* colours, uint32_t* argb, int count) {
  uint32_t table[16];
  for (int i = 0; i < 16; ++i) {
    const Rgb c = kVgaPalette[i];
    // Alpha is fixed at full: r 1, g 2, b 3 packs to 0xFF010203.
    table[i] = 0xFF000000u | (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b;
  }
  // The mask keeps the index inside the 16 entries: 0x1F reads entry 15.
  for (int i = 0; i < count; ++i) argb[i] = table[colours[i] & 0x0F];
}
