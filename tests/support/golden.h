// Golden images: a screen compared exactly with an indexed PNG kept in
// tests/golden/. On a mismatch the actual picture and a diff are written to
// golden-out/ in the build tree; DD_UPDATE_GOLDEN=1 records the picture instead.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// Writes colour numbers 0-15 as an 8-bit indexed PNG with the VGA palette.
bool WriteIndexedPng(const std::string& path, const uint8_t* pixels, int width, int height);

// Reads an 8-bit (or packed) indexed PNG into colour numbers; false when the file
// is missing or not an indexed PNG.
bool ReadIndexedPng(const std::string& path, std::vector<uint8_t>& pixels, int& width, int& height);

// Compares the picture with tests/golden/<name>.png.
::testing::AssertionResult MatchesGolden(const std::string& name, const uint8_t* pixels, int width,
                                         int height);
