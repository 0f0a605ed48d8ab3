// The screen kept as files: PNG pictures in the VGA palette, the text screen
// drawn in its 8 x 16 glyphs, and the text screen as UTF-8 lines.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "hosts/text_picture.h"
#include "machine/backend.h"

// Writes width x height colour numbers (0-15) as an 8-bit indexed PNG whose
// palette is the VGA palette, palette index = colour number. The file stays open.
// False too when libpng cannot be loaded (PngWriterProblem says why).
bool WritePng(std::FILE* file, const uint8_t* pixels, int width, int height);

// Why no PNG can be written at all (libpng, loaded at the first picture, is not
// there), or empty.
const std::string& PngWriterProblem();

// Writes the screen as it stands: the 640 x 480 graphics frame, or the text
// screen drawn by RenderTextScreen.
bool WriteScreenshot(std::FILE* file, const Display& display);
bool WriteScreenshot(const std::string& path, const Display& display);

// One row (1-25) of the text screen as UTF-8, trailing blanks left off.
std::string TextScreenLine(const TextScreen& screen, int row);

// All 25 rows, each ending in a line feed.
std::string TextDump(const TextScreen& screen);

// The rows down to the last one that is not blank, each ending in a line feed:
// what a terminal keeps of the screen once the program has ended.
std::string TextScreenRows(const TextScreen& screen);
