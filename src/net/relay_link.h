// The connection to the other player through a relay (dskduel-relay): both
// games connect out to it over WebSocket, so neither opens a port. The host
// asks the relay for a room and gets its code; the joiner names the code.
//
// DEPENDENCIES: Boost.Beast on Boost.Asio (in relay_link.cpp alone) and one
// std::thread, started by the constructor and joined by the destructor.
// LIMITATIONS: plain ws:// (a wss:// relay is reached through a local proxy);
// a dropped connection is taken up again with the seat's token for as long as
// the relay keeps the seat (a minute, from the drop), and what was said
// meanwhile is caught up from the room's log, so the game never sees the gap;
// a watcher comes back the same way. A watcher sends nothing (the relay closes
// one that does): WebSocket pings of its own tell a relay gone from a quiet
// room. A player refused for
// another version ends the host's wait as well: the relay has no way to clear
// a seat.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "net/link.h"
#include "net/message_link.h"

struct RelayAddress {
  std::string host;
  uint16_t port = 80;
};

// Reads "ws://HOST[:PORT][/]" (or "HOST[:PORT]"). False with a reason.
bool ParseRelayAddress(const std::string& text, RelayAddress& out, std::string& error);

class RelayLink final : public MessageLink {
 public:
  explicit RelayLink(LinkLimits limits = {});
  ~RelayLink() override;
  RelayLink(const RelayLink&) = delete;
  RelayLink& operator=(const RelayLink&) = delete;

  // The host: asks the relay for a room and sits down in it. The state is
  // Opening until a player joins; Code() is set once the room is open.
  void OpenRoom(const RelayAddress& relay);
  // The joiner: takes the joiner's seat of the room. Open once the host is there.
  void JoinRoom(const RelayAddress& relay, const std::string& code);
  // A watcher: follows the room read-only, its log first, then as it is said;
  // every message comes with its seat. Open once the relay lets it watch.
  void WatchRoom(const RelayAddress& relay, const std::string& code);
  // The room's code, or "" while it is being opened.
  std::string Code() const;

  void Accept() override {}
  void Send(const Message& message) override;
  void Drop() override;
  LinkState TakeAll(std::vector<Message>& out) override;
  bool Receive(Message& message, int timeoutMs) override;
  void WaitChange(int timeoutMs) override;
  LinkState State() const override;
  std::string EndReason() const override;
  std::string Peer() const override;
  bool Live() const override;
  Rejoin Rejoining() const override;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};
