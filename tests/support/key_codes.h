// Keys and text in tests: keys written as text for messages and comparisons,
// and a key script read into keys.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/key_script.h"
#include "machine/backend.h"

// Each key's code, or <break> for Ctrl-Break, each followed by a blank
// ("99 57 13 <break> ").

inline std::string KeyCodes(const std::vector<HostKey>& keys) {
  std::string codes;
  for (const HostKey& key : keys) {
    codes += key.kind == HostKey::Kind::Break ? std::string("<break>") : std::to_string(key.code);
    codes += ' ';
  }
  return codes;
}

// The keys a script types; a script that does not parse fails the test.
inline std::vector<HostKey> ScriptKeys(const std::string& script) {
  std::vector<HostKey> keys;
  std::string error;
  EXPECT_TRUE(ParseKeyScript(script, keys, error)) << error;
  return keys;
}
