// The matches a page plays in a room on the relay it came from, once the two
// players have met: the first, and each other one both players want after it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/web/page_link.h"
#include "hosts/web/web_host.h"
#include "machine/backend.h"

struct RoomMatchStart {
  bool hosting = false;  // this page opened the room
  uint32_t seed = 0;     // the host's, as the greetings gave it
  std::vector<std::string> words;
  std::vector<HostKey> typedAhead;  // the address's ?keys=, for the first match
  // A reloaded page taking its seat back replays the room's log at once, its
  // own keys in it typed again at its own turns.
  bool resuming = false;
  std::vector<HostKey> resumedKeys;
};

// The tab keeps its seat in the room ("host CODE TOKEN", "join CODE TOKEN")
// for a reload while a match is under way.
void KeepSeat(bool hosting, const PageLink& link);
void ForgetSeat();

// The relay is the site the page came from: ws:// beside http://, wss:// beside https://.
std::string RelayOfPage();

// Writes text into row (1-based) of screen from its first column.
void WriteLine(TextScreen& screen, int row, std::string_view text);

// Plays the room's matches; returns the run's exit code once the last has ended.
int PlayRoomMatches(WebHost& host, PageLink& link, RoomMatchStart start);
