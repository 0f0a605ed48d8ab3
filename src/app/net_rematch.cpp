// Another match in the same room: both players are asked, each answers with
// Again (or Quit, to leave), and once both want it the two games greet again
// on the open link, the host with a seed it draws anew. The relay begins the
// room's log afresh at the second Again (docs/relay.md).
#include <algorithm>
#include <chrono>
#include <deque>
#include <random>
#include <string>
#include <utility>

#include "app/net_match.h"
#include "machine/console.h"
#include "machine/program_exit.h"

namespace {

constexpr int kSliceMs = 50;

void WriteLine(TextScreen& screen, int row, const std::string& text) {
  const auto first = static_cast<std::size_t>((row - 1) * kTextCols);
  for (std::size_t i = 0; i < static_cast<std::size_t>(kTextCols); ++i) {
    screen.cells[first + i].ch = i < text.size() ? static_cast<uint8_t>(text[i]) : ' ';
  }
}

// Waits up to ms for the next message, keeping the window alive; false when none came.
bool NextMessage(MessageLink& link, int ms, const WaitingHook& idle, Message& message) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < deadline) {
    if (link.Receive(message, kSliceMs)) return true;
    if (link.State() == LinkState::Ended) return false;
    idle();
  }
  return false;
}

// The host's half of the greetings again: the player is the one who played
// the match before, so there is nobody else to turn away.
bool GreetJoinerAgain(MessageLink& link, const Hello& ours, int greetingMs, const WaitingHook& idle,
                      std::string& error) {
  Message greeting;
  if (!NextMessage(link, greetingMs, idle, greeting) || greeting.kind != MessageKind::Hello ||
      greeting.hello.fromHost || !VersionMismatch(ours, greeting.hello).empty()) {
    error = "the other player did not greet again for another match";
    return false;
  }
  Message answer = MessageOf(MessageKind::Hello);
  answer.hello = ours;
  link.Send(answer);
  Message begin;
  if (!NextMessage(link, greetingMs, idle, begin) || begin.kind != MessageKind::Begin) {
    error = "the other player did not begin another match";
    return false;
  }
  return true;
}

bool IsYes(const HostKey& key) {
  return key.kind == HostKey::Kind::Char && (key.code == 'y' || key.code == 'Y');
}

}  // namespace

// An offer of another match as it stands.
struct NetMatch::Offer {
  TextScreen screen;          // what the window shows
  std::deque<HostKey> typed;  // a script's answers, taken before the keyboard
  std::deque<Message> early;  // the other's, read with the match's last messages
  bool mine = false;          // this player wants another match
  bool theirs = false;        // the other player does
};

bool NetMatch::Rematch(Options& options, const TextScreen& screen, std::vector<HostKey> unread,
                       const char* version, std::ostream& err) {
  if (relay_ == nullptr || keys_ == nullptr || !keys_->MatchOver() ||
      link_->State() == LinkState::Ended) {
    return false;
  }
  Offer offer;
  offer.typed = TypedAnswers(std::move(unread));
  offer.screen = screen;
  WriteLine(offer.screen, 3, "Play again in this room? Y: yes, any other key: no.");
  err << "dskduel: play again in this room? (y: yes)" << std::endl;
  for (Message& message : keys_->TakeAfterMatch()) offer.early.push_back(std::move(message));
  if (!AskBoth(offer, err)) return false;
  return GreetAgain(options, offer, version, err);
}

std::deque<HostKey> NetMatch::TypedAnswers(std::vector<HostKey> unread) {
  // A key typed before the offer is an answer only from a script: a player
  // answers what the screen asks.
  std::deque<HostKey> typed(unread.begin(), unread.end());
  if (!typed.empty()) typed.pop_front();
  if (liveKeyboard_) {
    typed.clear();
    HostKey stale;
    while (local_.PollKey(stale)) {
    }
  }
  return typed;
}

