// One TCP connection to the other player's game, run on a network thread of its
// own, with the messages of net/message.h over it. A waiting host also keeps its
// door there: every connection that comes is greeted side by side with the
// others, each within its own short limit, and only a sound joiner who gave the
// join code is handed to the game.
//
// DEPENDENCIES: standalone Asio (header only, in link_impl.h alone) and one
// std::thread, started by the constructor and joined by the destructor; a name
// is looked up on a thread of its own that is never waited for.
// LIMITATIONS: one match at a time; a host name is looked up once; the game
// thread sees the connection only through the calls below, which never block
// except Receive and WaitChange, for at most the time they are given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/door.h"
#include "net/message.h"
#include "net/message_link.h"

// Looks a host's name up: its addresses as text, or false with a reason. Runs on
// a thread of its own; the tests stand in one that never answers.
using NameLookup = std::function<bool(const std::string& host, std::vector<std::string>& addresses,
                                      std::string& error)>;

struct LinkLimits {
  int silenceMs = 30000;   // nothing heard for this long ends the connection
  int pingEveryMs = 1000;  // how often this side says it is alive
  int connectMs = 10000;   // reaching the host, from looking up its name to connected
  int closeMs = 1000;      // how long the destructor lets the last messages leave
  // The same through a relay, where the last messages are safe only once the relay answers the
  // close: a game that leaves sooner resets its connection (the other seat's pings wait unread
  // in it), and a relay whose next write there fails may never read what came just before.
  // The answer crosses the relay and any proxy in front of it twice, and a busy machine keeps
  // each of them waiting for its turn.
  int relayCloseMs = 10000;
  std::size_t maxInbox = 512;           // messages received and not yet taken
  std::size_t maxOutBytes = 64 * 1024;  // bytes queued for a side that does not read
  // Pings taken at once (more than a silence limit's worth, which a stalled
  // network may deliver together); beyond, one per pingEveryMs / 4.
  int pingBurst = 64;
  // The host's door.
  int greetingMs = 5000;        // a connection's first message must come within this
  std::size_t maxWaiting = 64;  // connections greeted at once; a new one pushes out the oldest
  std::size_t maxWaitingPerAddress = 8;  // of which from one address
  DoorLimits door;
  NameLookup lookup;  // empty: the system's
};

class Link final : public MessageLink {
 public:
  explicit Link(LinkLimits limits = {});
  ~Link() override;  // sends what is queued (within closeMs), closes, joins the network thread
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  // The host: listens on address ("" for every interface) and port (0: any free
  // one). False with a message when the port cannot be had.
  bool Listen(const std::string& address, uint16_t port, std::string& error);
  uint16_t ListeningPort() const;
  // The host, before Accept: the greeting a joiner's must agree with, and the
  // join code it must give ("" lets anyone in).
  void OpenDoor(const Hello& ours, const std::string& code);
  // Takes the next joiner the door lets in (whose greeting is the first message
  // waiting), dropping the connection before, if any. Once a joiner begins the
  // match, every later connection is refused at once.
  void Accept() override;

  // The joiner: connects to host (a name or an address) and port.
  void Connect(const std::string& host, uint16_t port);

  // Queues a message for the other side; never blocks.
  void Send(const Message& message) override;
  // Ends the connection: what is queued is sent first. Accept may follow.
  void Drop() override;

  // Takes every message received so far, in order, and the state after them.
  LinkState TakeAll(std::vector<Message>& out) override;
  // Waits up to timeoutMs (-1: no limit) for the next message; false when none came.
  bool Receive(Message& message, int timeoutMs) override;
  // Waits up to timeoutMs until a message is waiting or the state changes.
  void WaitChange(int timeoutMs) override;

  LinkState State() const override;
  std::string EndReason() const override;  // why an Ended connection ended
  std::string Peer() const override;       // the other side's address and port
  std::vector<std::string> TakeNotes() override;
  bool NotifyChanges(const std::function<void()>& wake) override;

  struct Impl;

 private:
  void OnNetwork(std::function<void()> work);
  std::unique_ptr<Impl> impl_;
};

// An address and port as players write them: [v6]:port, v4:port.
std::string AddressAndPort(const std::string& address, uint16_t port);
