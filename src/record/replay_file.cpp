// Writing and reading replay files.
#include "record/replay_file.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>
#include <fstream>
#include <system_error>
#include <utility>

#include "hosts/key_script.h"
#include "machine/utf8.h"

namespace {

constexpr std::string_view kMagic = "dskduel-replay";
constexpr std::string_view kVersion = "2";

// Keys per line at most; a line also ends after every Enter, so that a typed
// field is one line.
constexpr std::size_t kKeysPerLine = 48;

// Bytes of a word per line at most. Each byte takes at most four characters
// escaped, so a word of any length goes on in word+ lines well below the
// longest line a reader takes.
constexpr std::size_t kWordBytesPerLine = 256;

// A replay of hours of typing is far smaller than this; anything larger is not one.
constexpr std::size_t kMaxFileBytes = 16u << 20;

std::string HowItEnded(int code) {
  switch (code) {
    case 0: return "the match was played to its end";
    case 1: return "Esc";
    case 3: return "the network match failed";
    case 255: return "Ctrl-Break, a closed window or keys used up";
    default: return "an error";
  }
}

// Numbers are written digit by digit here, so that the page, which writes
// replays too, carries neither strftime nor printf with their locale and
// floating-point code.
std::string Digits(long value, std::size_t width) {
  std::string text = std::to_string(value);
  if (text.size() < width) text.insert(0, width - text.size(), '0');
  return text;
}

std::string UtcNow() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  gmtime_r(&now, &utc);
  return Digits(utc.tm_year + 1900L, 4) + "-" + Digits(utc.tm_mon + 1L, 2) + "-" + Digits(utc.tm_mday, 2) + " " +
         Digits(utc.tm_hour, 2) + ":" + Digits(utc.tm_min, 2) + ":" + Digits(utc.tm_sec, 2) + " UTC";
}

std::vector<HostKey> BytesAsKeys(std::string_view bytes) {
  std::vector<HostKey> keys;
  for (const char c : bytes) keys.push_back(HostKey{HostKey::Kind::Char, static_cast<uint8_t>(c)});
  return keys;
}

// Only text: well-formed UTF-8 and no control character but a tab.
bool IsText(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size()) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    if (c < 0x80) {
      if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
      ++i;
      continue;
    }
    char32_t u = 0;
    const std::size_t length = DecodeUtf8(line, i, u);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

// The rest of a line after its keyword and one blank: "keys" and "keys " both
// give an empty rest.
bool Keyword(std::string_view line, std::string_view keyword, std::string_view& rest) {
  if (line.substr(0, keyword.size()) != keyword) return false;
  if (line.size() == keyword.size()) {
    rest = {};
    return true;
  }
  if (line[keyword.size()] != ' ') return false;
  rest = line.substr(keyword.size() + 1);
  return true;
}

// A whole number that fits T, written in the given base with nothing around it.
template <typename T>
bool WholeNumber(std::string_view text, T& value, int base = 10) {
  const char* last = text.data() + text.size();
  const auto [stop, problem] = std::from_chars(text.data(), last, value, base);
  return !text.empty() && problem == std::errc() && stop == last;
}

uint64_t Fnv1a(uint64_t h, uint8_t byte) { return (h ^ byte) * 0x100000001B3ull; }

}  // namespace

uint64_t ScreenHash(const uint8_t* pixels, const TextScreen& text) {
  uint64_t h = Fnv1a(0xCBF29CE484222325ull, 'G');
  const std::size_t count = static_cast<std::size_t>(kScreenWidth) * kScreenHeight;
  for (std::size_t i = 0; i < count; ++i) h = Fnv1a(h, pixels[i]);
  h = Fnv1a(h, 'T');
  for (const TextCell& cell : text.cells) h = Fnv1a(Fnv1a(h, cell.ch), cell.attr);
  h = Fnv1a(h, static_cast<uint8_t>(text.cursorCol));
  return Fnv1a(h, static_cast<uint8_t>(text.cursorRow));
}

std::string RecordedComment(int code, uint64_t endMs) {
  const std::string seconds = std::to_string(endMs / 1000) + "." + Digits(static_cast<long>(endMs % 1000), 3);
  return "recorded " + UtcNow() + "; ended with exit code " + std::to_string(code) + " (" + HowItEnded(code) +
         ") after " + seconds + " s";
}

