// The page's address as options: percent-decoding, the five names, and a
// message for every mistake, so that a wrong link never starts a different game.
#include "app/address_options.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>

#include "app/whole_number.h"
#include "hosts/key_script.h"
#include "machine/concat.h"
#include "machine/hex_digits.h"
#include "record/replay_link.h"

namespace {

// Form encoding, as browsers write it: %HH is a byte and '+' a blank.
bool Decode(std::string_view text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    // '+' is tested in the raw text, so an escaped plus survives: "a+b" becomes "a b", but "a%2Bb"
    // becomes "a+b".
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] != '%') {
      out += text[i];
    } else {
      // For a '%' near the end of the text, i + 1 or the digit after it lies past the end; HexByte
      // has to answer that with a negative number, as no length is checked here.
      const int byte = HexByte(text, i + 1);
      if (byte < 0) return false;
      out += static_cast<char>(byte);
      // Steps over the two digits, and the loop's own ++i over the '%'. In "%5Cr" i goes from 0 to
      // 2, then to 3, the 'r'.
      i += 2;
    }
  }
  return true;
}

// A comma-separated value's words; empty words are dropped.
std::vector<std::string> SplitAtCommas(const std::string& value) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start <= value.size()) {
    // Without min, a last word with no comma after it would give npos, and npos + 1 wraps to 0, so
    // the loop would start over for ever. "trace,,maccheat" is cut at 5, 6 and 15; the empty piece
    // at 6 is dropped, and start = 16 ends the loop.
    const std::size_t comma = std::min(value.find(',', start), value.size());
    if (comma > start) words.push_back(value.substr(start, comma - start));
    start = comma + 1;
  }
  return words;
}

// A name's place in this table is also its place in the seen array. A new name needs a higher
// count and its own branch in ReadValue.
constexpr int kNameCount = 9;
constexpr std::string_view kNames[kNameCount] = {"seed",   "words", "keys",   "mute", "skill",
                                                 "online", "room",  "replay", "watch"};

// One name=value pair of the query, both decoded; hasValue tells "mute" from
// "mute=".
bool ReadPair(std::string_view pair, std::string& name, std::string& value, bool& hasValue,
              std::string& error) {
  // The pair is cut at its first '=' before decoding, so "keys=a=b" has the value "a=b", and an
  // escaped %3D never splits.
  const std::size_t eq = pair.find('=');
  hasValue = eq != std::string_view::npos;
  if (!Decode(pair.substr(0, eq), name) || (hasValue && !Decode(pair.substr(eq + 1), value))) {
    error = Concat("the address has a broken %-escape in '", pair, "'");
    return false;
  }
  return true;
}

bool ReadSeed(const std::string& value, AddressOptions& parsed, std::string& error) {
  uint32_t seed = 0;
  if (!ReadWholeNumberAs<uint32_t>(value, 0, UINT32_MAX, seed)) {
    error = Concat("seed needs a whole number from 0 to 4294967295, not '", value, "'");
    return false;
  }
  // Seed 0 counts as given too: the optional then holds a value, which CheckTogether tests for.
  parsed.seed = seed;
  return true;
}

bool ReadSkill(const std::string& value, AddressOptions& parsed, std::string& error) {
  // Exactly one character is allowed, so "03" and "10" are refused, and the digit minus '0' is the
  // level.
  if (value.size() != 1 || value[0] < '1' || value[0] > '5') {
    error = Concat("skill takes a level from 1 to 5, not '", value, "'");
    return false;
  }
  parsed.skill = value[0] - '0';
  return true;
}

bool ReadOnline(const std::string& value, AddressOptions& parsed, std::string& error) {
  if (value != "host") {
    error = Concat("online takes host (to open a room), not '", value, "'");
    return false;
  }
  parsed.hostRoom = true;
  return true;
}

// A room's code, for room= or watch=.
bool ReadRoom(const std::string& name, std::string value, std::string& code, std::string& error) {
  // value is a copy, so the capitals reach both the stored code and the error text: "abc234" is
  // kept as "ABC234".
  for (char& c : value) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  // The alphabet leaves out 0, 1, I, L and O, so a code holding one of them is refused even at the
  // right length.
  if (value.size() != 6 ||
      value.find_first_not_of("23456789ABCDEFGHJKMNPQRSTUVWXYZ") != std::string::npos) {
    error = Concat(name, " needs the six letters and digits of a room's code, not '", value, "'");
    return false;
  }
  code = value;
  return true;
}

