// A watcher's key source: both players' keys, as a relay room passes them on,
// fed to the game in front of this machine's own host, so that a watcher runs
// the very match the two players run, from the same seed, words and keys. A
// watcher that comes late is sent the room's log first; the game replays it
// at virtual speed (its pauses cut, their time still counted on its clock,
// nothing shown or sounded) and then follows the match as it is played.
//
// DEPENDENCIES: a MessageLink that follows a room (RelayLink::WatchRoom, or the
// page's PageLink) and tells each message's seat, after AwaitMatch; a MatchWatch.
// LIMITATIONS: the watcher's own keys never reach the game while the players
// play: Esc leaves (exit code 1), Ctrl-Break ends the run (255), a closed
// window or a signal end it as always, every other key is dropped. Keys of a
// script (--keys) wait for the end of the match, whose game-over wait and
// closing screen are the watcher's own, as they are each player's. The
// watcher is a little behind the players (the relay's latency, a flight at
// most once it has caught up): whenever the players have flown a shot it has
// not, its pauses are cut until it has. Its screen is checked after every
// shot against the hash the host's game sent.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hosts/forwarding_host.h"
#include "hosts/key_script.h"
#include "net/message_link.h"
#include "net/net_keys.h"

struct WatchKeysOptions {
  // True for a keyboard a watcher types at; false when the own keys are a
  // script held by the local host (--headless).
  bool liveKeyboard = false;
  std::vector<HostKey> typedAhead;  // with a live keyboard: --keys, for the end of the match
};

class WatchKeys final : public ForwardingHost {
 public:
  WatchKeys(Backend& local, MessageLink& link, WatchKeysOptions options);
  WatchKeys(const WatchKeys&) = delete;
  WatchKeys& operator=(const WatchKeys&) = delete;

  // Set once the game exists, before it runs.
  void Watch(MatchWatch watch) { watch_ = std::move(watch); }
  // Told at once whether this game is catching up, and again each time that
  // changes: the game's words, like its picture and sound, are held back
  // while it replays what the room has already seen.
  void WhenCatchingUp(std::function<void(bool)> told);

  // Why the match ended early (a fault, or a player's Esc or Ctrl-Break), or "".
  // Asked once the game has ended; the keys that follow are the watcher's own.
  std::string EndNote();
  // How many milliseconds of the game's pauses were cut while catching up.
  uint64_t CutMs() const { return cutMs_; }

  void Present(const Display& display) override;
  bool PollKey(HostKey& key) override;
  bool WaitKey(int timeoutMs) override;
  void Sleep(int ms) override;
  // The host's clock with the cut pauses counted, so that the sound log and
  // everything timed on the game's clock read as if they had been waited.
  uint64_t NowMs() override { return local_.NowMs() + cutMs_; }
  void ToneOn(int hz) override;
  void ToneOff() override;
  void Beep() override;

 private:
  enum class Phase { Playing, Over, Ended };

  bool Stopped() { return local_.Interrupted() != HostInterrupt::Nothing; }
  void Service();
  void CheckShot();
  void Compare();
  void FinishMatch();
  void DropOwnKeys();
  bool CatchingUp() const;
  void Pace();
  void ShowWhere(KeysOf keysOf);
  void SetCatching(bool on);
  [[noreturn]] void End(int code, std::string_view note);

  Backend& local_;
  MessageLink& link_;
  WatchKeysOptions options_;
  ScriptedKeys typedAhead_;
  MatchWatch watch_;

  Phase phase_ = Phase::Playing;
  std::string endNote_;
  std::deque<HostKey> keys_[2];  // each seat's keys not yet taken: the host's, the joiner's
  bool done_[2] = {false, false};
  std::optional<KeysOf> quitBy_;  // the player who pressed Esc out of turn
  bool linkEnded_ = false;
  std::optional<HostKey> ready_;  // the key granted at the last wait
  KeysOf readyOf_ = KeysOf::Host;
  std::optional<std::pair<KeysOf, HostKey>> lastTaken_;  // the last key, if it was the game's last
  uint32_t hashedShots_ = 0;
  uint32_t playedShots_ = 0;  // the shots the host's game has flown, by its hashes
  std::deque<std::pair<uint32_t, uint64_t>> ownHashes_;
  std::deque<std::pair<uint32_t, uint64_t>> hostHashes_;

  bool catching_ = true;   // pauses cut, nothing shown or sounded
  bool caughtUp_ = false;  // the room's log has been played through once
  uint64_t cutMs_ = 0;
  int toneHz_ = 0;  // the tone the game has on, held back while catching up
  std::function<void(bool)> catchingTold_;
  KeysOf turnOf_ = KeysOf::Host;
  bool typing_ = false;  // the player whose turn it is has typed, not yet Enter
  std::string status_;
};
