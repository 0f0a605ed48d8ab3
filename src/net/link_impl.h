// The direct link's inside, shared by link.cpp (the connection to the other
// player) and link_door.cpp (the host's door): Asio's io_context runs on the
// network thread and owns every socket and timer; the game thread talks to it
// by posting work and by reading what the thread leaves under the mutex.
#pragma once

#ifndef ASIO_STANDALONE
#define ASIO_STANDALONE
#endif
#include <asio.hpp>

#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/link.h"
#include "net/link_inbox.h"

using LinkClock = std::chrono::steady_clock;

// "30 s", or "500 ms" for the short limits of the tests.
std::string LinkDuration(int ms);

// A connection at the host's door, from its arrival until it is let in or sent away.
struct Caller {
  explicit Caller(asio::io_context& io) : socket(io), timer(io) {}
  asio::ip::tcp::socket socket;
  asio::steady_timer timer;
  MessageReader reader;
  std::array<uint8_t, 1024> buffer{};
  std::vector<Message> got;
  std::string peer;     // address and port, for the notes
  std::string address;  // the address alone, for its record at the door
  std::string answer;   // the frame being sent back
  bool judged = false;  // its first message has been judged
  bool reading = false;
  bool leaving = false;  // answered: only its close is awaited
  bool gone = false;
};

// What a name lookup leaves for the link, which may be gone by then.
struct LookupMail {
  std::mutex mutex;
  bool wanted = true;
  std::function<void(std::vector<std::string>, std::string)> deliver;
};

struct Link::Impl : LinkInbox {
  explicit Impl(LinkLimits limitsIn)
      : limits(std::move(limitsIn)),
        work(asio::make_work_guard(io)),
        acceptor(io),
        socket(io),
        pingTimer(io),
        connectTimer(io),
        acceptRetry(io) {}

  // --- The connection (link.cpp), on the network thread ---
  void SetState(LinkState next);
  void Fresh();
  void End(const std::string& reason);
  void StartConnect(const std::string& host, uint16_t port);
  void ConnectTo(const std::vector<std::string>& addresses, const std::string& where,
                 uint16_t port);
  void Opened();
  void StartRead();
  bool PingsWithinRate(std::size_t pings);
  std::size_t InboxSize();
  void StartPing();
  void Queue(std::string frame);
  void Write();
  void ShutDown();
  void Close();
  void Changed();  // under the mutex: wakes the game thread's waits

  // --- The door (link_door.cpp), on the network thread ---
  void StartAccept();
  void AcceptNext();
  void Arrived(const std::shared_ptr<Caller>& caller);
  void MakeRoomFor(const std::string& address);
  void ReadCaller(const std::shared_ptr<Caller>& caller);
  void Heard(const std::shared_ptr<Caller>& caller);
  void Apply(const std::shared_ptr<Caller>& caller, const DoorAnswer& answer);
  void LetIn(const std::shared_ptr<Caller>& caller);
  void SendAway(const std::shared_ptr<Caller>& caller, const std::string& refusal);
  void Forget(const std::shared_ptr<Caller>& caller);
  void MatchBegun();
  void Note(const std::string& line);
  int64_t NowMs() const;

  LinkLimits limits;
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work;
  asio::ip::tcp::acceptor acceptor;
  asio::ip::tcp::socket socket;
  asio::steady_timer pingTimer;
  asio::steady_timer connectTimer;
  asio::steady_timer acceptRetry;
  uint16_t listeningPort = 0;
  LinkClock::time_point start = LinkClock::now();

  // Touched by the network thread alone once it runs.
  std::array<uint8_t, 4096> readBuffer{};
  MessageReader reader;
  std::deque<std::string> outbox;
  std::size_t outBytes = 0;
  bool writing = false;
  bool closing = false;
  uint64_t generation = 0;
  LinkClock::time_point lastHeard{};
  double pingTokens = 0;
  LinkClock::time_point pingsCounted{};
  std::shared_ptr<LookupMail> lookup;
  // The door.
  std::optional<Door> door;
  std::list<std::shared_ptr<Caller>> callers;    // oldest first
  std::deque<std::shared_ptr<Caller>> admitted;  // let in while another joiner was being greeted
  bool doorOpen = false;                         // the acceptor runs
  bool wanting = false;                          // the game waits for a joiner
  bool begun = false;  // a joiner began the match: everyone else is refused

  // Shared with the game thread, under the inbox's mutex.
  std::function<void()> wake;
  std::vector<std::string> notes;
  std::string endReason;
  std::string peer;

  // Last: started when everything above exists, joined before any of it goes.
  std::thread thread;
};
