// The picture the window shows, as colour numbers and as RGB pixels: the graphics
// frame as it is, or the text screen's 640 x 400 dots in the 4:3 shape of a monitor.
#pragma once

#include <cstdint>
#include <vector>

#include "machine/backend.h"
#include "machine/surface.h"

constexpr int kTextDotRows = kTextRows * 16;  // the text screen's 400 dot rows

// A copy of what the game handed over, kept by the host for as long as it needs it.
struct Frame {
  bool isText = false;
  // 640 x 480 colour numbers when !isText; black until the game hands over a
  // picture. Its pages are the kernel's zero pages until a picture with
  // something on them comes (CopyFrom writes only what changed).
  Surface pixels{kScreenWidth, kScreenHeight};
  TextScreen text;

  // Takes over the picture; returns whether it differs from the one held.
  bool CopyFrom(const Display& display);
  // Points at this copy.
  Display View() const;
};

// The source dot row shown on picture row y (0-479) for the text screen: the 400
// rows stretched to 480 by showing every fifth one twice, as a VGA monitor's
// taller text lines did.
constexpr int TextDotRowOf(int y) { return y * kTextDotRows / kScreenHeight; }

// The 640 x 480 colour numbers the window shows for the frame.
void ShownColours(const Frame& frame, std::vector<uint8_t>& colours);

// 0xFFRRGGBB for each colour number, from the VGA palette.
void ColoursToArgb(const uint8_t* colours, uint32_t* argb, int count);
