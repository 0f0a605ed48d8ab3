// The host's door: what a waiting host answers to each connection's first
// message, and how long it makes an address that guesses join codes wait for
// that answer. Plain code with no sockets, so that the rules are tested alone;
// the direct link (net/link.cpp) runs it on its network thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <random>
#include <string>

#include "net/message.h"

// A join code's letters: no 0 and O, no 1, I and L, so that a code read aloud
// or off a screen is typed right.
constexpr const char* kJoinCodeAlphabet = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
constexpr std::size_t kJoinCodeLength = 6;

// A fresh join code from the system's entropy.
std::string NewJoinCode();
// The code as typed, in capitals; false when it cannot be a join code.
bool ReadJoinCode(const std::string& text, std::string& code);

struct DoorLimits {
  int firstWrongCodeDelayMs = 1000;  // after one wrong code, the address's next try waits this long
  int maxWrongCodeDelayMs = 60000;   // each further wrong code doubles it, up to this
  std::size_t maxAddresses = 4096;   // addresses remembered; the quietest are forgotten first
};

enum class Verdict : uint8_t { Admit, Refuse, TurnAway };

struct DoorAnswer {
  Verdict verdict = Verdict::TurnAway;
  std::string refusal;     // Refuse: the text the other side is sent
  std::string note;        // for the host's player: why, without the address
  int64_t answerAtMs = 0;  // not before this time
};

class Door {
 public:
  // ours: the host's greeting; code: the join code a joiner must give ("" takes any).
  Door(Hello ours, std::string code, DoorLimits limits = {});

  // The answer to a connection from address whose first message is first.
  DoorAnswer Judge(const Message& first, const std::string& address, int64_t nowMs);
  // When a try from address may be answered at the earliest.
  int64_t AnswerAt(const std::string& address, int64_t nowMs) const;

 private:
  struct Guesser {
    int wrong = 0;             // wrong codes in a row
    int64_t nextAnswerMs = 0;  // no answer before this
  };

  Hello ours_;
  std::string code_;
  DoorLimits limits_;
  std::map<std::string, Guesser> guessers_;
};
