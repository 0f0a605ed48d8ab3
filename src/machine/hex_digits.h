// Hex digits in text the game reads: a byte written as two digits of either
// case, as key scripts and the page's address write it.
#pragma once

#include <cstddef>
#include <string_view>

// The value of one hex digit; -1 for any other character.
inline int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The byte the two digits at text[at] write; -1 when either is missing or no
// hex digit.
inline int HexByte(std::string_view text, std::size_t at) {
  const int high = at < text.size() ? HexDigit(text[at]) : -1;
  const int low = at + 1 < text.size() ? HexDigit(text[at + 1]) : -1;
  return high < 0 || low < 0 ? -1 : high * 16 + low;
}