std::string FormatReplay(const Replay& replay, const std::vector<std::string>& comments) {
  std::string text;
  text += std::string(kMagic) + " " + std::string(kVersion) + "\n";
  if (!replay.game.empty()) text += "game " + replay.game + "\n";
  text += "seed " + std::to_string(replay.seed) + "\n";
  if (replay.skill != 1) text += "skill " + std::to_string(replay.skill) + "\n";
  for (const std::string& word : replay.words) {
    std::string_view rest = word;
    std::string keyword = "word";
    do {
      const std::string_view part = rest.substr(0, kWordBytesPerLine);
      rest.remove_prefix(part.size());
      const std::string escaped = EncodeKeyScript(BytesAsKeys(part));
      text += keyword + (escaped.empty() ? "" : " " + escaped) + "\n";
      keyword = "word+";
    } while (!rest.empty());
  }
  // A line of keys taken at once, all typed ahead, needs no waits line.
  std::vector<HostKey> line;
  std::string waits;
  bool waited = false;
  const auto flush = [&] {
    if (!line.empty()) text += "keys " + EncodeKeyScript(line) + "\n";
    if (waited) text += "waits" + waits + "\n";
    line.clear();
    waits.clear();
    waited = false;
  };
  for (std::size_t i = 0; i < replay.keys.size(); ++i) {
    const HostKey& key = replay.keys[i];
    const uint32_t wait = i < replay.waits.size() ? replay.waits[i] : 0;
    line.push_back(key);
    waits += " " + std::to_string(wait);
    waited = waited || wait != 0;
    if (line.size() == kKeysPerLine || (key.kind == HostKey::Kind::Char && key.code == 13)) flush();
  }
  flush();
  for (const std::string& comment : comments) text += "# " + comment + "\n";
  if (replay.screen) {
    std::string hash(16, '0');
    for (int i = 15, shift = 0; i >= 0; --i, shift += 4) {
      hash[static_cast<std::size_t>(i)] = "0123456789abcdef"[(*replay.screen >> shift) & 0xF];
    }
    text += "screen " + hash + "\n";
  }
  return text;
}

