// The watcher's key source: each seat's keys for its turns, catching up at
// virtual speed, the host's screen hashes, and every way the match can end
// while it is watched.
#include "net/watch_keys.h"

#include <algorithm>
#include <chrono>

#include "machine/concat.h"
#include "machine/key_codes.h"
#include "machine/program_exit.h"
#include "net/match_status.h"

namespace {

using Clock = std::chrono::steady_clock;

// How long one look at the keyboard or the network lasts while waiting for a player.
constexpr int kSliceMs = 50;

int Of(KeysOf keysOf) { return keysOf == KeysOf::Host ? 0 : 1; }

const char* Player(KeysOf keysOf) {
  return keysOf == KeysOf::Host ? "the IBM player" : "the Mac player";
}

}  // namespace

WatchKeys::WatchKeys(Backend& local, MessageLink& link, WatchKeysOptions options)
    : ForwardingHost(local),
      local_(local),
      link_(link),
      options_(std::move(options)),
      typedAhead_(options_.typedAhead) {}

void WatchKeys::End(int code, std::string_view note) {
  phase_ = Phase::Ended;
  endNote_ = note;
  throw ProgramExit{code};
}

// Takes what the room has said. Each seat's keys wait in order for its
// turns; the room's log is at most 64 KB, so the queues are bounded by it.
// Only the host's hashes are kept: the players compare theirs with each other.
void WatchKeys::Service() {
  if (phase_ != Phase::Playing) return;
  std::vector<Message> received;
  const LinkState state = link_.TakeAll(received);
  for (const Message& message : received) {
    if (message.seat != 'H' && message.seat != 'J') {
      End(kNetworkFault, "the relay did not say which player spoke");
    }
    const KeysOf from = message.seat == 'H' ? KeysOf::Host : KeysOf::Joiner;
    switch (message.kind) {
      case MessageKind::Key:
        if (done_[Of(from)]) End(kNetworkFault, Concat(Player(from), " sent keys after the match"));
        keys_[Of(from)].push_back(message.key);
        break;
      case MessageKind::ScreenHash:
        if (from != KeysOf::Host) break;
        hostHashes_.emplace_back(message.shot, message.hash);
        playedShots_ = std::max(playedShots_, message.shot);
        Compare();
        break;
      case MessageKind::Quit:
        if (!quitBy_) quitBy_ = from;
        break;
      case MessageKind::Done: done_[Of(from)] = true; break;
      // A ping only keeps the link alive; the players asking for another match
      // in the room are nothing to a watcher, who follows one match and leaves
      // when it ends.
      case MessageKind::Ping:
      case MessageKind::Again: break;
      case MessageKind::Hello:
      case MessageKind::Refuse:
      case MessageKind::Begin:
        End(kNetworkFault, Concat(Player(from), " greeted again in the middle of the match"));
    }
  }
  if (state == LinkState::Ended) linkEnded_ = true;
}

void WatchKeys::CheckShot() {
  if (phase_ != Phase::Playing || !watch_.shotsFlown) return;
  const uint32_t shots = watch_.shotsFlown();
  if (shots == hashedShots_) return;
  hashedShots_ = shots;
  ownHashes_.emplace_back(shots, HashDisplay(watch_.shown()));
  Compare();
}

void WatchKeys::Compare() {
  while (!ownHashes_.empty() && !hostHashes_.empty()) {
    const auto own = ownHashes_.front();
    const auto host = hostHashes_.front();
    ownHashes_.pop_front();
    hostHashes_.pop_front();
    if (own.first != host.first || own.second != host.second) {
      End(kNetworkFault, Concat("this screen differs from the players' after shot ",
                                std::to_string(own.first), ": the games are out of step"));
    }
  }
}

// The match is over here. The host's hash of the last shot may still be on
// its way, ahead of its Done; then the link goes, and the waits that follow
// are the watcher's own.
void WatchKeys::FinishMatch() {
  if (phase_ != Phase::Playing) return;
  if (catching_) {
    SetCatching(false);
    if (watch_.shown) local_.Present(watch_.shown());
    if (toneHz_ != 0) local_.ToneOn(toneHz_);
  }
  while (!done_[0] && !linkEnded_) {
    if (Stopped()) return;
    link_.WaitChange(kSliceMs);
    Service();
  }
  Service();
  if (done_[0] && !ownHashes_.empty())
    End(kNetworkFault, "this game ended out of step with the players'");
  phase_ = Phase::Over;
  ShowWhere(KeysOf::Each);
  link_.Drop();
}

// The watcher's keys are not for the game: Esc leaves, Ctrl-Break ends the run.
void WatchKeys::DropOwnKeys() {
  HostKey key;
  while (local_.PollKey(key)) {
    if (key.kind == HostKey::Kind::Break) End(255, "");
    // An extended key is 0 and its scan code: the scan code of Esc is not Esc.
    if (key.code == 0) {
      local_.PollKey(key);
    } else if (key.code == kEsc) {
      End(1, "");
    }
  }
}

// Behind the players: before the room's log is in, while its keys are not
// all taken, and whenever they have flown a shot this game has not.
bool WatchKeys::CatchingUp() const {
  if (!link_.Live()) return true;
  if (!caughtUp_ && (!keys_[0].empty() || !keys_[1].empty())) return true;
  return watch_.shotsFlown && watch_.shotsFlown() < playedShots_;
}

