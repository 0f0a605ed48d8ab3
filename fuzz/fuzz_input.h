// How a fuzz input becomes a run: a seed, the two command-line words and a key script.
//
// Layout: bytes 0-3 the seed (little endian); byte 4 and byte 5 pick word 1 and
// word 2 from kFuzzWords (an index past the table means no word); every further
// byte is a key code, except that 0xFF takes the next byte with it: 0xFF 0x00 is
// Ctrl-Break and 0xFF followed by anything else is that byte as a key.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/backend.h"

// The words the game compares, their near misses, and a few oddities.
inline const std::array<std::string, 10> kFuzzWords = {
    "trace",     "TRACE", "maccheat", "MACCHEAT", "Trace",
    "maccheatx", "",      "-",        "MacCheat", "tracetrace"};

struct FuzzRun {
  uint32_t seed = 0;
  std::vector<std::string> words;
  std::vector<HostKey> keys;
};

FuzzRun DecodeFuzzInput(const uint8_t* data, std::size_t size);