bool ParseReplay(std::string_view text, Replay& replay, std::string& error) {
  Replay parsed;
  int version = 0;
  bool seedSeen = false;
  // The keys of the last keys line, while a waits line may still follow it.
  std::optional<std::size_t> keysAwaitingWaits;
  // Whether a word+ line may continue the last word.
  bool wordOpen = false;
  bool skillSeen = false;
  std::size_t lineNo = 0;
  std::size_t at = 0;
  const auto fail = [&](const std::string& message) {
    error = "line " + std::to_string(lineNo) + ": " + message;
    return false;
  };
  const auto wordBytes = [&](std::string_view escaped, std::string& word) {
    std::vector<HostKey> bytes;
    std::string keyError;
    if (!ParseKeyScript(escaped, bytes, keyError)) return fail(keyError);
    for (const HostKey& key : bytes) {
      if (key.kind == HostKey::Kind::Break) return fail("a word cannot hold a Ctrl-Break");
      word += static_cast<char>(key.code);
    }
    return true;
  };
  while (at < text.size()) {
    ++lineNo;
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    // A file saved with CR LF line ends reads the same.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > kReplayMaxLine) {
      return fail("longer than " + std::to_string(kReplayMaxLine) + " bytes");
    }
    if (!IsText(line)) return fail("not UTF-8 text (binary data or a control character)");

    if (lineNo == 1) {
      std::string_view versionText;
      if (!Keyword(line, kMagic, versionText)) {
        return fail("not a replay file (it must begin with 'dskduel-replay 2')");
      }
      if (versionText == "1" || versionText == "2") {
        version = versionText.front() - '0';
        continue;
      }
      return fail("replay version '" + std::string(versionText) +
                  "' is not known (this game reads versions 1 and 2)");
    }
    if (line.empty() || line.front() == '#') continue;

    std::string_view rest;
    const bool timed = version >= 2;
    // Every line but these two ends what a waits or word+ line could continue.
    const bool waitsLine = timed && Keyword(line, "waits", rest);
    const bool moreWord = timed && Keyword(line, "word+", rest);
    std::optional<std::size_t> keysBefore = keysAwaitingWaits;
    keysAwaitingWaits.reset();
    const bool wordBefore = wordOpen;
    wordOpen = false;

    if (waitsLine) {
      if (!keysBefore) return fail("a waits line must follow its keys line");
      std::vector<uint32_t> waits;
      while (!rest.empty()) {
        const std::size_t blank = rest.find(' ');
        const std::string_view number = rest.substr(0, blank);
        uint32_t wait = 0;
        if (!WholeNumber(number, wait)) {
          return fail("a wait must be a whole number of milliseconds, not '" + std::string(number) + "'");
        }
        waits.push_back(wait);
        rest.remove_prefix(blank == std::string_view::npos ? rest.size() : blank + 1);
      }
      if (waits.size() != *keysBefore) {
        return fail(std::to_string(waits.size()) + " waits for " + std::to_string(*keysBefore) +
                    " keys");
      }
      std::copy(waits.begin(), waits.end(), parsed.waits.end() - static_cast<std::ptrdiff_t>(waits.size()));
    } else if (moreWord) {
      if (!wordBefore) return fail("a word+ line must follow a word line");
      if (!wordBytes(rest, parsed.words.back())) return false;
      wordOpen = true;
    } else if (Keyword(line, "seed", rest)) {
      if (seedSeen) return fail("a second seed");
      if (!WholeNumber(rest, parsed.seed)) {
        return fail("the seed must be a whole number from 0 to 4294967295, not '" + std::string(rest) + "'");
      }
      seedSeen = true;
    } else if (Keyword(line, "skill", rest)) {
      if (skillSeen) return fail("a second skill");
      if (rest.size() != 1 || rest[0] < '1' || rest[0] > '5') {
        return fail("the skill must be a level from 1 to 5, not '" + std::string(rest) + "'");
      }
      parsed.skill = rest[0] - '0';
      skillSeen = true;
    } else if (Keyword(line, "word", rest)) {
      std::string word;
      if (!wordBytes(rest, word)) return false;
      parsed.words.push_back(std::move(word));
      wordOpen = true;
    } else if (Keyword(line, "keys", rest)) {
      std::vector<HostKey> keys;
      std::string keyError;
      if (!ParseKeyScript(rest, keys, keyError)) return fail(keyError);
      parsed.keys.insert(parsed.keys.end(), keys.begin(), keys.end());
      // Keys without a waits line were typed ahead: the game waited 0 ms for each.
      if (timed) parsed.waits.insert(parsed.waits.end(), keys.size(), 0);
      keysAwaitingWaits = keys.size();
    } else if (timed && Keyword(line, "game", rest)) {
      if (!parsed.game.empty()) return fail("a second game line");
      if (rest.empty()) return fail("the game line names no version");
      parsed.game = std::string(rest);
    } else if (timed && Keyword(line, "screen", rest)) {
      uint64_t hash = 0;
      if (parsed.screen) return fail("a second screen line");
      if (rest.size() != 16 || !WholeNumber(rest, hash, 16)) {
        return fail("the screen hash must be 16 hexadecimal digits, not '" + std::string(rest) + "'");
      }
      parsed.screen = hash;
    } else {
      return fail("unknown line '" + std::string(line.substr(0, 40)) + "' (known: " +
                  (timed ? "game, seed, skill, word, word+, keys, waits, screen" : "seed, skill, word, keys") +
                  ", # comment)");
    }
  }
  if (lineNo == 0) {
    lineNo = 1;
    return fail("the file is empty, not a replay file");
  }
  if (!seedSeen) {
    ++lineNo;
    return fail("the file ends without a seed line");
  }
  replay = std::move(parsed);
  error.clear();
  return true;
}

bool LoadReplay(const std::string& path, Replay& replay, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read the replay '" + path + "'";
    return false;
  }
  std::string text;
  char chunk[65536];
  while (text.size() <= kMaxFileBytes && in.read(chunk, sizeof chunk).gcount() > 0) {
    text.append(chunk, static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) {
    error = "cannot read the replay '" + path + "'";
    return false;
  }
  if (text.size() > kMaxFileBytes) {
    error = "replay '" + path + "': larger than 16 MB, not a replay file";
    return false;
  }
  if (!ParseReplay(text, replay, error)) {
    error = "replay '" + path + "' " + error;
    return false;
  }
  return true;
}
