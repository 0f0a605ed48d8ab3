// What the game's side of a match needs of a connection to the other player,
// whichever way it goes: straight over TCP (Link) or through a relay
// (RelayLink). The game thread calls these; none blocks except Receive and
// WaitChange, for at most the time they are given.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "net/message.h"

enum class LinkState { Idle, Opening, Open, Ended };

// A connection being made again, as a relay's seat is taken back after a drop:
// this side's own, or the other player's.
enum class Rejoin : uint8_t { None, Ours, Theirs };

class MessageLink {
 public:
  virtual ~MessageLink() = default;

  // The host: takes the next player who comes, dropping the one before, if any.
  virtual void Accept() = 0;

  // Queues a message for the other side; never blocks.
  virtual void Send(const Message& message) = 0;
  // Ends the connection: what is queued is sent first.
  virtual void Drop() = 0;

  // Takes every message received so far, in order, and the state after them.
  virtual LinkState TakeAll(std::vector<Message>& out) = 0;
  // Waits up to timeoutMs (-1: no limit) for the next message; false when none came.
  virtual bool Receive(Message& message, int timeoutMs) = 0;
  // Waits up to timeoutMs until a message is waiting or the state changes.
  virtual void WaitChange(int timeoutMs) = 0;

  virtual LinkState State() const = 0;
  virtual std::string EndReason() const = 0;  // why an Ended connection ended
  virtual std::string Peer() const = 0;       // who the other side is, in words

  // Whether what was said before this connection came (a relay room's log,
  // for a watcher or a seat taken back) has all arrived: from here on,
  // messages come as they are said.
  virtual bool Live() const { return true; }
  // Whether a connection is being made again now, and whose.
  virtual Rejoin Rejoining() const { return Rejoin::None; }

  // Lines for the waiting host's player about the connections turned away
  // meanwhile, oldest first; taking them empties the list.
  virtual std::vector<std::string> TakeNotes() { return {}; }
  // Asks the link to call wake, from its own thread, whenever a message arrives
  // or its state changes, so that a wait elsewhere ends at once. False when this
  // link cannot: whoever waits on it must then look now and then.
  virtual bool NotifyChanges(const std::function<void()>& wake) {
    (void)wake;
    return false;
  }
};
