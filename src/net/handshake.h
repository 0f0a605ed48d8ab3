// Bringing two players together before the game starts: the host takes the
// first player whose greeting is sound and whose versions match its own, the
// joiner connects and learns the host's seed and words.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "net/link.h"
#include "net/message.h"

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
// greeting with ours and returns once the match may start.
void AcceptPlayer(Link& link, const Hello& ours, HandshakeLimits limits, const WaitingHook& idle,
                  const NoteHook& note);

// The joiner: connects and exchanges greetings. True with the host's greeting
// in theirs; false with a one-line reason in error.
bool JoinHost(Link& link, const std::string& host, uint16_t port, const Hello& ours,
              HandshakeLimits limits, const WaitingHook& idle, Hello& theirs, std::string& error);
