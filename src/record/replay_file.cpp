// Writing and reading replay files.
#include "record/replay_file.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <optional>
#include <system_error>
#include <utility>

#include "hosts/key_script.h"
#include "machine/concat.h"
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
  return Concat(Digits(utc.tm_year + 1900L, 4), "-", Digits(utc.tm_mon + 1L, 2), "-",
                Digits(utc.tm_mday, 2), " ", Digits(utc.tm_hour, 2), ":", Digits(utc.tm_min, 2),
                ":", Digits(utc.tm_sec, 2), " UTC");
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

// What the lines of a replay file build up, one line after another.
struct ReplayReader {
  Replay parsed;
  int version = 0;
  bool seedSeen = false;
  bool skillSeen = false;
  // The keys of the last keys line, while a waits line may still follow it.
  std::optional<std::size_t> keysAwaitingWaits;
  // Whether a word+ line may continue the last word.
  bool wordOpen = false;
  std::size_t lineNo = 0;
  std::string error;
};

bool Fail(ReplayReader& reader, std::string_view message) {
  reader.error = Concat("line ", std::to_string(reader.lineNo), ": ", message);
  return false;
}

// The line that begins at `at`, without its '\n'; `at` moves past it.
std::string_view NextLine(std::string_view text, std::size_t& at) {
  std::size_t end = text.find('\n', at);
  if (end == std::string_view::npos) end = text.size();
  const std::string_view line = text.substr(at, end - at);
  at = end + 1;
  return line;
}

// The first line: the file's kind and the version of its format.
bool ReadMagicLine(ReplayReader& reader, std::string_view line) {
  std::string_view versionText;
  if (!Keyword(line, kMagic, versionText)) {
    return Fail(reader, "not a replay file (it must begin with 'dskduel-replay 2')");
  }
  if (versionText == "1" || versionText == "2") {
    reader.version = versionText.front() - '0';
    return true;
  }
  return Fail(reader, Concat("replay version '", versionText,
                             "' is not known (this game reads versions 1 and 2)"));
}

// A word's bytes, written as a key script; a Ctrl-Break is no byte.
bool ReadWordBytes(ReplayReader& reader, std::string_view escaped, std::string& word) {
  std::vector<HostKey> bytes;
  std::string keyError;
  if (!ParseKeyScript(escaped, bytes, keyError)) return Fail(reader, keyError);
  for (const HostKey& key : bytes) {
    if (key.kind == HostKey::Kind::Break) return Fail(reader, "a word cannot hold a Ctrl-Break");
    word += static_cast<char>(key.code);
  }
  return true;
}

// The waits of the keys line just before, one for each of its keys.
bool ReadWaits(ReplayReader& reader, std::string_view rest, std::optional<std::size_t> keysBefore) {
  if (!keysBefore) return Fail(reader, "a waits line must follow its keys line");
  std::vector<uint32_t> waits;
  while (!rest.empty()) {
    const std::size_t blank = rest.find(' ');
    const std::string_view number = rest.substr(0, blank);
    uint32_t wait = 0;
    if (!WholeNumber(number, wait)) {
      return Fail(reader,
                  Concat("a wait must be a whole number of milliseconds, not '", number, "'"));
    }
    waits.push_back(wait);
    rest.remove_prefix(blank == std::string_view::npos ? rest.size() : blank + 1);
  }
  if (waits.size() != *keysBefore) {
    return Fail(reader, Concat(std::to_string(waits.size()), " waits for ",
                               std::to_string(*keysBefore), " keys"));
  }
  Replay& parsed = reader.parsed;
  std::copy(waits.begin(), waits.end(),
            parsed.waits.end() - static_cast<std::ptrdiff_t>(waits.size()));
  return true;
}

bool ReadSeed(ReplayReader& reader, std::string_view rest) {
  if (reader.seedSeen) return Fail(reader, "a second seed");
  if (!WholeNumber(rest, reader.parsed.seed)) {
    return Fail(reader,
                Concat("the seed must be a whole number from 0 to 4294967295, not '", rest, "'"));
  }
  reader.seedSeen = true;
  return true;
}

bool ReadSkill(ReplayReader& reader, std::string_view rest) {
  if (reader.skillSeen) return Fail(reader, "a second skill");
  if (rest.size() != 1 || rest[0] < '1' || rest[0] > '5') {
    return Fail(reader, Concat("the skill must be a level from 1 to 5, not '", rest, "'"));
  }
  reader.parsed.skill = rest[0] - '0';
  reader.skillSeen = true;
  return true;
}

bool ReadKeys(ReplayReader& reader, std::string_view rest) {
  std::vector<HostKey> keys;
  std::string keyError;
  if (!ParseKeyScript(rest, keys, keyError)) return Fail(reader, keyError);
  Replay& parsed = reader.parsed;
  parsed.keys.insert(parsed.keys.end(), keys.begin(), keys.end());
  // Keys without a waits line were typed ahead: the game waited 0 ms for each.
  if (reader.version >= 2) parsed.waits.insert(parsed.waits.end(), keys.size(), 0);
  reader.keysAwaitingWaits = keys.size();
  return true;
}

bool ReadGame(ReplayReader& reader, std::string_view rest) {
  if (!reader.parsed.game.empty()) return Fail(reader, "a second game line");
  if (rest.empty()) return Fail(reader, "the game line names no version");
  reader.parsed.game = std::string(rest);
  return true;
}

bool ReadScreen(ReplayReader& reader, std::string_view rest) {
  uint64_t hash = 0;
  if (reader.parsed.screen) return Fail(reader, "a second screen line");
  if (rest.size() != 16 || !WholeNumber(rest, hash, 16)) {
    return Fail(reader, Concat("the screen hash must be 16 hexadecimal digits, not '", rest, "'"));
  }
  reader.parsed.screen = hash;
  return true;
}

