// Another match on the same connection, after one played to its end (in a
// relay's room, or over the direct link): both players are asked, each answers with Again (or Quit,
// to leave), and once both want it the two games greet again on the open link, the host with a seed
// it has drawn anew. The desktop and the page ask alike.
//
// DEPENDENCIES: a MessageLink kept open after the match (NetKeysOptions::keepLink).
// LIMITATIONS: Y (or y) is yes, any other key no; the key that closed the
// closing screen is no answer. A script that has run out answers no.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "machine/backend.h"
#include "net/handshake.h"
#include "net/message.h"
#include "net/message_link.h"

struct AnotherMatchOffer {
  // True for a keyboard a player types at; false when the own keys are a
  // script's (the headless host's, or typedAnswers).
  bool liveKeyboard = false;
  // Keys typed before the offer and not read, the first of which closed the
  // closing screen: from a script they are its answers.
  std::vector<HostKey> unread;
  // What the other side said after its match, read with the match's last messages.
  std::vector<Message> early;
  // What the match left on the screen; the question goes below it.
  TextScreen screen;
  // How long each greeting may take: at least as long as the link gives a silent side.
  int greetingMs = 10000;
  // Through a relay's room, which the question names; else over the direct link.
  bool inRoom = true;
  // One line for the player beside the screen: stderr's, or a note on the page.
  std::function<void(const std::string&)> say;
};

struct AnotherMatchOutcome {
  enum class Kind {
    Begins,       // both want it: match has the host's greeting
    Declined,     // either does not, or the link went; say told why
    Interrupted,  // left by an ending (a closed window, Ctrl+C, a signal)
  };
  Kind kind = Kind::Declined;
  Hello match;                      // the seed and words of the new match
  std::vector<HostKey> typedAhead;  // a script's keys left for the new match
};

// ours is this side's greeting: the host's with the new seed and the words. A
// link left by an answer of no, or by an ending, is dropped.
AnotherMatchOutcome OfferAnotherMatch(Backend& local, MessageLink& link, AnotherMatchOffer offer,
                                      const Hello& ours);