// "mute" alone or "mute=1" mutes, "mute=0" does not.
bool ReadMute(const std::string& value, bool hasValue, AddressOptions& parsed, std::string& error) {
  if (!hasValue || value == "1") {
    parsed.mute = true;
  } else if (value != "0") {
    // "mute=" ends here: it has a value, but an empty one.
    error = Concat("mute takes 1 or 0, not '", value, "'");
    return false;
  }
  return true;
}

// The value of one of the known names.
bool ReadValue(const std::string& name, const std::string& value, bool hasValue,
               AddressOptions& parsed, std::string& error) {
  if (name == "seed") return ReadSeed(value, parsed, error);
  if (name == "words") {
    parsed.words = SplitAtCommas(value);
    return true;
  }
  if (name == "skill") return ReadSkill(value, parsed, error);
  if (name == "keys") return ParseKeyScript(value, parsed.keys, error);
  if (name == "online") return ReadOnline(value, parsed, error);
  if (name == "room") return ReadRoom(name, value, parsed.room, error);
  if (name == "watch") return ReadRoom(name, value, parsed.watch, error);
  if (name == "replay") {
    // Read into a local first, so that parsed.replay is set only by a link that parsed.
    Replay replay;
    if (!ParseReplayLinkValue(value, replay, error)) return false;
    parsed.replay = std::move(replay);
    return true;
  }
  // Only "mute" is left, because ReadOption has already refused names outside kNames.
  return ReadMute(value, hasValue, parsed, error);
}

// One pair: a name the game knows, given once, and its value.
bool ReadOption(std::string_view pair, bool (&seen)[kNameCount], AddressOptions& parsed,
                std::string& error) {
  std::string name;
  std::string value;
  bool hasValue = false;
  if (!ReadPair(pair, name, value, hasValue, error)) return false;
  // The decoded name is compared exactly: "%73eed" is seed, "Seed" is unknown.
  const auto* known = std::find(std::begin(kNames), std::end(kNames), name);
  if (known == std::end(kNames)) {
    error = Concat("the address names '", name,
                   "', which the game does not know (it takes seed, words, keys, mute, skill, "
                   "online, room, watch and replay)");
    return false;
  }
  bool& given = seen[known - std::begin(kNames)];
  if (given) {
    error = Concat("the address gives ", name, " twice");
    return false;
  }
  given = true;
  return ReadValue(name, value, hasValue, parsed, error);
}

// The options against each other: a room is opened or joined, a joiner
// takes the host's seed and words, and a replay brings its own match.
bool CheckTogether(const AddressOptions& parsed, const bool (&seen)[kNameCount],
                   std::string& error) {
  // Runs once all pairs are read, so the order of the options in the address makes no difference.
  if (parsed.hostRoom && !parsed.room.empty()) {
    error = "the address asks to open a room and to join one";
    return false;
  }
  if (!parsed.room.empty() && (parsed.seed || !parsed.words.empty())) {
    error = "a room's host decides its seed and words, so a joining address gives neither";
    return false;
  }
  if (!parsed.watch.empty() && (parsed.hostRoom || !parsed.room.empty())) {
    error = "the address asks to watch a room and to play in one";
    return false;
  }
  if (!parsed.watch.empty() && (parsed.seed || !parsed.words.empty())) {
    error = "a room's host decides its seed and words, so a watching address gives neither";
    return false;
  }
  // Only mute may stand beside a replay.
  for (int i = 0; parsed.replay && i < kNameCount; ++i) {
    // Tests seen, not the values, because "skill=1" leaves the same level as no skill at all and
    // must still be refused beside a replay.
    if (seen[i] && kNames[i] != "mute" && kNames[i] != "replay") {
      error = "a replay decides its own seed, words, level and keys, and plays on this page only";
      return false;
    }
  }
  return true;
}

}  // namespace

// Cuts the query at each '&' and hands the pairs to ReadOption, which fills a local set of
// options; the first mistake ends the parsing.
bool ParseAddressOptions(std::string_view query, AddressOptions& options, std::string& error) {
  if (!query.empty() && query.front() == '?') query.remove_prefix(1);
  AddressOptions parsed;
  bool seen[kNameCount] = {};
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    // The last pair has no '&' after it, so the query is emptied to end the loop.
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    // Empty pairs, as from "&&" or a trailing '&', are skipped, not reported as an unknown name.
    if (!pair.empty() && !ReadOption(pair, seen, parsed, error)) return false;
  }
  if (!CheckTogether(parsed, seen, error)) return false;
  // The whole struct is replaced, so names missing from the address get their defaults, not what
  // options held before.
  options = std::move(parsed);
  error.clear();
  return true;
}
