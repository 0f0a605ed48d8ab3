// The replay's link form: a byte layout of whole numbers in 7-bit groups,
// then base64url without padding.
#include "record/replay_link.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Packs a Replay into a short string and unpacks it again. ReplayLinkValue appends a layout byte,
// a flags byte and then the fields through PutNumber and PutText, and passes the bytes to
// Base64Url. ParseReplayLinkValue undoes this with FromBase64Url and a Reader that takes the
// fields in the same order. No field carries a tag, so both functions must change together, and a
// changed layout needs a new kLayout for older links to be told apart.
constexpr uint8_t kLayout = 1;
constexpr uint8_t kTimed = 1;        // the keys have waits, as a version 2 file's do
constexpr uint8_t kWaitsListed = 2;  // ... and not all of them are 0
constexpr uint8_t kHasScreen = 4;
constexpr uint32_t kBreakCode = 256;  // a key's code for Ctrl-Break; 0-255 are characters
// Far beyond any match, and below what a browser's address can hold.
constexpr uint64_t kMostItems = 1 << 20;

constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Low group first, with the high bit set on each byte but the last: 300 becomes 0xAC 0x02, and 0
// still takes one byte.
void PutNumber(std::string& out, uint64_t value) {
  while (value >= 0x80) {
    out += static_cast<char>(0x80 | (value & 0x7F));
    value >>= 7;
  }
  out += static_cast<char>(value);
}

void PutText(std::string& out, const std::string& text) {
  PutNumber(out, text.size());
  out += text;
}

// Bits above the count pending ones are stale and may fall off the top of the 32-bit word, since
// at most 12 are pending at a time. The single byte 0x01 gives "AQ": its upper six bits, then its
// last two shifted up and filled with zeros.
std::string Base64Url(const std::string& bytes) {
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (const char c : bytes) {
    bits = (bits << 8) | static_cast<uint8_t>(c);
    count += 8;
    while (count >= 6) {
      count -= 6;
      out += kDigits[(bits >> count) & 0x3F];
    }
  }
  if (count > 0) out += kDigits[(bits << (6 - count)) & 0x3F];
  return out;
}

bool FromBase64Url(std::string_view text, std::string& bytes) {
  // One digit left over after groups of four has only 6 bits, too few for a byte, so no encoded
  // text has such a length.
  if (text.size() % 4 == 1) return false;
  uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    // The search stops after the 64 digits, so the array's closing NUL does not count as a digit.
    const char* at = std::find(kDigits, kDigits + 64, c);
    if (at == kDigits + 64) return false;
    bits = (bits << 6) | static_cast<uint32_t>(at - kDigits);
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  // The bits left over are padding: a writer leaves them 0.
  return (bits & ((1u << count) - 1)) == 0;
}

// Reads the bytes front to back; every read fails once the bytes are used up.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  std::optional<uint8_t> Byte() {
    if (bytes_.empty()) return std::nullopt;
    const auto byte = static_cast<uint8_t>(bytes_.front());
    bytes_.remove_prefix(1);
    return byte;
  }
  // A whole number up to most, in as few groups as it needs.
  std::optional<uint64_t> Number(uint64_t most) {
    uint64_t value = 0;
    // Five groups give 35 bits, enough for the 32-bit seed and waits; a number still going on
    // after the fifth byte is refused.
    for (int shift = 0; shift < 35; shift += 7) {
      const std::optional<uint8_t> byte = Byte();
      if (!byte) return std::nullopt;
      value |= static_cast<uint64_t>(*byte & 0x7F) << shift;
      if ((*byte & 0x80) == 0) {
        // A longer form than needed would give one match two links.
        if (shift > 0 && (*byte & 0x7F) == 0) return std::nullopt;
        if (value > most) return std::nullopt;
        return value;
      }
    }
    return std::nullopt;
  }
  std::optional<std::string> Text() {
    const std::optional<uint64_t> size = Number(bytes_.size());
    if (!size) return std::nullopt;
    const auto length = static_cast<std::size_t>(*size);
    std::string text(bytes_.substr(0, length));
    bytes_.remove_prefix(length);
    return text;
  }
  bool AtEnd() const { return bytes_.empty(); }

 private:
  std::string_view bytes_;
};

}  // namespace

