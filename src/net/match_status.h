// The words that say where a networked match stands, for the window's title
// and the page's status line: whose turn it is, whether the other side is
// typing, whether a connection is being made again. Made here, once, from the
// match's state; the hosts only show them (Backend::ShowStatus).
#pragma once

#include <string>

#include "net/message_link.h"
#include "net/net_keys.h"

struct MatchFacts {
  Side side = Side::Host;        // this game's player: the host's plays the IBM
  bool watching = false;         // a watcher's game: neither player's (side is ignored)
  KeysOf keysOf = KeysOf::Host;  // whose keys the game waits for
  bool typing = false;           // the player whose turn it is has typed a key of it, not yet Enter
  Rejoin rejoin = Rejoin::None;  // a connection being made again
  bool catchingUp = false;       // a watcher replaying what was said before it came
};

// "DisketteDuel - your turn", "DisketteDuel - the Mac is typing", ...; the
// game's name alone once the match is over.
std::string MatchStatus(const MatchFacts& facts);
