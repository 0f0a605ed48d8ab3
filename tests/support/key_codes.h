// Keys written as text for test messages and comparisons: each key's code, or
// <break> for Ctrl-Break, each followed by a blank ("99 57 13 <break> ").
#pragma once

#include <string>
#include <vector>

#include "machine/backend.h"

inline std::string KeyCodes(const std::vector<HostKey>& keys) {
  std::string codes;
  for (const HostKey& key : keys) {
    codes += key.kind == HostKey::Kind::Break ? std::string("<break>") : std::to_string(key.code);
    codes += ' ';
  }
  return codes;
}
