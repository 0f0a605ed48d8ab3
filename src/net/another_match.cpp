#include "net/another_match.h"

#include <chrono>
#include <string_view>
#include <utility>

#include "machine/program_exit.h"

namespace {

constexpr int kSliceMs = 50;

void WriteLine(TextScreen& screen, int row, std::string_view text) {
  const auto first = static_cast<std::size_t>((row - 1) * kTextCols);
  for (std::size_t i = 0; i < static_cast<std::size_t>(kTextCols); ++i) {
    screen.cells[first + i].ch = i < text.size() ? static_cast<uint8_t>(text[i]) : ' ';
  }
}

bool IsYes(const HostKey& key) {
  return key.kind == HostKey::Kind::Char && (key.code == 'y' || key.code == 'Y');
}

// An offer as it stands.
struct Asking {
  Backend& local;
  MessageLink& link;
  AnotherMatchOffer offer;
  std::deque<HostKey> typed;  // a script's answers, taken before the keyboard
  std::deque<Message> early;
  bool mine = false;    // this player wants another match
  bool theirs = false;  // the other player does
};

enum class Step { Nothing, Answered, Left };  // what one look at an answer found

void Say(const Asking& asking, const std::string& line) {
  if (!line.empty() && asking.offer.say) asking.offer.say(line);
}

Step Leave(Asking& asking, const std::string& why) {
  Say(asking, why);
  asking.link.Drop();
  return Step::Left;
}

void Show(const Asking& asking) {
  if (asking.offer.liveKeyboard) asking.local.Present(Display{nullptr, &asking.offer.screen});
}

// A key typed before the offer is an answer only from a script: a player
// answers what the screen asks.
std::deque<HostKey> TypedAnswers(Asking& asking) {
  std::vector<HostKey>& unread = asking.offer.unread;
  std::deque<HostKey> typed(unread.begin(), unread.end());
  if (!typed.empty()) typed.pop_front();
  if (asking.offer.liveKeyboard) {
    typed.clear();
    HostKey stale;
    while (asking.local.PollKey(stale)) {
    }
  }
  return typed;
}

Step HearTheirAnswer(Asking& asking) {
  // One message at a time: what follows the other's Again is the greetings.
  Message message;
  if (!asking.early.empty()) {
    message = std::move(asking.early.front());
    asking.early.pop_front();
  } else if (!asking.link.Receive(message, 0)) {
    return Step::Nothing;
  }
  if (message.kind == MessageKind::Again) {
    asking.theirs = true;
    WriteLine(asking.offer.screen, 5, "The other player wants another match.");
    return Step::Answered;
  }
  if (message.kind == MessageKind::Quit)
    return Leave(asking, "the other player wants no other match");
  return Leave(asking, "the other side said something else than yes or no to another match");
}

Step TakeOwnAnswer(Asking& asking) {
  HostKey key;
  bool got = false;
  if (!asking.typed.empty()) {
    key = asking.typed.front();
    asking.typed.pop_front();
    got = true;
  } else {
    got = asking.local.PollKey(key);
  }
  if (got && IsYes(key)) {
    asking.mine = true;
    asking.link.Send(MessageOf(MessageKind::Again));
    WriteLine(asking.offer.screen, 4, "Waiting for the other player's answer ...");
    return Step::Answered;
  }
  // Any other key is a no; a script that has run out has no more to say.
  if (got || !asking.offer.liveKeyboard) {
    asking.link.Send(MessageOf(MessageKind::Quit));
    return Leave(asking, "");
  }
  return Step::Nothing;
}

// Asks until both want another match.
AnotherMatchOutcome::Kind AskBoth(Asking& asking) {
  while (!(asking.mine && asking.theirs)) {
    if (!asking.theirs) {
      const Step heard = HearTheirAnswer(asking);
      if (heard == Step::Left) return AnotherMatchOutcome::Kind::Declined;
      if (heard == Step::Answered) continue;
    }
    if (asking.link.State() == LinkState::Ended) {
      Leave(asking,
            asking.offer.inRoom ? "the other player left the room" : "the other player left");
      return AnotherMatchOutcome::Kind::Declined;
    }
    if (asking.local.Interrupted() != HostInterrupt::Nothing) {
      asking.link.Send(MessageOf(MessageKind::Quit));
      Leave(asking, "");
      return AnotherMatchOutcome::Kind::Interrupted;
    }
    if (!asking.mine) {
      const Step given = TakeOwnAnswer(asking);
      if (given == Step::Left) return AnotherMatchOutcome::Kind::Declined;
      if (given == Step::Answered) continue;
    }
    Show(asking);
    if (asking.offer.liveKeyboard) {
      asking.local.WaitKey(kSliceMs);
    } else {
      asking.link.WaitChange(kSliceMs);
    }
  }
  return AnotherMatchOutcome::Kind::Begins;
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

// The greetings of a new match, on the link that is open.
AnotherMatchOutcome::Kind GreetAgain(Asking& asking, const Hello& ours, Hello& match) {
  WriteLine(asking.offer.screen, 4, "Starting another match ...");
  const WaitingHook idle = [&asking] {
    if (asking.local.Interrupted() != HostInterrupt::Nothing) throw ProgramExit{255};
    Show(asking);
  };
  HandshakeLimits greeting;
  greeting.greetingMs = asking.offer.greetingMs;
  try {
    std::string error;
    bool greeted = false;
    if (ours.fromHost) {
      greeted = GreetJoinerAgain(asking.link, ours, greeting.greetingMs, idle, error);
      match = ours;
    } else {
      greeted = JoinHost(asking.link, ours, greeting, idle, match, error);
    }
    if (!greeted) {
      Leave(asking, error);
      return AnotherMatchOutcome::Kind::Declined;
    }
  } catch (const ProgramExit&) {
    Leave(asking, "");
    return AnotherMatchOutcome::Kind::Interrupted;
  }
  return AnotherMatchOutcome::Kind::Begins;
}

}  // namespace

AnotherMatchOutcome OfferAnotherMatch(Backend& local, MessageLink& link, AnotherMatchOffer offer,
                                      const Hello& ours) {
  Asking asking{local, link, std::move(offer), {}, {}};
  asking.typed = TypedAnswers(asking);
  for (Message& message : asking.offer.early) asking.early.push_back(std::move(message));
  if (asking.offer.inRoom) {
    WriteLine(asking.offer.screen, 3, "Play again in this room? Y: yes, any other key: no.");
    Say(asking, "play again in this room? (y: yes)");
  } else {
    WriteLine(asking.offer.screen, 3, "Play another match? Y: yes, any other key: no.");
    Say(asking, "play another match? (y: yes)");
  }
  AnotherMatchOutcome outcome;
  outcome.kind = AskBoth(asking);
  if (outcome.kind == AnotherMatchOutcome::Kind::Begins)
    outcome.kind = GreetAgain(asking, ours, outcome.match);
  outcome.typedAhead.assign(asking.typed.begin(), asking.typed.end());
  return outcome;
}