bool UnknownLine(ReplayReader& reader, std::string_view line) {
  const bool timed = reader.version >= 2;
  return Fail(reader, Concat("unknown line '", line.substr(0, 40), "' (known: ",
                             timed ? "game, seed, skill, word, word+, keys, waits, screen"
                                   : "seed, skill, word, keys",
                             ", # comment)"));
}

// One line after the first that is neither blank nor a comment. Every line
// but a waits or a word+ line ends what either could continue.
bool ReadEntry(ReplayReader& reader, std::string_view line) {
  std::string_view rest;
  const bool timed = reader.version >= 2;
  const std::optional<std::size_t> keysBefore =
      std::exchange(reader.keysAwaitingWaits, std::nullopt);
  const bool wordBefore = std::exchange(reader.wordOpen, false);
  if (timed && Keyword(line, "waits", rest)) return ReadWaits(reader, rest, keysBefore);
  if (timed && Keyword(line, "word+", rest)) {
    if (!wordBefore) return Fail(reader, "a word+ line must follow a word line");
    reader.wordOpen = true;
    return ReadWordBytes(reader, rest, reader.parsed.words.back());
  }
  if (Keyword(line, "seed", rest)) return ReadSeed(reader, rest);
  if (Keyword(line, "skill", rest)) return ReadSkill(reader, rest);
  if (Keyword(line, "word", rest)) {
    reader.parsed.words.emplace_back();
    reader.wordOpen = true;
    return ReadWordBytes(reader, rest, reader.parsed.words.back());
  }
  if (Keyword(line, "keys", rest)) return ReadKeys(reader, rest);
  if (timed && Keyword(line, "game", rest)) return ReadGame(reader, rest);
  if (timed && Keyword(line, "screen", rest)) return ReadScreen(reader, rest);
  return UnknownLine(reader, line);
}

// Any line: text of a bounded length first, then what it says.
bool ReadLine(ReplayReader& reader, std::string_view line) {
  // A file saved with CR LF line ends reads the same.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.size() > kReplayMaxLine) {
    return Fail(reader, Concat("longer than ", std::to_string(kReplayMaxLine), " bytes"));
  }
  if (!IsText(line)) return Fail(reader, "not UTF-8 text (binary data or a control character)");
  if (reader.lineNo == 1) return ReadMagicLine(reader, line);
  if (line.empty() || line.front() == '#') return true;
  return ReadEntry(reader, line);
}

// A file that ended before it said what every replay must.
bool CheckEnd(ReplayReader& reader) {
  if (reader.lineNo == 0) {
    reader.lineNo = 1;
    return Fail(reader, "the file is empty, not a replay file");
  }
  if (!reader.seedSeen) {
    ++reader.lineNo;
    return Fail(reader, "the file ends without a seed line");
  }
  return true;
}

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
  return Concat("recorded ", UtcNow(), "; ended with exit code ", std::to_string(code), " (",
                HowItEnded(code), ") after ", std::to_string(endMs / 1000), ".",
                Digits(static_cast<long>(endMs % 1000), 3), " s");
}

std::string FormatReplay(const Replay& replay, const std::vector<std::string>& comments) {
  std::string text;
  text += Concat(kMagic, " ", kVersion, "\n");
  if (!replay.game.empty()) text += Concat("game ", replay.game, "\n");
  text += Concat("seed ", std::to_string(replay.seed), "\n");
  if (replay.skill != 1) text += Concat("skill ", std::to_string(replay.skill), "\n");
  for (const std::string& word : replay.words) {
    std::string_view rest = word;
    std::string keyword = "word";
    do {
      const std::string_view part = rest.substr(0, kWordBytesPerLine);
      rest.remove_prefix(part.size());
      const std::string escaped = EncodeKeyScript(BytesAsKeys(part));
      text += Concat(keyword, escaped.empty() ? "" : " ", escaped, "\n");
      keyword = "word+";
    } while (!rest.empty());
  }
  // A line of keys taken at once, all typed ahead, needs no waits line.
  std::vector<HostKey> line;
  std::string waits;
  bool waited = false;
  const auto flush = [&] {
    if (!line.empty()) text += Concat("keys ", EncodeKeyScript(line), "\n");
    if (waited) text += Concat("waits", waits, "\n");
    line.clear();
    waits.clear();
    waited = false;
  };
  for (std::size_t i = 0; i < replay.keys.size(); ++i) {
    const HostKey& key = replay.keys[i];
    const uint32_t wait = i < replay.waits.size() ? replay.waits[i] : 0;
    line.push_back(key);
    waits += Concat(" ", std::to_string(wait));
    waited = waited || wait != 0;
    if (line.size() == kKeysPerLine || (key.kind == HostKey::Kind::Char && key.code == 13)) flush();
  }
  flush();
  for (const std::string& comment : comments) text += Concat("# ", comment, "\n");
  if (replay.screen) {
    std::string hash(16, '0');
    for (int i = 15, shift = 0; i >= 0; --i, shift += 4) {
      hash[static_cast<std::size_t>(i)] = "0123456789abcdef"[(*replay.screen >> shift) & 0xF];
    }
    text += Concat("screen ", hash, "\n");
  }
  return text;
}

bool ParseReplay(std::string_view text, Replay& replay, std::string& error) {
  ReplayReader reader;
  std::size_t at = 0;
  bool read = true;
  while (read && at < text.size()) {
    ++reader.lineNo;
    read = ReadLine(reader, NextLine(text, at));
  }
  if (!read || !CheckEnd(reader)) {
    error = reader.error;
    return false;
  }
  replay = std::move(reader.parsed);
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
