// The networked key source: which side's keys the game may take at each wait,
// the screen hashes after every shot, the end of the match, and every way the
// other side can fail, each ending the run with one line saying why.
#include "net/net_keys.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "machine/concat.h"
#include "machine/graph.h"
#include "machine/key_codes.h"
#include "machine/program_exit.h"
#include "net/match_status.h"

namespace {

using Clock = std::chrono::steady_clock;

// How long one look at the keyboard or the network lasts while waiting for both.
constexpr int kSliceMs = 50;
// Far more than a turn's keys, or the shots one side can be ahead by.
constexpr std::size_t kMaxRemoteKeys = 256;
constexpr std::size_t kMaxPendingHashes = 4096;

uint64_t Mix(uint64_t h, uint64_t word) {
  h ^= word;
  h *= 0x100000001B3ull;
  return h ^ (h >> 29);
}

}  // namespace

uint64_t HashDisplay(const Display& display) {
  uint64_t h = 0xCBF29CE484222325ull;
  if (display.pixels != nullptr) {
    h = Mix(h, 'G');
    constexpr std::size_t kBytes = static_cast<std::size_t>(kScreenWidth) * kScreenHeight;
    for (std::size_t i = 0; i + 8 <= kBytes; i += 8) {
      uint64_t word = 0;
      std::memcpy(&word, display.pixels + i, 8);
      h = Mix(h, word);
    }
  } else if (display.text != nullptr) {
    h = Mix(h, 'T');
    for (const TextCell& cell : display.text->cells)
      h = Mix(h, (uint64_t{cell.ch} << 8) | cell.attr);
    h = Mix(h, static_cast<uint64_t>(display.text->cursorCol * 100 + display.text->cursorRow));
  }
  return h;
}

NetKeys::NetKeys(Backend& local, MessageLink& link, NetKeysOptions options)
    : ForwardingHost(local),
      local_(local),
      link_(link),
      options_(std::move(options)),
      typedAhead_(options_.typedAhead),
      resumedKeys_(options_.resumedKeys.begin(), options_.resumedKeys.end()) {
  // A keyboard's wait ends when the other side's message comes, so that the
  // game waits on one thing at a time and no key waits for a slice to end.
  if (options_.liveKeyboard && local_.Wakeable()) {
    wakes_ = link_.NotifyChanges([this] { local_.Wake(); });
  }
}

NetKeys::~NetKeys() {
  if (wakes_) link_.NotifyChanges(nullptr);
}

bool NetKeys::Mine(KeysOf keysOf) const {
  return (keysOf == KeysOf::Host) == (options_.side == Side::Host);
}

void NetKeys::End(int code, std::string_view note) {
  phase_ = Phase::Ended;
  endNote_ = note;
  throw ProgramExit{code};
}

// Takes what the other side has sent. Keys wait in order for its turn; a
// connection that has ended is a fault only once its last keys are read, and
// only at a wait or a look at the screen, never between two keys the game
// takes at once, so that an Esc or a Ctrl-Break sent as it left still counts.
void NetKeys::Service(bool mayEnd) {
  if (phase_ != Phase::Playing) return;
  std::vector<Message> received;
  const LinkState state = link_.TakeAll(received);
  for (const Message& message : received) {
    // What follows the other side's Done is about another match, not this one.
    if (peerDone_ && (message.kind == MessageKind::Again || message.kind == MessageKind::Quit)) {
      afterMatch_.push_back(message);
      continue;
    }
    switch (message.kind) {
      case MessageKind::Key:
        if (peerDone_) End(kNetworkFault, "the other side sent keys after its match was over");
        if (remoteKeys_.size() >= kMaxRemoteKeys) {
          End(kNetworkFault, "the other side sends faster than the game reads");
        }
        remoteKeys_.push_back(message.key);
        break;
      case MessageKind::ScreenHash:
        if (peerHashes_.size() >= kMaxPendingHashes) {
          End(kNetworkFault, "the other side sends faster than the game reads");
        }
        peerHashes_.emplace_back(message.shot, message.hash);
        Compare();
        break;
      case MessageKind::Quit: End(1, "the other player pressed Esc");
      case MessageKind::Done: peerDone_ = true; break;
      case MessageKind::Ping: break;
      case MessageKind::Again:
        End(kNetworkFault, "the other side asked for another match in the middle of this one");
      case MessageKind::Hello:
      case MessageKind::Refuse:
      case MessageKind::Begin:
        End(kNetworkFault, "the other side greeted again in the middle of the match");
    }
  }
  if (state == LinkState::Ended) linkEnded_ = true;
  // The other side's Done lets its connection go only once this side is at its
  // end too; before that a Done is one more way of leaving.
  if (mayEnd && linkEnded_ && !(peerDone_ && finishing_) && remoteKeys_.empty() &&
      !(ready_ && !readyOwn_)) {
    End(kNetworkFault, "the connection to the other player ended: " + link_.EndReason());
  }
}

