// The text screen as a picture: what the VGA shows of the 80 x 25 cells, in
// colour numbers, for screenshots and GIFs. Needs no image library, so the
// page has it too.
#pragma once

#include <cstdint>
#include <vector>

#include "machine/backend.h"

constexpr int kTextGlyphWidth = 8;
constexpr int kTextGlyphHeight = 16;
constexpr int kTextPixelWidth = kTextCols * kTextGlyphWidth;    // 640
constexpr int kTextPixelHeight = kTextRows * kTextGlyphHeight;  // 400

// The text screen as the VGA draws it: colour numbers, kTextPixelWidth x
// kTextPixelHeight, each cell its glyph in its foreground and background colours.
std::vector<uint8_t> RenderTextScreen(const TextScreen& screen);
