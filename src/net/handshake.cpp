// The greetings before a networked match. Both sides wait in short slices so
// that the caller's window stays alive and its keys are looked at.
#include "net/handshake.h"

#include <chrono>

#include "machine/concat.h"

namespace {

using Clock = std::chrono::steady_clock;

// A silent wait of 10000 ms in NextMessage is cut into about 200 slices of this length, with idle
// called after each.
constexpr int kSliceMs = 50;

// Waits for the next message within ms; false when none came or the link ended.
bool NextMessage(MessageLink& link, int ms, const WaitingHook& idle, Message& message) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < deadline) {
    // Receive is asked before State, so a message that arrived just ahead of the link's end is
    // still returned.
    if (link.Receive(message, kSliceMs)) return true;
    if (link.State() == LinkState::Ended) return false;
    idle();
  }
  return false;
}

}  // namespace

void AcceptPlayer(MessageLink& link, const Hello& ours, HandshakeLimits limits,
                  const WaitingHook& idle, const NoteHook& note) {
  const auto tell = [&link, &note] {
    for (const std::string& line : link.TakeNotes()) note(line);
  };
  for (;;) {
    link.Accept();
    while (link.State() == LinkState::Opening) {
      tell();
      idle();
      link.WaitChange(kSliceMs);
    }
    tell();
    if (link.State() != LinkState::Open) {
      const std::string peer = link.Peer();
      note(peer.empty() ? link.EndReason() : Concat("turned away ", peer, ": ", link.EndReason()));
      idle();
      continue;
    }
    const std::string peer = link.Peer();
    Message greeting;
    if (!NextMessage(link, limits.greetingMs, idle, greeting)) {
      note(Concat(
          "turned away ", peer, ": ",
          link.State() == LinkState::Ended ? link.EndReason() : "it said nothing sound in time"));
      continue;
    }
    if (greeting.kind != MessageKind::Hello || greeting.hello.fromHost) {
      note(Concat("turned away ", peer, ": it did not greet as a player joining a match"));
      continue;
    }
    const std::string mismatch = VersionMismatch(ours, greeting.hello);
    if (!mismatch.empty()) {
      Message refusal = MessageOf(MessageKind::Refuse);
      refusal.text = VersionMismatch(greeting.hello, ours);
      link.Send(refusal);
      note(Concat("refused ", peer, ": ", mismatch));
      // The refusal is sent before the connection goes.
      link.Drop();
      for (int i = 0; i < 20 && link.State() == LinkState::Open; ++i) link.WaitChange(kSliceMs);
      continue;
    }
    Message answer = MessageOf(MessageKind::Hello);
    answer.hello = ours;
    link.Send(answer);
    // The match begins only when the joiner says it does: one that greets and
    // leaves never starts a game here, and the host goes on waiting.
    Message begin;
    if (!NextMessage(link, limits.greetingMs, idle, begin)) {
      note(Concat("turned away ", peer, ": ",
                  link.State() == LinkState::Ended
                      ? Concat("it left before the match began (", link.EndReason(), ")")
                      : "it did not begin the match in time"));
      continue;
    }
    if (begin.kind != MessageKind::Begin) {
      note(Concat("turned away ", peer, ": it did not begin the match"));
      continue;
    }
    return;
  }
}

bool JoinHost(MessageLink& link, const Hello& ours, HandshakeLimits limits, const WaitingHook& idle,
              Hello& theirs, std::string& error) {
  while (link.State() == LinkState::Opening) {
    idle();
    link.WaitChange(kSliceMs);
  }
  if (link.State() != LinkState::Open) {
    error = link.EndReason();
    return false;
  }
  Message greeting = MessageOf(MessageKind::Hello);
  greeting.hello = ours;
  link.Send(greeting);

  Message answer;
  if (!NextMessage(link, limits.greetingMs, idle, answer)) {
    error = link.State() == LinkState::Ended ? link.EndReason() : "the host did not answer in time";
    return false;
  }
  if (answer.kind == MessageKind::Refuse) {
    error = "the host refused the match: " + answer.text;
    return false;
  }
  // A host of another version says so in a greeting whose rest may not be
  // readable here: the versions are named before anything else is asked of it.
  if (answer.kind == MessageKind::Hello) {
    const std::string mismatch = VersionMismatch(ours, answer.hello);
    if (!mismatch.empty()) {
      error = "refused the host: " + mismatch;
      return false;
    }
  }
  if (answer.kind != MessageKind::Hello || !answer.hello.fromHost) {
    error = "the host did not answer with a greeting";
    return false;
  }
  theirs = answer.hello;
  link.Send(MessageOf(MessageKind::Begin));
  return true;
}

bool AwaitMatch(MessageLink& link, const Hello& ours, const WaitingHook& idle, Hello& host,
                std::string& error) {
  while (link.State() == LinkState::Opening) {
    idle();
    link.WaitChange(kSliceMs);
  }
  bool greeted = false;
  for (;;) {
    Message message;
    if (!link.Receive(message, kSliceMs)) {
      if (link.State() == LinkState::Ended) {
        error = link.EndReason();
        return false;
      }
      idle();
      continue;
    }
    const bool fromHost = message.seat == 'H';
    switch (message.kind) {
      case MessageKind::Hello:
        // The joiner's greeting says nothing a watcher needs.
        if (!fromHost) break;
        if (const std::string mismatch = VersionMismatch(ours, message.hello); !mismatch.empty()) {
          error = "cannot watch this match: " + mismatch;
          return false;
        }
        host = message.hello;
        greeted = true;
        break;
      case MessageKind::Refuse:
        error = "the host turned its player away: " + message.text;
        return false;
      case MessageKind::Begin:
        if (greeted && !fromHost) return true;
        error = "the room's match did not begin as a match begins";
        return false;
      case MessageKind::Ping: break;
      default: error = "the room's match did not begin as a match begins"; return false;
    }
  }
}
