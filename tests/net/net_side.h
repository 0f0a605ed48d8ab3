// One side of a networked match played in this process on the headless host,
// on a thread of its own, as "dskduel --headless --host/--join" plays it; and a
// bare peer for the tests that need the other side to misbehave.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/net_match.h"
#include "hosts/headless/headless_host.h"
#include "support/test_rig.h"

// Whether two runs end alike: exit code, picture or text screen, and sound log.
::testing::AssertionResult SameScreens(const RunResult& a, const RunResult& b);

// Limits short enough for tests: a silent side is given up after half a second.
NetLimits QuickLimits();

struct SideRun {
  int code = -1;
  std::string err;
  RunResult screen;  // pixels, text and sound log; exitCode is code
  // Through a relay, every match played in the room (screen is the last) and its seed.
  std::vector<RunResult> matches;
  std::vector<uint32_t> seeds;
};

class NetSide {
 public:
  // The host listens on 127.0.0.1 at a free port before the constructor returns.
  static std::unique_ptr<NetSide> Host(const std::string& keys, uint32_t seed,
                                       std::vector<std::string> words = {},
                                       NetLimits limits = QuickLimits(),
                                       const std::string& address = "127.0.0.1");
  // The same through a relay: the host has its room's code before it returns.
  static std::unique_ptr<NetSide> HostViaRelay(const std::string& relay, const std::string& keys,
                                               uint32_t seed, std::vector<std::string> words = {});
  // matchStarts, when given, is called on the side's thread as each match begins (1, 2, ...).
  static std::unique_ptr<NetSide> JoinViaRelay(const std::string& relay, const std::string& code,
                                               const std::string& keys,
                                               std::function<void(int)> matchStarts = {});
  // The joiner through a relay, its keys a script held by a host of the test's
  // own making (it must outlive the side), as --headless holds them.
  static std::unique_ptr<NetSide> JoinViaRelayWith(const std::string& relay,
                                                   const std::string& code, Backend& script);
  // A watcher of the room: keys are a script (--headless --keys) or, with a
  // keyboard, typed ahead of keys that arrive once the game shows a frame.
  static std::unique_ptr<NetSide> WatchViaRelay(const std::string& relay, const std::string& code,
                                                const std::string& keys,
                                                const std::string& keyboard = "");
  // keyboard: keys that arrive at a keyboard (not a script) once the game shows
  // its first graphics frame; keys are the script.
  static std::unique_ptr<NetSide> Join(const NetSide& host, const std::string& keys,
                                       NetLimits limits = QuickLimits(),
                                       const std::string& keyboard = "");
  // The same against whatever listens at port on 127.0.0.1, giving code.
  static std::unique_ptr<NetSide> JoinAt(uint16_t port, const std::string& code,
                                         const std::string& keys, NetLimits limits = QuickLimits(),
                                         const std::string& keyboard = "",
                                         const std::string& address = "127.0.0.1");
  // The same with a keyboard of the test's own making (it must outlive the side).
  static std::unique_ptr<NetSide> JoinWith(Backend& keyboard, uint16_t port,
                                           const std::string& code,
                                           NetLimits limits = QuickLimits());
  bool Listening() const { return listening_; }
  ~NetSide();

  uint16_t Port() const { return port_; }
  const std::string& Code() const { return code_; }
  // The run's outcome, waiting up to timeoutMs; code -2 when it did not end in time.
  SideRun Wait(int timeoutMs = 20000);

 private:
  NetSide() = default;
  void Start(Options options, const std::string& keys, NetLimits limits,
             const std::string& keyboard, Backend* own = nullptr, bool ownIsKeyboard = true);
  RunResult PlayOne(const Options& options, int& code, std::ostream& err);

  uint16_t port_ = 0;
  bool listening_ = false;
  std::string code_;
  std::unique_ptr<Backend> local_;
  std::unique_ptr<NetMatch> net_;
  std::promise<SideRun> promise_;
  std::future<SideRun> result_;
  std::thread thread_;
  SideRun run_;
  bool waited_ = false;
  std::function<void(int)> matchStarts_;
  std::vector<HostKey> unread_;  // what the match before left typed and not read
};

// A peer that speaks bytes directly, through Asio's calls run for a limited
// time: connects to a port on 127.0.0.1 or takes one connection on a port of
// its own.
class BarePeer {
 public:
  BarePeer();
  ~BarePeer();
  bool Connect(uint16_t port, const std::string& address = "127.0.0.1");
  uint16_t Listen();  // the free port it listens on
  bool AcceptOne(int timeoutMs);
  bool Send(const std::string& bytes);
  bool SendMessage(const Message& message) { return Send(EncodeMessage(message)); }
  // Reads whole messages until one of this kind, up to timeoutMs; false when
  // none came (or the connection ended).
  bool ReadUntil(MessageKind kind, Message& message, int timeoutMs);
  // True when the other side closed the connection within timeoutMs.
  bool ClosedWithin(int timeoutMs);
  void ShutDownSending();
  void Close();

  // The greeting of a sound joiner and of a sound host.
  static Message JoinerHello(const std::string& version = DD_VERSION, const std::string& code = "");
  static Message HostHello(uint32_t seed, const std::string& version = DD_VERSION);

 private:
  struct Io;
  bool Run(int timeoutMs, const bool& done);
  std::unique_ptr<Io> io_;
  MessageReader reader_;
  std::vector<Message> pending_;
};
