// The page's address as options: percent-decoding, the five names, and a
// message for every mistake, so that a wrong link never starts a different game.
#include "app/address_options.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "app/whole_number.h"
#include "hosts/key_script.h"
#include "machine/hex_digits.h"

namespace {

// Form encoding, as browsers write it: %HH is a byte and '+' a blank.
bool Decode(std::string_view text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] != '%') {
      out += text[i];
    } else {
      const int byte = HexByte(text, i + 1);
      if (byte < 0) return false;
      out += static_cast<char>(byte);
      i += 2;
    }
  }
  return true;
}

std::vector<std::string> SplitWords(const std::string& value) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start <= value.size()) {
    const std::size_t comma = std::min(value.find(',', start), value.size());
    if (comma > start) words.push_back(value.substr(start, comma - start));
    start = comma + 1;
  }
  return words;
}

}  // namespace

bool ParseAddressOptions(std::string_view query, AddressOptions& options, std::string& error) {
  if (!query.empty() && query.front() == '?') query.remove_prefix(1);
  AddressOptions parsed;
  constexpr int kCount = 7;
  bool seen[kCount] = {};
  constexpr std::string_view kNames[kCount] = {"seed", "words", "keys", "mute", "skill", "online", "room"};

  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    if (pair.empty()) continue;

    const std::size_t eq = pair.find('=');
    std::string name;
    std::string value;
    if (!Decode(pair.substr(0, eq), name) ||
        (eq != std::string_view::npos && !Decode(pair.substr(eq + 1), value))) {
      error = "the address has a broken %-escape in '" + std::string(pair) + "'";
      return false;
    }
    int index = 0;
    while (index < kCount && kNames[index] != name) ++index;
    if (index == kCount) {
      error = "the address names '" + name +
              "', which the game does not know (it takes seed, words, keys, mute, skill, online and room)";
      return false;
    }
    if (seen[index]) {
      error = "the address gives " + name + " twice";
      return false;
    }
    seen[index] = true;

    if (name == "seed") {
      uint32_t seed = 0;
      if (!ReadWholeNumberAs<uint32_t>(value, 0, UINT32_MAX, seed)) {
        error = "seed needs a whole number from 0 to 4294967295, not '" + value + "'";
        return false;
      }
      parsed.seed = seed;
    } else if (name == "words") {
      parsed.words = SplitWords(value);
    } else if (name == "skill") {
      if (value.size() != 1 || value[0] < '1' || value[0] > '5') {
        error = "skill takes a level from 1 to 5, not '" + value + "'";
        return false;
      }
      parsed.skill = value[0] - '0';
    } else if (name == "keys") {
      if (!ParseKeyScript(value, parsed.keys, error)) return false;
    } else if (name == "online") {
      if (value != "host") {
        error = "online takes host (to open a room), not '" + value + "'";
        return false;
      }
      parsed.hostRoom = true;
    } else if (name == "room") {
      for (char& c : value) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
      if (value.size() != 6 || value.find_first_not_of("23456789ABCDEFGHJKMNPQRSTUVWXYZ") != std::string::npos) {
        error = "room needs the six letters and digits of a room's code, not '" + value + "'";
        return false;
      }
      parsed.room = value;
    } else if (eq == std::string_view::npos || value == "1") {
      parsed.mute = true;
    } else if (value != "0") {
      error = "mute takes 1 or 0, not '" + value + "'";
      return false;
    }
  }
  if (parsed.hostRoom && !parsed.room.empty()) {
    error = "the address asks to open a room and to join one";
    return false;
  }
  if (!parsed.room.empty() && (parsed.seed || !parsed.words.empty())) {
    error = "a room's host decides its seed and words, so a joining address gives neither";
    return false;
  }
  options = std::move(parsed);
  error.clear();
  return true;
}
