// The character codes of the keys the game and its hosts look for by name.
#pragma once

#include <cstdint>

constexpr uint8_t kBackspace = 8;
constexpr uint8_t kEnter = 13;
constexpr uint8_t kEsc = 27;