// After every shot both sides send what their screen shows at the game's next
// look at the screen or the keyboard, which is the same moment on both.
void NetKeys::CheckShot() {
  if (phase_ != Phase::Playing || !watch_.shotsFlown) return;
  const uint32_t shots = watch_.shotsFlown();
  if (shots == hashedShots_) return;
  hashedShots_ = shots;
  const uint64_t hash = HashDisplay(watch_.shown());
  Message message = MessageOf(MessageKind::ScreenHash);
  message.shot = shots;
  message.hash = hash;
  link_.Send(message);
  ownHashes_.emplace_back(shots, hash);
  if (ownHashes_.size() > kMaxPendingHashes) {
    End(kNetworkFault, "the other side has fallen too far behind");
  }
  Compare();
}

void NetKeys::Compare() {
  while (!ownHashes_.empty() && !peerHashes_.empty()) {
    const auto own = ownHashes_.front();
    const auto peer = peerHashes_.front();
    ownHashes_.pop_front();
    peerHashes_.pop_front();
    if (own.first != peer.first) {
      End(kNetworkFault, Concat("the two games are out of step (shot ", std::to_string(own.first),
                                " here, ", std::to_string(peer.first), " there)"));
    }
    if (own.second != peer.second) {
      End(kNetworkFault, Concat("the two screens differ after shot ", std::to_string(own.first),
                                ": the games are out of step"));
    }
  }
}

// The match is over here: the last hashes are compared, each side tells the
// other it is done, and the connection closes before the waits that follow,
// which are each player's own.
void NetKeys::FinishMatch() {
  if (phase_ != Phase::Playing) return;
  CaughtUp();
  Message done = MessageOf(MessageKind::Done);
  link_.Send(done);
  if (watch_.shown) local_.Present(watch_.shown());
  finishing_ = true;
  // Bounded: the other side reaches its end at once, and a silent one ends the
  // link. An ending of this side's own goes first: the console ends the run.
  while (!peerDone_) {
    Service();
    if (peerDone_) break;
    if (Stopped()) return;
    link_.WaitChange(kSliceMs);
  }
  Service();
  if (!ownHashes_.empty() || !peerHashes_.empty()) {
    End(kNetworkFault, "the two games ended out of step");
  }
  phase_ = Phase::Over;
  ShowWhere(KeysOf::Each);
  if (!options_.keepLink) link_.Drop();
}

// Said again only when it changes; the game's name comes back with the match's end.
void NetKeys::ShowWhere(KeysOf keysOf) {
  if (keysOf != turnOf_) {
    turnOf_ = keysOf;
    typing_ = false;
  }
  MatchFacts facts;
  facts.side = options_.side;
  facts.keysOf = keysOf;
  facts.typing = typing_;
  facts.rejoin = link_.Rejoining();
  std::string status = MatchStatus(facts);
  if (status == status_) return;
  status_ = std::move(status);
  local_.ShowStatus(keysOf == KeysOf::Each ? "" : status_);
}

// How long one wait at the local host lasts: all of it when the network wakes
// it, else a slice, after which the network is looked at again.
int NetKeys::Slice(int wait) const {
  if (wakes_) return wait;
  return wait < 0 ? kSliceMs : std::min(wait, kSliceMs);
}

std::string NetKeys::EndNote() {
  if (endNote_.empty() && phase_ == Phase::Playing && lastRemote_) {
    // The game ended on the other player's key, taken at their own prompt.
    if (lastRemote_->kind == HostKey::Kind::Break) endNote_ = "the other player pressed Ctrl-Break";
    if (lastRemote_->kind == HostKey::Kind::Char && lastRemote_->code == kEsc) {
      endNote_ = "the other player pressed Esc";
    }
  }
  // The match is over: the key that answers the note is this player's own.
  if (!endNote_.empty()) phase_ = Phase::Ended;
  return endNote_;
}

void NetKeys::CaughtUp() {
  if (options_.caughtUp) std::exchange(options_.caughtUp, nullptr)();
}

bool NetKeys::TakeOwn(HostKey& key) {
  if (!resumedKeys_.empty()) {
    key = resumedKeys_.front();
    resumedKeys_.pop_front();
    HostKey typed;
    typedAhead_.Wait();
    typedAhead_.Take(typed);
    return true;
  }
  CaughtUp();
  return typedAhead_.PollAhead(local_, key);
}

