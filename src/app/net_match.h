// A run played against another machine: the two players brought together before
// the game starts, the other side's keys fed to the game, and the line that
// says why a match ended early, on stderr and on the screen.
#pragma once

#include <functional>
#include <memory>
#include <ostream>

#include "app/options.h"
#include "game.h"
#include "net/handshake.h"
#include "net/link.h"
#include "net/net_keys.h"
#include "net/relay_link.h"
#include "net/watch_keys.h"

// How long the network waits for what; the tests shorten them.
struct NetLimits {
  LinkLimits link;
  HandshakeLimits handshake;
};

class NetMatch {
 public:
  // local is this machine's own host; liveKeyboard tells a window's keyboard
  // from a script's keys (the headless host holds them).
  NetMatch(Backend& local, bool liveKeyboard, NetLimits limits = {});

  // The host's first step: takes its port, or its room on the relay. Returns -1
  // when it has it, else the exit code to end with (the reason is on err).
  int Listen(const Options& options, std::ostream& err);
  uint16_t Port() const { return direct_ ? direct_->ListeningPort() : 0; }
  // The code the other player gives to join: the room's on the relay, or the
  // join code a direct host chose at Listen.
  std::string Code() const { return relay_ ? relay_->Code() : joinCode_; }

  // Brings the players together (after Listen on the host), or a watcher to
  // the match in a relay's room. The host's seed (one is chosen when none was
  // given) and words go into options on every side. Returns -1 when the match
  // may start, else the exit code to end with (the reason is on err).
  int Connect(Options& options, const char* version, std::ostream& err);

  // The host the game's machine runs on.
  Backend& Keys() { return watcher_ ? static_cast<Backend&>(*watcher_) : *keys_; }
  void Watch(Game& game);
  // A watcher's game tells told whether it is catching up (WatchKeys::WhenCatchingUp).
  void WhenCatchingUp(std::function<void(bool)> told);

  // After the run: says why the match ended early, if it did, on err and on the
  // screen; in a window the line stays until a key.
  void ReportEnd(Machine& machine, std::ostream& err);

  // After a match played to its end: offers both players another on the same
  // connection (Y plays again), below what the match left on the
  // text screen. unread holds the keys typed and not read, the first of which
  // ended the closing screen and is no answer. True when both want it: the
  // host has drawn the new seed, options holds it and the words, and Keys()
  // plays the new match. False, saying why on err, when either does not.
  bool Rematch(Options& options, const TextScreen& screen, std::vector<HostKey> unread,
               const char* version, std::ostream& err);
  // Whether the offer was left by an ending (a closed window, Ctrl+C, a
  // signal): the run then ends as any interrupted run does.
  bool OfferInterrupted() const { return offerInterrupted_; }

 private:
  void MakeKeys(const Options& options, std::vector<HostKey> typedAhead, uint64_t clockStartMs = 0);
  // Chooses the relay's link; false (with the reason on err) for an address that is none.
  bool UseRelay(const Options& options, RelayAddress& relay, std::ostream& err);
  // A watcher's Connect: follows the room until its match begins.
  int WatchRoom(Options& options, const char* version, std::ostream& err);
  // The steps of a player's Connect. The greeting this side gives, the host's
  // with its words and seed: false (with the reason on err) for words a match
  // cannot carry.
  bool OurHello(Options& options, const char* version, bool hosting, Hello& ours,
                std::ostream& err);
  // What a wait calls: it shows waiting and throws ProgramExit when the player gives up.
  WaitingHook GiveUpHook(const TextScreen& waiting);
  void MeetAsHost(const Options& options, const Hello& ours, TextScreen& waiting,
                  const WaitingHook& idle, std::ostream& err);
  // Returns -1 once greeted, the host's seed and words in options, else the exit code.
  int MeetAsJoiner(Options& options, const Hello& ours, TextScreen& waiting,
                   const WaitingHook& idle, std::ostream& err);
  // Chooses the joiner's link and starts it towards the host or the room.
  bool ReachHost(const Options& options, TextScreen& waiting, std::ostream& err);

  Backend& local_;
  bool liveKeyboard_;
  NetLimits limits_;
  // One of the two, chosen by the options at Listen or Connect.
  std::unique_ptr<Link> direct_;
  std::unique_ptr<RelayLink> relay_;
  MessageLink* link_ = nullptr;
  std::string joinCode_;
  std::unique_ptr<NetKeys> keys_;
  bool offerInterrupted_ = false;
  std::unique_ptr<WatchKeys> watcher_;  // in place of keys_, for a watcher
};
