// Key scripts: parsing their text into keys, and writing keys as a script.
#include "hosts/key_script.h"

#include <utility>

#include "machine/concat.h"
#include "machine/fonts/fonts.h"
#include "machine/hex_digits.h"
#include "machine/key_codes.h"
#include "machine/utf8.h"

namespace {

HostKey CharKey(uint8_t code) { return HostKey{HostKey::Kind::Char, code}; }

// Where in the script the character at i stands, for a message.
std::string At(std::size_t i) { return Concat(" at position ", std::to_string(i + 1)); }

}  // namespace

// A script is text as typed on a command line: plain ASCII stands for itself,
// any other character is looked up in code page 437, the game's character set.
bool ParseKeyScript(std::string_view script, std::vector<HostKey>& keys, std::string& error) {
  std::vector<HostKey> parsed;
  std::size_t i = 0;
  while (i < script.size()) {
    const char c = script[i];
    if (static_cast<unsigned char>(c) >= 0x80) {
      char32_t u = 0;
      const std::size_t length = DecodeUtf8(script, i, u);
      if (length == 0) {
        error = Concat("key script: not UTF-8 text", At(i), " (write such a key as \\xHH)");
        return false;
      }
      const int code = UnicodeToCp437(u);
      if (code < 0) {
        error = Concat("key script: the character", At(i), " has no code page 437 form");
        return false;
      }
      parsed.push_back(CharKey(static_cast<uint8_t>(code)));
      i += length;
      continue;
    }
    if (c != '\\') {
      parsed.push_back(CharKey(static_cast<uint8_t>(c)));
      ++i;
      continue;
    }
    if (i + 1 == script.size()) {
      error = Concat("key script: a backslash at the end", At(i),
                     " escapes nothing (write \\\\ for a backslash)");
      return false;
    }
    const char e = script[i + 1];
    switch (e) {
      case 'r': parsed.push_back(CharKey(kEnter)); break;
      case 'b': parsed.push_back(CharKey(kBackspace)); break;
      case 'e': parsed.push_back(CharKey(kEsc)); break;
      case 't': parsed.push_back(CharKey(9)); break;
      case '\\': parsed.push_back(CharKey('\\')); break;
      case 'B': parsed.push_back(HostKey{HostKey::Kind::Break, 0}); break;
      case 'x': {
        const int byte = HexByte(script, i + 2);
        if (byte < 0) {
          error = Concat("key script: \\x", At(i), " needs exactly two hex digits, as in \\x1B");
          return false;
        }
        parsed.push_back(CharKey(static_cast<uint8_t>(byte)));
        i += 4;
        continue;
      }
      default:
        error = Concat("key script: unknown escape \\", std::string_view(&e, 1), At(i),
                       " (known: \\r \\b \\e \\t \\\\ \\xHH \\B)");
        return false;
    }
    i += 2;
  }
  keys = std::move(parsed);
  error.clear();
  return true;
}

std::string EncodeKeyScript(const std::vector<HostKey>& keys) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string script;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const HostKey& key = keys[i];
    if (key.kind == HostKey::Kind::Break) {
      script += "\\B";
      continue;
    }
    const uint8_t code = key.code;
    switch (code) {
      case 13: script += "\\r"; continue;
      case 8: script += "\\b"; continue;
      case 27: script += "\\e"; continue;
      case 9: script += "\\t"; continue;
      case '\\': script += "\\\\"; continue;
      default: break;
    }
    const bool lastBlank = code == ' ' && i + 1 == keys.size();
    if (code >= 0x20 && code < 0x7F && !lastBlank) {
      script += static_cast<char>(code);
      continue;
    }
    // Code page 437 gives the codes below 32 pictures too, but in a script
    // they would read as the control keys they also are.
    if (code >= 0x80) {
      const char32_t u = Cp437ToUnicode(code);
      if (UnicodeToCp437(u) == code) {
        AppendUtf8(script, u);
        continue;
      }
    }
    script += "\\x";
    script += kHex[code >> 4];
    script += kHex[code & 0x0F];
  }
  return script;
}