// Keys typed while the other side has the turn are not for this game, except
// Esc, which ends the match for both, and Ctrl-Break, which ends this side.
void NetKeys::DropOutOfTurnKeys() {
  HostKey key;
  while (local_.PollKey(key)) {
    if (key.kind == HostKey::Kind::Break) {
      ready_ = key;
      readyOwn_ = false;
      return;
    }
    if (key.code == kEsc) {
      link_.Send(MessageOf(MessageKind::Quit));
      End(1, "");
    }
  }
}

void NetKeys::Present(const Display& display) {
  local_.Present(display);
  CheckShot();
  Service();
}

bool NetKeys::PollKey(HostKey& key) {
  if (phase_ != Phase::Playing) return typedAhead_.PollAhead(local_, key);
  CheckShot();
  Service(false);
  if (watch_.keysOf() == KeysOf::Each) {
    FinishMatch();
    return typedAhead_.PollAhead(local_, key);
  }
  if (!ready_) return false;
  key = *ready_;
  ready_.reset();
  lastRemote_.reset();
  if (!readyOwn_) {
    lastRemote_ = key;
    typing_ = !(key.kind == HostKey::Kind::Char && key.code == kEnter);
    ShowWhere(watch_.keysOf());
  }
  if (readyOwn_) {
    Message message = MessageOf(MessageKind::Key);
    message.key = key;
    link_.Send(message);
  }
  return true;
}

bool NetKeys::WaitKey(int timeoutMs) {
  if (phase_ != Phase::Playing) return typedAhead_.WaitAhead(local_, timeoutMs);
  CheckShot();
  Service();
  const KeysOf keysOf = watch_.keysOf();
  if (keysOf == KeysOf::Each) {
    FinishMatch();
    return typedAhead_.WaitAhead(local_, timeoutMs);
  }
  lastRemote_.reset();
  if (ready_) return true;
  if (Stopped()) return false;
  const Clock::time_point start = Clock::now();
  const std::function<int()> left = [&]() -> int {
    if (timeoutMs < 0) return wakes_ ? -1 : kSliceMs;
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    return std::max(0, timeoutMs - static_cast<int>(spent.count()));
  };
  for (;;) {
    ShowWhere(keysOf);
    const WaitStep step = Mine(keysOf) ? WaitOwnTurn(left) : WaitTheirTurn(left);
    if (step != WaitStep::Waited) return step == WaitStep::Granted;
    // The local host's own ending: its waits return at once from now on, so
    // the console must be given the word rather than asked to wait again.
    if (Stopped()) return false;
    Service();
  }
}

NetKeys::WaitStep NetKeys::WaitOwnTurn(const std::function<int()>& left) {
  // The other side's keys all belong to its own turns, which end before ours
  // begin; replaying a room's log, its later turns are there already.
  if (!remoteKeys_.empty() && resumedKeys_.empty())
    End(kNetworkFault, "the other side typed out of turn");
  HostKey key;
  if (TakeOwn(key)) {
    ready_ = key;
    readyOwn_ = true;
    return WaitStep::Granted;
  }
  const int wait = left();
  if (wait == 0) return WaitStep::TimedOut;
  // Past the typed-ahead keys, a script's host answers at once (or ends the run
  // when the script is used up); a keyboard's is woken by the network, or asked
  // again every slice.
  typedAhead_.WaitAhead(local_, options_.liveKeyboard ? Slice(wait) : wait);
  return WaitStep::Waited;
}

NetKeys::WaitStep NetKeys::WaitTheirTurn(const std::function<int()>& left) {
  if (options_.liveKeyboard) {
    DropOutOfTurnKeys();
    if (ready_) return WaitStep::Granted;
  }
  if (!remoteKeys_.empty()) {
    ready_ = remoteKeys_.front();
    remoteKeys_.pop_front();
    readyOwn_ = false;
    return WaitStep::Granted;
  }
  CaughtUp();
  // A side whose match is over types nothing more: waiting for it would be for ever.
  if (peerDone_)
    End(kNetworkFault,
        "the other side's match ended while this one goes on: the games are out of step");
  const int wait = left();
  if (wait == 0) return WaitStep::TimedOut;
  if (options_.liveKeyboard) {
    // Keys typed now are dropped at the next look, but Esc, a closed
    // window or a signal must not wait for the other side.
    local_.WaitKey(Slice(wait));
  } else {
    link_.WaitChange(wait < 0 ? kSliceMs : std::min(wait, kSliceMs));
  }
  return WaitStep::Waited;
}
