// The rules of the host's door: a joiner's greeting, its versions, its join
// code, and the growing wait of an address that keeps giving wrong codes.
#include "net/door.h"

#include <algorithm>
#include <cstring>
#include <utility>

std::string NewJoinCode() {
  std::random_device entropy;
  const std::size_t letters = std::strlen(kJoinCodeAlphabet);
  std::uniform_int_distribution<std::size_t> pick(0, letters - 1);
  std::string code;
  for (std::size_t i = 0; i < kJoinCodeLength; ++i) code += kJoinCodeAlphabet[pick(entropy)];
  return code;
}

bool ReadJoinCode(const std::string& text, std::string& code) {
  std::string upper;
  for (char c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    upper += c;
  }
  if (upper.size() != kJoinCodeLength ||
      upper.find_first_not_of(kJoinCodeAlphabet) != std::string::npos) {
    return false;
  }
  code = upper;
  return true;
}

Door::Door(Hello ours, std::string code, DoorLimits limits)
    : ours_(std::move(ours)), code_(std::move(code)), limits_(limits) {}

int64_t Door::AnswerAt(const std::string& address, int64_t nowMs) const {
  const auto found = guessers_.find(address);
  return found == guessers_.end() ? nowMs : std::max(nowMs, found->second.nextAnswerMs);
}

DoorAnswer Door::Judge(const Message& first, const std::string& address, int64_t nowMs) {
  DoorAnswer answer;
  answer.answerAtMs = AnswerAt(address, nowMs);
  if (first.kind != MessageKind::Hello || first.hello.fromHost) {
    answer.note = "it did not greet as a player joining a match";
    return answer;
  }
  const std::string mismatch = VersionMismatch(ours_, first.hello);
  if (!mismatch.empty()) {
    answer.verdict = Verdict::Refuse;
    answer.refusal = VersionMismatch(first.hello, ours_);
    answer.note = mismatch;
    return answer;
  }
  if (!code_.empty() && first.hello.code != code_) {
    answer.verdict = Verdict::Refuse;
    answer.refusal = first.hello.code.empty() ? "this game needs its join code" : "wrong join code";
    answer.note = first.hello.code.empty() ? "it gave no join code" : "it gave a wrong join code";
    if (guessers_.size() >= limits_.maxAddresses && guessers_.find(address) == guessers_.end()) {
      // The one whose wait ended longest ago has the least left to lose.
      auto oldest =
          std::min_element(guessers_.begin(), guessers_.end(), [](const auto& a, const auto& b) {
            return a.second.nextAnswerMs < b.second.nextAnswerMs;
          });
      guessers_.erase(oldest);
    }
    Guesser& guesser = guessers_[address];
    int64_t delay = limits_.firstWrongCodeDelayMs;
    for (int i = 0; i < guesser.wrong && delay < limits_.maxWrongCodeDelayMs; ++i) delay *= 2;
    delay = std::min<int64_t>(delay, limits_.maxWrongCodeDelayMs);
    ++guesser.wrong;
    guesser.nextAnswerMs = answer.answerAtMs + delay;
    return answer;
  }
  // A right code clears the address's record: a player who mistyped once is
  // not held back in the next match.
  guessers_.erase(address);
  answer.verdict = Verdict::Admit;
  return answer;
}
