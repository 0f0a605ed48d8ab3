// The web page's options, read from its address: ?seed=N, ?words=trace,maccheat,
// ?keys=SCRIPT (the escapes of --keys), ?mute=1, ?skill=N (1 to 5), and for a
// match with a player elsewhere, through the relay the page came from,
// ?online=host (open a room), ?room=CODE (join one) or ?watch=CODE (follow
// one's match), and ?replay=LINK, a
// kept match played again (record/replay_link.h). Plain C++, so that the page's
// rules are the command line's and are tested beside them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/backend.h"
#include "record/replay_file.h"

struct AddressOptions {
  std::optional<uint32_t> seed;
  std::vector<std::string> words;  // the game's words, in the order given
  std::vector<HostKey> keys;       // typed ahead of the page's keyboard
  bool mute = false;
  int skill = 1;                 // the computer's level
  bool hostRoom = false;         // ?online=host
  std::string room;              // ?room=CODE, in capitals
  std::string watch;             // ?watch=CODE: follow that room's match, read-only
  std::optional<Replay> replay;  // ?replay=LINK: the match, which decides all the above but mute
};

// query is the address's query ("?seed=7&keys=c9%5Cr"), with or without its '?'.
// Returns false with a one-line message in error when a name is unknown, given
// twice, or has a value the game cannot take; options are then left as they were.
bool ParseAddressOptions(std::string_view query, AddressOptions& options, std::string& error);
