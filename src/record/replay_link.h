// A replay small enough to travel in a link: the page's ?replay= value. The
// same match as the replay file (seed, level, words, the keys the game read
// with their waits, the game's version and the last screen's hash), packed in
// bytes and written in base64url, so that a whole match fits in an address.
// docs/replay-format.md gives the layout.
#pragma once

#include <string>
#include <string_view>

#include "record/replay_file.h"

// The link's value for a replay: letters, digits, '-' and '_' only.
std::string ReplayLinkValue(const Replay& replay);

// Reads a link's value; false with a one-line message in error when it is not
// one this game wrote (replay is then left as it was). What it gives is what
// the replay file of the same match reads as.
bool ParseReplayLinkValue(std::string_view value, Replay& replay, std::string& error);
