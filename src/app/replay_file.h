// A kept match: its seed, its command-line words and the keys the game read,
// in order, which decide the whole run. Written and read as a small UTF-8 text
// file, the keys in the --keys escapes:
//
//   dskduel-replay 1
//   seed 3141592
//   skill 4                       (only when the level is not 1)
//   word trace
//   keys c9\r
//   keys 45\r
//   # ended with exit code 0 after 41.2 s
//
// A line beginning with # is a comment; blank lines are allowed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend.h"

struct Replay {
  uint32_t seed = 0;
  int skill = 1;  // the computer's level; a file without a skill line plays level 1
  std::vector<std::string> words;  // as the game's command line gives them
  std::vector<HostKey> keys;
};

// The longest line a replay file may have, in bytes; the writer stays far below it.
constexpr std::size_t kReplayMaxLine = 4096;

// The file's text; each line of comments becomes a comment line.
std::string FormatReplay(const Replay& replay, const std::vector<std::string>& comments = {});

// Reads a replay file's text; false with a one-line message naming the line in
// error when it is malformed.
bool ParseReplay(std::string_view text, Replay& replay, std::string& error);

// Reads and parses the file at path; the message names the file too.
bool LoadReplay(const std::string& path, Replay& replay, std::string& error);