std::string ReplayLinkValue(const Replay& replay) {
  const bool timed = !replay.waits.empty();
  const bool listed =
      std::any_of(replay.waits.begin(), replay.waits.end(), [](uint32_t w) { return w != 0; });
  std::string out;
  out += static_cast<char>(kLayout);
  // Waits of {0, 120} set both timing flags, {0, 0} sets only kTimed and saves a byte per key, and
  // no waits set neither. The reader can thus tell a timed replay with zero waits from an untimed
  // one.
  out += static_cast<char>((timed ? kTimed : 0) | (listed ? kWaitsListed : 0) |
                           (replay.screen ? kHasScreen : 0));
  PutNumber(out, replay.seed);
  // A negative level would turn into a huge unsigned number, so it is written as 0; the reader
  // accepts only 1 to 5.
  PutNumber(out, static_cast<uint64_t>(std::max(replay.skill, 0)));
  PutText(out, replay.game);
  PutNumber(out, replay.words.size());
  for (const std::string& word : replay.words) PutText(out, word);
  PutNumber(out, replay.keys.size());
  for (std::size_t i = 0; i < replay.keys.size(); ++i) {
    const HostKey& key = replay.keys[i];
    PutNumber(out, key.kind == HostKey::Kind::Break ? kBreakCode : key.code);
    // A key beyond the end of waits gets 0, the same wait ReplayPace gives it.
    if (listed) PutNumber(out, i < replay.waits.size() ? replay.waits[i] : 0);
  }
  if (replay.screen) {
    // Eight fixed bytes, lowest first: a 64-bit hash could need ten 7-bit groups, and
    // Reader::Number stops at five.
    for (int i = 0; i < 8; ++i) out += static_cast<char>((*replay.screen >> (8 * i)) & 0xFF);
  }
  return Base64Url(out);
}

bool ParseReplayLinkValue(std::string_view value, Replay& replay, std::string& error) {
  std::string bytes;
  if (!FromBase64Url(value, bytes)) {
    error = "the replay in the address is cut off or has a character a link's replay never holds";
    return false;
  }
  Reader in(bytes);
  const auto broken = [&](const std::string& what) {
    error = "the replay in the address is broken: " + what;
    return false;
  };
  const std::optional<uint8_t> layout = in.Byte();
  if (!layout || *layout != kLayout) {
    return broken("it is of a form this game does not know (is it from a newer one?)");
  }
  const std::optional<uint8_t> flags = in.Byte();
  // A flag bit outside the three known ones is refused, because it could announce fields this
  // reader would misread. Listed waits without kTimed contradict each other, as the writer lists
  // waits only for a timed replay.
  if (!flags || (*flags & ~(kTimed | kWaitsListed | kHasScreen)) != 0 ||
      ((*flags & kWaitsListed) != 0 && (*flags & kTimed) == 0)) {
    return broken("its flags are not the game's");
  }
  // Fields gather in a local Replay, so a failure halfway leaves the caller's untouched.
  Replay parsed;
  const std::optional<uint64_t> seed = in.Number(UINT32_MAX);
  const std::optional<uint64_t> skill = in.Number(5);
  if (!seed || !skill || *skill < 1) return broken("its seed or level is wrong");
  parsed.seed = static_cast<uint32_t>(*seed);
  parsed.skill = static_cast<int>(*skill);
  const std::optional<std::string> game = in.Text();
  const std::optional<uint64_t> wordCount = in.Number(kMostItems);
  if (!game || !wordCount) return broken("its version or words are cut off");
  parsed.game = *game;
  // The vector grows word by word instead of being sized from the count. Each word takes at least
  // its length byte, so a large count in a short link fails as soon as the bytes run out.
  for (uint64_t i = 0; i < *wordCount; ++i) {
    std::optional<std::string> word = in.Text();
    if (!word) return broken("its words are cut off");
    parsed.words.push_back(std::move(*word));
  }
  const std::optional<uint64_t> keyCount = in.Number(kMostItems);
  if (!keyCount) return broken("its keys are cut off");
  for (uint64_t i = 0; i < *keyCount; ++i) {
    const std::optional<uint64_t> code = in.Number(kBreakCode);
    if (!code) return broken("its keys are cut off");
    parsed.keys.push_back(*code == kBreakCode
                              ? HostKey{HostKey::Kind::Break, 0}
                              : HostKey{HostKey::Kind::Char, static_cast<uint8_t>(*code)});
    // Starting from 0 covers links without listed waits; the value is empty only when a read
    // failed. With kTimed set, a zero is still stored for each key, so waits ends up as long as
    // keys.
    std::optional<uint64_t> wait = 0;
    if ((*flags & kWaitsListed) != 0) wait = in.Number(UINT32_MAX);
    if (!wait) return broken("its keys' waits are cut off");
    if ((*flags & kTimed) != 0) parsed.waits.push_back(static_cast<uint32_t>(*wait));
  }
  if ((*flags & kHasScreen) != 0) {
    uint64_t screen = 0;
    for (int i = 0; i < 8; ++i) {
      const std::optional<uint8_t> byte = in.Byte();
      if (!byte) return broken("its screen's hash is cut off");
      screen |= static_cast<uint64_t>(*byte) << (8 * i);
    }
    parsed.screen = screen;
  }
  // Trailing bytes are refused, as they would let one match have many links.
  if (!in.AtEnd()) return broken("it goes on after its end");
  replay = std::move(parsed);
  error.clear();
  return true;
}