bool NetMatch::AskBoth(Offer& offer, std::ostream& err) {
  while (!(offer.mine && offer.theirs)) {
    if (!offer.theirs) {
      const OfferStep heard = HearTheirAnswer(offer, err);
      if (heard == OfferStep::Left) return false;
      if (heard == OfferStep::Answered) continue;
    }
    if (link_->State() == LinkState::Ended) return LeaveRoom("the other player left the room", err);
    if (local_.Interrupted() != HostInterrupt::Nothing) {
      offerInterrupted_ = true;
      link_->Send(MessageOf(MessageKind::Quit));
      return LeaveRoom("", err);
    }
    if (!offer.mine) {
      const OfferStep given = TakeOwnAnswer(offer, err);
      if (given == OfferStep::Left) return false;
      if (given == OfferStep::Answered) continue;
    }
    ShowOffer(offer);
    if (liveKeyboard_) {
      local_.WaitKey(kSliceMs);
    } else {
      link_->WaitChange(kSliceMs);
    }
  }
  return true;
}

NetMatch::OfferStep NetMatch::HearTheirAnswer(Offer& offer, std::ostream& err) {
  // One message at a time: what follows the other's Again is the greetings.
  Message message;
  if (!offer.early.empty()) {
    message = std::move(offer.early.front());
    offer.early.pop_front();
  } else if (!link_->Receive(message, 0)) {
    return OfferStep::Nothing;
  }
  if (message.kind == MessageKind::Again) {
    offer.theirs = true;
    WriteLine(offer.screen, 5, "The other player wants another match.");
    return OfferStep::Answered;
  }
  if (message.kind == MessageKind::Quit) {
    LeaveRoom("the other player wants no other match", err);
  } else {
    LeaveRoom("the other side said something else than yes or no to another match", err);
  }
  return OfferStep::Left;
}

NetMatch::OfferStep NetMatch::TakeOwnAnswer(Offer& offer, std::ostream& err) {
  HostKey key;
  bool got = false;
  if (!offer.typed.empty()) {
    key = offer.typed.front();
    offer.typed.pop_front();
    got = true;
  } else {
    got = local_.PollKey(key);
  }
  if (got && IsYes(key)) {
    offer.mine = true;
    link_->Send(MessageOf(MessageKind::Again));
    WriteLine(offer.screen, 4, "Waiting for the other player's answer ...");
    return OfferStep::Answered;
  }
  // Any other key is a no; a script that has run out has no more to say.
  if (got || !liveKeyboard_) {
    link_->Send(MessageOf(MessageKind::Quit));
    LeaveRoom("", err);
    return OfferStep::Left;
  }
  return OfferStep::Nothing;
}

void NetMatch::ShowOffer(const Offer& offer) {
  if (liveKeyboard_) local_.Present(Display{nullptr, &offer.screen});
}

bool NetMatch::LeaveRoom(const std::string& why, std::ostream& err) {
  if (!why.empty()) err << "dskduel: " << why << std::endl;
  link_->Drop();
  return false;
}

bool NetMatch::GreetAgain(Options& options, Offer& offer, const char* version, std::ostream& err) {
  // The greetings of a new match, on the link that is open.
  const bool hosting = options.net.role == NetPlay::Role::Host;
  Hello ours;
  ours.program = version;
  ours.fromHost = hosting;
  if (hosting) {
    ours.words = GameWords(options.words);
    options.seed = std::random_device{}();
    ours.seed = *options.seed;
  }
  WriteLine(offer.screen, 4, "Starting another match ...");
  const WaitingHook idle = [this, &offer] {
    if (local_.Interrupted() != HostInterrupt::Nothing) throw ProgramExit{255};
    ShowOffer(offer);
  };
  // The other side is the player of the match before: it is given as long as
  // the link gives a silent side, a drop taken back on the way included.
  HandshakeLimits greeting = limits_.handshake;
  greeting.greetingMs = std::max(greeting.greetingMs, limits_.link.silenceMs);
  try {
    std::string error;
    if (hosting) {
      if (!GreetJoinerAgain(*link_, ours, greeting.greetingMs, idle, error))
        return LeaveRoom(error, err);
    } else {
      Hello host;
      if (!JoinHost(*link_, ours, greeting, idle, host, error)) return LeaveRoom(error, err);
      options.seed = host.seed;
      options.words = host.words;
    }
  } catch (const ProgramExit&) {
    offerInterrupted_ = true;
    return LeaveRoom("", err);
  }
  err << "dskduel: another match in room " << relay_->Code() << ", seed " << *options.seed
      << std::endl;
  MakeKeys(options, std::vector<HostKey>(offer.typed.begin(), offer.typed.end()), local_.NowMs());
  return true;
}
