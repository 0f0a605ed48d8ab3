// Turns what the game presented into the picture the window shows.
#include "hosts/sdl/frame_image.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "hosts/screenshot.h"
#include "machine/palette.h"

// Pixels win over text when both are set; with neither, the held picture stays and the answer is
// false.
bool Frame::CopyFrom(const Display& display) {
  if (display.pixels != nullptr) {
    // Coming from the text screen counts as a change even if the pixels equal those held from
    // before it.
    bool changed = isText;
    isText = false;
    // Block by block, so a picture that changed in a few places (a diskette
    // moved) costs one read of both and few writes.
    constexpr size_t kBlock = 4096;
    // 640 x 480 is 307200 bytes, exactly 75 blocks. The offsets run on past row 0, so the
    // surface's rows must lie end to end.
    const size_t size = size_t{kScreenWidth} * kScreenHeight;
    const uint8_t* held = pixels.Pixels();
    for (size_t at = 0; at < size; at += kBlock) {
      const size_t n = std::min(kBlock, size - at);
      if (std::memcmp(held + at, display.pixels + at, n) != 0) {
        std::memcpy(pixels.Row(0) + at, display.pixels + at, n);
        changed = true;
      }
    }
    return changed;
  }
  if (display.text == nullptr) return false;
  const TextScreen& next = *display.text;
  // Worked out before isText and text are overwritten below, since it compares against the old
  // picture.
  const bool same =
      isText && text.cursorCol == next.cursorCol && text.cursorRow == next.cursorRow &&
      std::equal(
          text.cells.begin(), text.cells.end(), next.cells.begin(),
          [](const TextCell& a, const TextCell& b) { return a.ch == b.ch && a.attr == b.attr; });
  isText = true;
  text = next;
  return !same;
}

// The pointers lead into this frame, so the view must not outlive it, and a later CopyFrom changes
// what it shows.
Display Frame::View() const {
  Display display;
  if (isText) {
    display.text = &text;
  } else {
    display.pixels = pixels.Pixels();
  }
  return display;
}

void ShownColours(const Frame& frame, std::vector<uint8_t>& colours) {
  colours.resize(kScreenWidth * kScreenHeight);
  if (!frame.isText) {
    std::copy(frame.pixels.Pixels(), frame.pixels.Pixels() + colours.size(), colours.begin());
    return;
  }
  const std::vector<uint8_t> dots = RenderTextScreen(frame.text);
  for (int y = 0; y < kScreenHeight; ++y) {
    const auto row = static_cast<std::size_t>(y * kScreenWidth);
    // Picture rows 0 to 5 take dot rows 0, 0, 1, 2, 3, 4, and row 479 takes 399, the last one.
    const auto dotRow = static_cast<std::size_t>(TextDotRowOf(y) * kScreenWidth);
    std::memcpy(&colours[row], &dots[dotRow], kScreenWidth);
  }
}

void ColoursToArgb(const uint8_t* colours, uint32_t* argb, int count) {
  uint32_t table[16];
  for (std::size_t i = 0; i < 16; ++i) {
    const Rgb c = kVgaPalette[i];
    table[i] = 0xFF000000u | (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b;
  }
  // The mask keeps the index inside the 16 entries: 0x1F is looked up as 15.
  for (int i = 0; i < count; ++i) argb[i] = table[colours[i] & 0x0F];
}
