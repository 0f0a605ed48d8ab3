// Key scripts and UTF-8: the text forms of keys, parsed and written once for
// every host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/key_script.h"
#include "machine/utf8.h"

namespace {

// A key as the tables below write it: a code, or -1 for Ctrl-Break.
std::vector<int> Codes(const std::vector<HostKey>& keys) {
  std::vector<int> codes;
  for (const HostKey& key : keys) {
    codes.push_back(key.kind == HostKey::Kind::Break ? -1 : key.code);
  }
  return codes;
}

struct ScriptCase {
  std::string script;
  std::vector<int> codes;
};

TEST(ParseKeyScript, EveryKindOfKey) {
  const std::vector<ScriptCase> cases = {
      {"", {}},
      {"d5", {'d', '5'}},
      {" +-$", {' ', '+', '-', '$'}},
      {"\\r\\b\\e\\t\\\\", {13, 8, 27, 9, '\\'}},
      {"\\x00\\x48", {0, 0x48}},
      {"\\xff\\xAb\\x1B", {255, 0xAB, 27}},
      {"\\B", {-1}},
      {"a\\Bb", {'a', -1, 'b'}},
      {"\\\\x41", {'\\', 'x', '4', '1'}},
      {"\xC3\xA9", {130}},      // é, as code page 437 has it
      {"\xE2\x96\x91", {176}},  // the light shade block
      {"\xE2\x95\x94", {201}},  // the double-line corner
  };
  for (const ScriptCase& c : cases) {
    std::vector<HostKey> keys;
    std::string error;
    ASSERT_TRUE(ParseKeyScript(c.script, keys, error)) << c.script << ": " << error;
    EXPECT_EQ(Codes(keys), c.codes) << c.script;
    EXPECT_TRUE(error.empty());
  }
}

struct MalformedCase {
  std::string script;
  std::string mentioned;  // what the message must name
};

TEST(ParseKeyScript, MalformedScriptsAreRefusedWithAClearMessage) {
  const std::vector<MalformedCase> cases = {
      {"\\", "end"},
      {"abc\\", "end"},
      {"\\q", "\\q"},
      {"\\X41", "\\X"},
      {"\\R", "\\R"},
      {"\\x", "two hex digits"},
      {"\\x4", "two hex digits"},
      {"\\x4g", "two hex digits"},
      {"\\xg0", "two hex digits"},
      {"x\\r\\x", "two hex digits"},
      {"\xff", "UTF-8"},
      {"\xC3", "UTF-8"},
      {"\xC0\x80", "UTF-8"},              // an overlong NUL
      {"\xE2\x82\xAC", "code page 437"},  // the euro sign has no place there
  };
  for (const MalformedCase& c : cases) {
    std::vector<HostKey> keys = {HostKey{HostKey::Kind::Char, 'k'}};
    std::string error;
    EXPECT_FALSE(ParseKeyScript(c.script, keys, error)) << c.script;
    EXPECT_NE(error.find(c.mentioned), std::string::npos) << c.script << " -> " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
    EXPECT_EQ(Codes(keys), std::vector<int>{'k'}) << "a refused script leaves the keys alone";
  }
}

TEST(EncodeKeyScript, EveryKeyComesBackFromItsScript) {
  // Every code on its own, at the end of a script and followed by each kind of
  // neighbour that could merge with an escape ("\x4" then "1"), and Ctrl-Break.
  std::vector<HostKey> keys;
  for (int code = 0; code < 256; ++code) {
    for (const int next : std::initializer_list<int>{'1', 'x', '\\', 'B', 0xE9}) {
      keys.push_back(HostKey{HostKey::Kind::Char, static_cast<uint8_t>(code)});
      keys.push_back(HostKey{HostKey::Kind::Char, static_cast<uint8_t>(next)});
    }
    keys.push_back(HostKey{HostKey::Kind::Break, 0});
  }
  keys.push_back(HostKey{HostKey::Kind::Char, ' '});
  std::vector<HostKey> back;
  std::string error;
  const std::string script = EncodeKeyScript(keys);
  ASSERT_TRUE(ParseKeyScript(script, back, error)) << error;
  EXPECT_EQ(Codes(back), Codes(keys));
}

TEST(EncodeKeyScript, ReadsAsItWouldBeTyped) {
  const std::vector<ScriptCase> cases = {
      {"c9\\r45\\r", {'c', '9', 13, '4', '5', 13}},
      {"\\b\\e\\t\\\\\\B", {8, 27, 9, '\\', -1}},
      {"\\x00H", {0, 0x48}},                 // cursor up
      {"\xC3\xA9\xE2\x96\x91", {130, 176}},  // code page 437 letters as UTF-8
      {"a b\\x20", {'a', ' ', 'b', ' '}},    // a last blank no editor can strip
      {"\\x7F\\x1F", {0x7F, 0x1F}},
  };
  for (const ScriptCase& c : cases) {
    std::vector<HostKey> keys;
    for (const int code : c.codes) {
      keys.push_back(code < 0 ? HostKey{HostKey::Kind::Break, 0}
                              : HostKey{HostKey::Kind::Char, static_cast<uint8_t>(code)});
    }
    EXPECT_EQ(EncodeKeyScript(keys), c.script);
  }
}

TEST(Utf8, EveryLengthRoundTripsAndMalformedFormsAreRefused) {
  for (const char32_t c : {U'A', U'\u00E9', U'\u2591', U'\U0001F600', U'\U0010FFFF'}) {
    std::string text;
    AppendUtf8(text, c);
    char32_t back = 0;
    EXPECT_EQ(DecodeUtf8(text, 0, back), text.size());
    EXPECT_EQ(back, c);
  }
  for (const std::string bad :
       {"\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "\x80"}) {
    char32_t c = 0;
    EXPECT_EQ(DecodeUtf8(bad, 0, c), 0u) << "refused: " << ::testing::PrintToString(bad);
  }
}

}  // namespace
