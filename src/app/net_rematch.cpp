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

bool NetMatch::Rematch(Options& options, const TextScreen& screen, std::vector<HostKey> unread,
                       const char* version, std::ostream& err) {
  if (relay_ == nullptr || keys_ == nullptr || !keys_->MatchOver() ||
      link_->State() == LinkState::Ended) {
    return false;
  }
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
  TextScreen offer = screen;
  WriteLine(offer, 3, "Play again in this room? Y: yes, any other key: no.");
  const auto show = [&] {
    if (liveKeyboard_) local_.Present(Display{nullptr, &offer});
  };
  const auto nextKey = [&](HostKey& key) {
    if (!typed.empty()) {
      key = typed.front();
      typed.pop_front();
      return true;
    }
    return local_.PollKey(key);
  };
  const auto leave = [&](const std::string& why) {
    if (!why.empty()) err << "dskduel: " << why << std::endl;
    link_->Drop();
    return false;
  };

  bool mine = false;
  bool theirs = false;
  err << "dskduel: play again in this room? (y: yes)" << std::endl;
  // One message at a time: what follows the other's Again is the greetings.
  std::deque<Message> early;
  for (Message& message : keys_->TakeAfterMatch()) early.push_back(std::move(message));
  const auto nextMessage = [&](Message& message) {
    if (early.empty()) return link_->Receive(message, 0);
    message = std::move(early.front());
    early.pop_front();
    return true;
  };
  while (!(mine && theirs)) {
    Message message;
    if (!theirs && nextMessage(message)) {
      if (message.kind == MessageKind::Again) {
        theirs = true;
        WriteLine(offer, 5, "The other player wants another match.");
        continue;
      }
      if (message.kind == MessageKind::Quit) return leave("the other player wants no other match");
      return leave("the other side said something else than yes or no to another match");
    }
    const LinkState state = link_->State();
    if (state == LinkState::Ended) return leave("the other player left the room");
    if (local_.Interrupted() != HostInterrupt::Nothing) {
      offerInterrupted_ = true;
      link_->Send(MessageOf(MessageKind::Quit));
      return leave("");
    }
    if (!mine) {
      HostKey key;
      if (nextKey(key)) {
        if (!IsYes(key)) {
          link_->Send(MessageOf(MessageKind::Quit));
          return leave("");
        }
        mine = true;
        link_->Send(MessageOf(MessageKind::Again));
        WriteLine(offer, 4, "Waiting for the other player's answer ...");
        continue;
      }
      // A script that has run out has no more to say.
      if (!liveKeyboard_) {
        link_->Send(MessageOf(MessageKind::Quit));
        return leave("");
      }
    }
    show();
    if (liveKeyboard_) {
      local_.WaitKey(kSliceMs);
    } else {
      link_->WaitChange(kSliceMs);
    }
  }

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
  WriteLine(offer, 4, "Starting another match ...");
  const WaitingHook idle = [this, &show] {
    if (local_.Interrupted() != HostInterrupt::Nothing) throw ProgramExit{255};
    show();
  };
  // The other side is the player of the match before: it is given as long as
  // the link gives a silent side, a drop taken back on the way included.
  HandshakeLimits greeting = limits_.handshake;
  greeting.greetingMs = std::max(greeting.greetingMs, limits_.link.silenceMs);
  try {
    std::string error;
    if (hosting) {
      if (!GreetJoinerAgain(*link_, ours, greeting.greetingMs, idle, error)) return leave(error);
    } else {
      Hello host;
      if (!JoinHost(*link_, ours, greeting, idle, host, error)) return leave(error);
      options.seed = host.seed;
      options.words = host.words;
    }
  } catch (const ProgramExit&) {
    offerInterrupted_ = true;
    return leave("");
  }
  err << "dskduel: another match in room " << relay_->Code() << ", seed " << *options.seed
      << std::endl;
  MakeKeys(options, std::vector<HostKey>(typed.begin(), typed.end()), local_.NowMs());
  return true;
}
