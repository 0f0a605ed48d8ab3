// The host's door on its own (what each first message is answered, and how an
// address that guesses codes is slowed), join codes as typed, and a name lookup
// that never answers, which must hold neither the link's end nor its limit.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "net/door.h"
#include "net/link.h"

namespace {

using Clock = std::chrono::steady_clock;

// Exercises the host's door, join codes and the link without a real peer. Greeting builds the
// first messages that one Door judges in sequence, so each step depends on the delays left by the
// steps before it. The clock there is a number passed in, while the Link test runs in real time
// against a lookup that blocks until the test releases it. The rest checks join codes as read and
// made, and printed addresses.
Message Greeting(const std::string& code, const std::string& program = "1.0",
                 bool fromHost = false) {
  Message message = MessageOf(MessageKind::Hello);
  message.hello.program = program;
  message.hello.fromHost = fromHost;
  message.hello.code = code;
  return message;
}

TEST(Door, AnswersEachFirstMessageAndSlowsAnAddressThatGuesses) {
  Hello ours;
  ours.program = "1.0";
  ours.fromHost = true;
  DoorLimits limits;
  limits.firstWrongCodeDelayMs = 1000;
  limits.maxWrongCodeDelayMs = 4000;
  Door door(ours, "K7M2QX", limits);
  struct Step {
    std::string name;
    Message first;
    std::string address;
    int64_t nowMs;
    Verdict verdict;
    std::string refusal;
    int64_t answerAtMs;
  };
  // Refusals name versions from the joiner's point of view, so "here" is 0.9. The mismatch adds no
  // delay, but the missing code does: the next answer to a is due at 0 + 1000. That one pushes the
  // next to 1000 + 2000 = 3000, then 3000 + 4000 = 7000, and the cap keeps the later gaps at 4000.
  const std::vector<Step> steps = {
      {"a key first", MessageOf(MessageKind::Key), "a", 0, Verdict::TurnAway, "", 0},
      {"a host's greeting", Greeting("K7M2QX", "1.0", true), "a", 0, Verdict::TurnAway, "", 0},
      {"another version, the right code", Greeting("K7M2QX", "0.9"), "a", 0, Verdict::Refuse,
       "program version 0.9 here, 1.0 on the other side", 0},
      {"no code", Greeting(""), "a", 0, Verdict::Refuse, "this game needs its join code", 0},
      // From here on, a's tries wait: 1 s, then 2 s, then 4 s, and no longer.
      {"a wrong code after a missing one", Greeting("ZZZZZZ"), "a", 10, Verdict::Refuse,
       "wrong join code", 1000},
      {"again", Greeting("ZZZZZY"), "a", 1000, Verdict::Refuse, "wrong join code", 3000},
      {"and again", Greeting("ZZZZZX"), "a", 3000, Verdict::Refuse, "wrong join code", 7000},
      {"and once more", Greeting("ZZZZZW"), "a", 7000, Verdict::Refuse, "wrong join code", 11000},
      {"another address is not held", Greeting("K7M2QX"), "b", 7000, Verdict::Admit, "", 7000},
      {"the right code from a waits its turn too", Greeting("K7M2QX"), "a", 7500, Verdict::Admit,
       "", 15000},
      {"and then a is free", Greeting("K7M2QX"), "a", 16000, Verdict::Admit, "", 16000},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const DoorAnswer answer = door.Judge(step.first, step.address, step.nowMs);
    EXPECT_EQ(answer.verdict, step.verdict);
    EXPECT_EQ(answer.refusal, step.refusal);
    EXPECT_EQ(answer.answerAtMs, step.answerAtMs);
    // Whatever is not admitted must come with a note; an admission may have one or not.
    EXPECT_FALSE(answer.note.empty() && step.verdict != Verdict::Admit);
  }
}

TEST(JoinCodes, AreReadInAnyCaseAndOnlyInTheirOwnLetters) {
  std::string code;
  EXPECT_TRUE(ReadJoinCode("k7m2qx", code));
  EXPECT_EQ(code, "K7M2QX");
  for (const char* bad :
       {"", "K7M2Q", "K7M2QXX", "K7M2Q0", "K7M2QI", "K7M2Q1", "K7M2QL", "K7M2Q-"}) {
    EXPECT_FALSE(ReadJoinCode(bad, code)) << bad;
  }
  // New codes differ from run to run, so several are tried. Reading one back unchanged shows it is
  // made in the upper-case form that reading gives.
  for (int i = 0; i < 50; ++i) {
    const std::string fresh = NewJoinCode();
    std::string read;
    EXPECT_TRUE(ReadJoinCode(fresh, read)) << fresh;
    EXPECT_EQ(read, fresh);
  }
}

TEST(Link, ANameThatNeverAnswersHoldsNeitherTheLimitNorTheEnd) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  LinkLimits limits;
  limits.connectMs = 300;
  // The lambda holds its own copy of the shared future, so a lookup still blocked after its Link
  // is gone has something valid to wait on.
  limits.lookup = [released](const std::string&, std::vector<std::string>&, std::string&) {
    released.wait();
    return false;
  };
  {
    Link link(limits);
    link.Connect("stuck.invalid", 7505);
    const Clock::time_point start = Clock::now();
    // The 3 s bound makes a link that never ends fail on its reason below instead of hanging the
    // test.
    while (link.State() != LinkState::Ended && Clock::now() - start < std::chrono::seconds(3)) {
      link.WaitChange(100);
    }
    EXPECT_EQ(link.EndReason(), "no answer from stuck.invalid:7505 within 300 ms");
  }
  {
    // Given up at once, as Esc gives up: the end does not wait for the lookup.
    const Clock::time_point start = Clock::now();
    {
      Link link(limits);
      link.Connect("stuck.invalid", 7505);
    }
    // The inner block has closed, so this time includes the link's destructor.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
  }
  // Released only after both blocks; sooner, the lookup would return and no longer be stuck.
  release.set_value();
}

TEST(Link, AddressesArePrintedAsPlayersTypeThem) {
  EXPECT_EQ(AddressAndPort("192.0.2.7", 7505), "192.0.2.7:7505");
  // An IPv6 address has colons of its own, so brackets mark where the port begins.
  EXPECT_EQ(AddressAndPort("::1", 7505), "[::1]:7505");
  EXPECT_EQ(AddressAndPort("game.example", 80), "game.example:80");
}

}  // namespace
