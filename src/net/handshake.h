// Bringing two players together before the game starts: the host takes the
// first player whose greeting is sound and whose versions match its own, the
// joiner connects, learns the host's seed and words and says the match begins.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "net/message.h"
#include "net/message_link.h"

struct HandshakeLimits {
  int greetingMs = 10000;  // a connection that says nothing sound this long is dropped
};

// Called between looks at the network, every few tens of milliseconds, so that
// the caller can keep its window alive; it may throw to give up waiting.
using WaitingHook = std::function<void()>;
// Told one line each time the host turns a connection away.
using NoteHook = std::function<void(const std::string&)>;

// The host: link must be listening. Waits (for ever, unless idle throws) for a
// player, turning away every connection that is not one; answers the player's
// greeting with ours and returns once the joiner begins the match. A joiner who
// leaves before that is noted, and the wait goes on.
void AcceptPlayer(MessageLink& link, const Hello& ours, HandshakeLimits limits,
                  const WaitingHook& idle, const NoteHook& note);

// The joiner: once the link is on its way to the host (Link::Connect, or
// RelayLink::JoinRoom), waits for it and exchanges greetings. True with the
// host's greeting in theirs (the match then begins); false with a one-line
// reason in error.
bool JoinHost(MessageLink& link, const Hello& ours, HandshakeLimits limits, const WaitingHook& idle,
              Hello& theirs, std::string& error);

// A watcher: once the link follows a room (RelayLink::WatchRoom), waits (for
// ever, unless idle throws) for the match to begin there: the host's greeting
// and the joiner's Begin, from the room's log or as they are said. True with
// the host's greeting in host, when this game plays that host's match alike;
// false with a one-line reason in error.
bool AwaitMatch(MessageLink& link, const Hello& ours, const WaitingHook& idle, Hello& host,
                std::string& error);
