// Whole numbers typed by the player (on the command line, in the page's
// address, in the settings file): decimal digits only. No sign, no blank, no
// base prefix, so "+5", " 5" and "0x10" are refused the same way everywhere.
// Header only, so that the web page uses the same rule without the rest of app.
#pragma once

#include <charconv>
#include <cstdint>
#include <string_view>
#include <system_error>

// True when text is one or more decimal digits naming a number from low to high.
inline bool ReadWholeNumber(std::string_view text, uint64_t low, uint64_t high, uint64_t& value) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  uint64_t read = 0;
  const auto [stop, problem] = std::from_chars(text.data(), text.data() + text.size(), read);
  if (problem != std::errc() || stop != text.data() + text.size() || read < low || read > high) {
    return false;
  }
  value = read;
  return true;
}

// The same for a narrower type, whose range the caller gives.
template <typename T>
bool ReadWholeNumberAs(std::string_view text, T low, T high, T& value) {
  uint64_t read = 0;
  if (!ReadWholeNumber(text, static_cast<uint64_t>(low), static_cast<uint64_t>(high), read)) {
    return false;
  }
  value = static_cast<T>(read);
  return true;
}