void WatchKeys::Pace() {
  if (phase_ != Phase::Playing) return;
  const bool catching = CatchingUp();
  if (!catching) caughtUp_ = true;
  if (catching == catching_) return;
  SetCatching(catching);
  if (catching) {
    if (toneHz_ != 0) local_.ToneOff();
    return;
  }
  // Caught up: the picture the game has come to, and the tone it left on.
  if (watch_.shown) local_.Present(watch_.shown());
  if (toneHz_ != 0) local_.ToneOn(toneHz_);
}

void WatchKeys::WhenCatchingUp(std::function<void(bool)> told) {
  catchingTold_ = std::move(told);
  if (catchingTold_) catchingTold_(catching_);
}

void WatchKeys::SetCatching(bool on) {
  catching_ = on;
  if (catchingTold_) catchingTold_(on);
}

void WatchKeys::ShowWhere(KeysOf keysOf) {
  if (keysOf != turnOf_) {
    turnOf_ = keysOf;
    typing_ = false;
  }
  MatchFacts facts;
  facts.watching = true;
  facts.keysOf = keysOf;
  facts.typing = typing_;
  facts.rejoin = link_.Rejoining();
  facts.catchingUp = catching_;
  std::string status = MatchStatus(facts);
  if (status == status_) return;
  status_ = std::move(status);
  local_.ShowStatus(keysOf == KeysOf::Each ? "" : status_);
}

std::string WatchKeys::EndNote() {
  if (endNote_.empty() && phase_ == Phase::Playing && lastTaken_) {
    // The game ended on a player's key, taken at their own prompt.
    const auto& [keysOf, key] = *lastTaken_;
    if (key.kind == HostKey::Kind::Break) endNote_ = Concat(Player(keysOf), " pressed Ctrl-Break");
    if (key.kind == HostKey::Kind::Char && key.code == kEsc) {
      endNote_ = Concat(Player(keysOf), " pressed Esc");
    }
  }
  if (!endNote_.empty()) phase_ = Phase::Ended;
  return endNote_;
}

void WatchKeys::Present(const Display& display) {
  if (!catching_ || phase_ != Phase::Playing) local_.Present(display);
  CheckShot();
  Service();
  Pace();
}

void WatchKeys::Sleep(int ms) {
  if (phase_ == Phase::Playing) {
    Service();
    Pace();
  }
  if (!catching_ || phase_ != Phase::Playing) {
    local_.Sleep(ms);
    return;
  }
  cutMs_ += static_cast<uint64_t>(std::max(ms, 0));
  // Still a turn for the host: a window takes its events, a page its messages.
  local_.Sleep(0);
}

void WatchKeys::ToneOn(int hz) {
  toneHz_ = hz;
  if (!catching_ || phase_ != Phase::Playing) local_.ToneOn(hz);
}

void WatchKeys::ToneOff() {
  toneHz_ = 0;
  local_.ToneOff();
}

void WatchKeys::Beep() {
  if (!catching_ || phase_ != Phase::Playing) local_.Beep();
}

bool WatchKeys::PollKey(HostKey& key) {
  if (phase_ != Phase::Playing) return typedAhead_.PollAhead(local_, key);
  CheckShot();
  Service();
  if (watch_.keysOf() == KeysOf::Each) {
    FinishMatch();
    return typedAhead_.PollAhead(local_, key);
  }
  if (!ready_) return false;
  key = *ready_;
  ready_.reset();
  lastTaken_ = std::make_pair(readyOf_, key);
  typing_ = !(key.kind == HostKey::Kind::Char && key.code == kEnter);
  ShowWhere(readyOf_);
  return true;
}

bool WatchKeys::WaitKey(int timeoutMs) {
  if (phase_ != Phase::Playing) return typedAhead_.WaitAhead(local_, timeoutMs);
  CheckShot();
  Service();
  const KeysOf keysOf = watch_.keysOf();
  if (keysOf == KeysOf::Each) {
    FinishMatch();
    return typedAhead_.WaitAhead(local_, timeoutMs);
  }
  lastTaken_.reset();
  if (ready_) return true;
  if (Stopped()) return false;
  const Clock::time_point start = Clock::now();
  const auto left = [&]() -> int {
    if (timeoutMs < 0) return kSliceMs;
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    return std::max(0, timeoutMs - static_cast<int>(spent.count()));
  };
  for (;;) {
    if (options_.liveKeyboard) DropOwnKeys();
    std::deque<HostKey>& keys = keys_[Of(keysOf)];
    if (!keys.empty()) {
      ready_ = keys.front();
      readyOf_ = keysOf;
      keys.pop_front();
      ShowWhere(keysOf);
      return true;
    }
    // A player's Esc out of turn ends the match once the keys said before it are played.
    if (quitBy_) End(1, Concat(Player(*quitBy_), " pressed Esc"));
    if (done_[Of(keysOf)]) {
      End(kNetworkFault,
          "the players' match ended while this one goes on: the games are out of step");
    }
    if (linkEnded_) End(kNetworkFault, "the connection to the relay ended: " + link_.EndReason());
    Pace();
    ShowWhere(keysOf);
    const int wait = left();
    if (wait == 0) return false;
    if (options_.liveKeyboard) {
      // Keys typed now are dropped at the next look, but Esc, a closed window
      // or a signal must not wait for the players.
      local_.WaitKey(std::min(wait, kSliceMs));
    } else {
      link_.WaitChange(std::min(wait, kSliceMs));
    }
    if (Stopped()) return false;
    Service();
  }
}
