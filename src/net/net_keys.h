// The other player as a key source: a host that stands between the game's
// console and this machine's own host, so that the game reads the other side's
// keys exactly as it reads typed ones and both sides play the same match from
// the same seed, words and keys.
//
// DEPENDENCIES: a MessageLink that is open (the greetings done), and a MatchWatch
// that reads the game's own record of whose keys it waits for.
// LIMITATIONS: keys reach the game one at a time, at its waits, so that each is
// taken for the turn the game is in. Keys typed at the keyboard while the other
// side has the turn are dropped (Esc ends the match for both); keys of a script
// (--keys) wait for this side's turns. With a keyboard, every wait blocks in
// the local host's own wait, which a key, a closed window, a signal or (through
// the host's Wake) the other side's message ends at once; a host that cannot be
// woken is asked again every 50 ms instead. Without a keyboard (a script) the
// other side's turns wait on the network alone.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "hosts/forwarding_host.h"
#include "hosts/key_script.h"
#include "net/message_link.h"

enum class Side : uint8_t { Host, Joiner };

// Whose keys the game waits for: the host's player, the joiner's, or, once the
// match is over, each player their own.
enum class KeysOf : uint8_t { Host, Joiner, Each };

// What the key source reads of the game, on the game thread, at its waits.
struct MatchWatch {
  std::function<KeysOf()> keysOf;
  std::function<uint32_t()> shotsFlown;
  std::function<Display()> shown;
};

// The exit code of a network fault, the same on both sides.
constexpr int kNetworkFault = 3;

struct NetKeysOptions {
  Side side = Side::Host;
  // True for a keyboard a player types at; false when the own keys are a script
  // held by the local host (--headless), which then keeps them for this side's turns.
  bool liveKeyboard = false;
  std::vector<HostKey> typedAhead;  // with a live keyboard: --keys, typed before it
  // A seat taken back by a game that starts again (a reloaded page): the keys
  // this side took before, from the room's log. They are taken first, at this
  // side's turns, each in place of the typed-ahead key it was, if any.
  std::vector<HostKey> resumedKeys;
  // Called when the match so far has been replayed: at the first wait for a
  // key that neither the log nor the other side has given yet, or at the end
  // of the match. From then on the game plays at the player's pace.
  std::function<void()> caughtUp;
  // The connection stays open once both sides are done, for the players to
  // agree on another match (NetMatch::Rematch); otherwise it closes then.
  bool keepLink = false;
  // The local clock's time the match starts at, which its clock counts from:
  // a room's later match is timed as a match of its own.
  uint64_t clockStartMs = 0;
};

// Every call it does not take over goes to the local host, the interruption
// included: a closed window or a signal ends this side at any wait.
class NetKeys final : public ForwardingHost {
 public:
  NetKeys(Backend& local, MessageLink& link, NetKeysOptions options);

  // Set once the game exists, before it runs.
  void Watch(MatchWatch watch) { watch_ = std::move(watch); }

  ~NetKeys() override;
  NetKeys(const NetKeys&) = delete;
  NetKeys& operator=(const NetKeys&) = delete;

  // Why the match ended early (a fault, or Esc or Ctrl-Break on the other
  // side), or "". Asked once the game has ended; the keys that follow are
  // this side's own.
  std::string EndNote();
  // Whether the match was played to its end on both sides (each said Done).
  bool MatchOver() const { return phase_ == Phase::Over; }
  // The other side's messages after its Done that this side read with the
  // match's last ones; taking them empties the list.
  std::vector<Message> TakeAfterMatch() { return std::exchange(afterMatch_, {}); }

  void Present(const Display& display) override;
  bool PollKey(HostKey& key) override;
  bool WaitKey(int timeoutMs) override;
  uint64_t NowMs() override { return local_.NowMs() - options_.clockStartMs; }

 private:
  enum class Phase { Playing, Over, Ended };
  // How one look during a wait ended: a key is ready, the time is up, or it
  // waited and the network is to be looked at again.
  enum class WaitStep { Granted, TimedOut, Waited };

  bool Mine(KeysOf keysOf) const;
  bool Stopped() { return local_.Interrupted() != HostInterrupt::Nothing; }
  void Service(bool mayEnd = true);
  void CheckShot();
  void Compare();
  void FinishMatch();
  bool TakeOwn(HostKey& key);
  void CaughtUp();
  void DropOutOfTurnKeys();
  [[noreturn]] void End(int code, std::string_view note);
  int Slice(int wait) const;
  void ShowWhere(KeysOf keysOf);
  // One look at a wait, at this side's turn or the other's; left gives the
  // wait's time still to go (-1: no end), asked only once nothing is ready.
  WaitStep WaitOwnTurn(const std::function<int()>& left);
  WaitStep WaitTheirTurn(const std::function<int()>& left);

  Backend& local_;
  MessageLink& link_;
  NetKeysOptions options_;
  ScriptedKeys typedAhead_;
  std::deque<HostKey> resumedKeys_;
  MatchWatch watch_;

  Phase phase_ = Phase::Playing;
  std::string endNote_;
  std::optional<HostKey> ready_;  // the key granted at the last wait
  bool readyOwn_ = false;
  std::deque<HostKey> remoteKeys_;
  std::vector<Message> afterMatch_;
  bool linkEnded_ = false;
  bool peerDone_ = false;
  bool finishing_ = false;  // this side's match is over: the other's Done lets it go
  bool wakes_ = false;      // the link wakes the local host's waits
  // The other side's key the game took last, if it was the last key.
  std::optional<HostKey> lastRemote_;
  uint32_t hashedShots_ = 0;
  std::deque<std::pair<uint32_t, uint64_t>> ownHashes_;
  std::deque<std::pair<uint32_t, uint64_t>> peerHashes_;
  // What the window's title or the page's status line says (match_status.h).
  KeysOf turnOf_ = KeysOf::Host;
  bool typing_ = false;  // the other player has typed at their turn, not yet Enter
  std::string status_;
};

// A 64-bit hash of what a display shows: the graphics frame, or the text screen
// with its cursor.
uint64_t HashDisplay(const Display& display);
