// A kept match: its seed, its command-line words and the keys the game read,
// in order, which decide the whole run; with each key the time the game waited
// for it, the game's version and a hash of the last screen. Written and read as
// a small UTF-8 text file, the keys in the --keys escapes:
//
//   dskduel-replay 2
//   game 1.0.0
//   seed 3141592
//   skill 4                       (only when the level is not 1)
//   word trace
//   keys c9\r
//   waits 2140 310 95
//   keys 45\r
//   # ended with exit code 0 after 41.2 s
//   screen 5f0c3a7e21b9d804
//
// A line beginning with # is a comment; blank lines are allowed. Files of
// version 1 have no game, waits, word+ or screen lines. docs/replay-format.md
// describes every line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/backend.h"

struct Replay {
  std::string game;  // the version of the game that recorded it; empty when not known
  uint32_t seed = 0;
  int skill = 1;  // the computer's level; a file without a skill line plays level 1
  std::vector<std::string> words;  // as the game's command line gives them
  std::vector<HostKey> keys;
  // For each key, the milliseconds the game waited for it, from the start of
  // the key wait that took it; empty for a file that keeps no times.
  std::vector<uint32_t> waits;
  std::optional<uint64_t>
      screen;  // ScreenHash at the end of the run, when the run ended in the game
};

// The longest line a replay file may have, in bytes; the writer stays far below it.
constexpr std::size_t kReplayMaxLine = 4096;

// A hash of the last screen: both of the PC's pages as the run left them, so
// that a match that ends on the text screen is still told by its last picture.
// 64-bit FNV-1a over 'G' and the 640 x 480 colour numbers row by row, then
// 'T', each text cell's character and attribute, and the cursor's column and row.
uint64_t ScreenHash(const uint8_t* pixels, const TextScreen& text);

// The file's text; each line of comments becomes a comment line.
std::string FormatReplay(const Replay& replay, const std::vector<std::string>& comments = {});

// The comment a recording ends with: when it was made (now, in UTC), how its
// run ended (the exit code, in words too) and after how many seconds.
std::string RecordedComment(int code, uint64_t endMs);

// Reads a replay file's text; false with a one-line message naming the line in
// error when it is malformed.
bool ParseReplay(std::string_view text, Replay& replay, std::string& error);

// Reads and parses the file at path; the message names the file too.
bool LoadReplay(const std::string& path, Replay& replay, std::string& error);
