// Writing and reading replay files.
#include "app/replay_file.h"

#include <charconv>
#include <fstream>
#include <system_error>
#include <utility>

#include "platform/key_script.h"
#include "platform/utf8.h"

namespace {

// Turns a replay into line-based text and back. Formatting writes a header, the seed, an optional
// level, then words and keys as escaped scripts. Parsing checks each line's length and characters
// before looking at its keyword, and gathers the values in a local replay that reaches the caller
// only when the whole text is good. Loading adds a size limit and the file's name in errors.
constexpr std::string_view kMagic = "dskduel-replay";
constexpr std::string_view kVersion = "1";

// Keys per line at most; a line also ends after every Enter, so that a typed
// field is one line.
constexpr std::size_t kKeysPerLine = 48;

// A replay of hours of typing is far smaller than this; anything larger is not one.
constexpr std::size_t kMaxFileBytes = 16u << 20;

// Words go through the same escapes as keys, one key per byte. The cast to uint8_t keeps a byte
// such as 0xE9 at 233 where char is signed; ParseReplay turns the codes back into bytes.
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
    // A length of 0 means malformed UTF-8; it must end the scan, since i would otherwise never
    // advance.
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
  // The keyword must end here, so "seedling" is not a seed line. Just one blank is dropped: a
  // second stays in rest, and "seed  5" then fails as a number.
  if (line[keyword.size()] != ' ') return false;
  rest = line.substr(keyword.size() + 1);
  return true;
}

}  // namespace

std::string FormatReplay(const Replay& replay, const std::vector<std::string>& comments) {
  std::string text;
  text += std::string(kMagic) + " " + std::string(kVersion) + "\n";
  text += "seed " + std::to_string(replay.seed) + "\n";
  if (replay.skill != 1) text += "skill " + std::to_string(replay.skill) + "\n";
  for (const std::string& word : replay.words) text += "word " + EncodeKeyScript(BytesAsKeys(word)) + "\n";
  std::vector<HostKey> line;
  // Skipping an empty line lets the last flush follow an Enter without writing a bare "keys". 49
  // keys without an Enter give lines of 48 and 1.
  const auto flush = [&] {
    if (!line.empty()) text += "keys " + EncodeKeyScript(line) + "\n";
    line.clear();
  };
  for (const HostKey& key : replay.keys) {
    line.push_back(key);
    if (line.size() == kKeysPerLine || (key.kind == HostKey::Kind::Char && key.code == 13)) flush();
  }
  flush();
  for (const std::string& comment : comments) text += "# " + comment + "\n";
  return text;
}

bool ParseReplay(std::string_view text, Replay& replay, std::string& error) {
  Replay parsed;
  bool seedSeen = false;
  bool skillSeen = false;
  std::size_t lineNo = 0;
  std::size_t at = 0;
  // Reads lineNo by reference, so a message names the line reached at the time of the call.
  const auto fail = [&](const std::string& message) {
    error = "line " + std::to_string(lineNo) + ": " + message;
    return false;
  };
  while (at < text.size()) {
    ++lineNo;
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    // When the last line has no newline, this steps past the end of the text, which also ends the
    // loop.
    at = end + 1;
    // A file saved with CR LF line ends reads the same.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > kReplayMaxLine) {
      return fail("longer than " + std::to_string(kReplayMaxLine) + " bytes");
    }
    if (!IsText(line)) return fail("not UTF-8 text (binary data or a control character)");

    // The header has to be the very first line; blank lines and comments are skipped only after
    // it.
    if (lineNo == 1) {
      std::string_view version;
      if (!Keyword(line, kMagic, version)) return fail("not a replay file (it must begin with 'dskduel-replay 1')");
      if (version != kVersion) {
        return fail("replay version '" + std::string(version) + "' is not known (this game reads version 1)");
      }
      continue;
    }
    if (line.empty() || line.front() == '#') continue;

    std::string_view rest;
    std::string keyError;
    if (Keyword(line, "seed", rest)) {
      if (seedSeen) return fail("a second seed");
      uint32_t seed = 0;
      const char* last = rest.data() + rest.size();
      const auto [stop, problem] = std::from_chars(rest.data(), last, seed);
      // from_chars takes no sign or leading blank and reports overflow, so "-1" and "4294967296"
      // fail; "12x" stops before the end and fails too.
      if (rest.empty() || problem != std::errc() || stop != last) {
        return fail("the seed must be a whole number from 0 to 4294967295, not '" + std::string(rest) + "'");
      }
      parsed.seed = seed;
      seedSeen = true;
    } else if (Keyword(line, "skill", rest)) {
      if (skillSeen) return fail("a second skill");
      // Exactly one digit: "4" becomes 4, while "04" and "10" are refused.
      if (rest.size() != 1 || rest[0] < '1' || rest[0] > '5') {
        return fail("the skill must be a level from 1 to 5, not '" + std::string(rest) + "'");
      }
      parsed.skill = rest[0] - '0';
      skillSeen = true;
    } else if (Keyword(line, "word", rest)) {
      std::vector<HostKey> bytes;
      if (!ParseKeyScript(rest, bytes, keyError)) return fail(keyError);
      std::string word;
      for (const HostKey& key : bytes) {
        if (key.kind == HostKey::Kind::Break) return fail("a word cannot hold a Ctrl-Break");
        word += static_cast<char>(key.code);
      }
      parsed.words.push_back(std::move(word));
    } else if (Keyword(line, "keys", rest)) {
      std::vector<HostKey> keys;
      if (!ParseKeyScript(rest, keys, keyError)) return fail(keyError);
      // Key lines add up in file order, so where the writer broke them makes no difference.
      parsed.keys.insert(parsed.keys.end(), keys.begin(), keys.end());
    } else {
      return fail("unknown line '" + std::string(line.substr(0, 40)) + "' (known: seed, skill, word, keys, # comment)");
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
  // The caller's replay changes only here, so a failed parse leaves it as it was.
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
  // The last, short read sets the stream's fail state but still has a count above 0, so its bytes
  // are kept. Stopping once past the limit holds an endless input to at most one chunk more.
  while (text.size() <= kMaxFileBytes && in.read(chunk, sizeof chunk).gcount() > 0) {
    text.append(chunk, static_cast<std::size_t>(in.gcount()));
  }
  // Reaching the end of the file sets eof and fail but not bad, so this catches real read errors
  // only.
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
