// Matches through a relay in this process: two headless games that never reach
// each other directly show and sound what one keyboard with the merged keys
// gives, exactly as a direct pair does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/net_side.h"
#include "relay/running_relay.h"

namespace {

// Plays each case twice, once on a single headless machine with the merged keys and once as a host
// and a joiner that meet through a local relay, and compares both sides' final screens and sound
// logs with the single run. The host starts first, because the joiner needs its room code. A
// second test joins a room that does not exist and expects an error exit.
struct RelayCase {
  std::string name;
  uint32_t seed;
  std::vector<std::string> words;
  std::string host;
  std::string joiner;
  std::string merged;
};

TEST(RelayPair, BothSidesThroughARelayShowWhatOneKeyboardGives) {
  RunningRelay relay({});
  const std::string url = "ws://127.0.0.1:" + std::to_string(relay.Port());
  const std::string ibm = "45\\r60\\r50\\r55\\r55\\r50\\r40\\r70\\r60\\r45\\r35\\r80\\r";
  const std::string mac = "30\\r70\\r40\\r65\\r35\\r75\\r45\\r60\\r50\\r55\\r42\\r68\\r";
  std::string merged;
  // A number with its \\r takes four characters, so eight are two numbers. Each string holds 48
  // characters, which gives six rounds; the first adds 45, 60 from one player and then 30, 70 from
  // the other.
  for (std::size_t i = 0; i < 6; ++i) {
    merged += ibm.substr(i * 8, 8) + mac.substr(i * 8, 8);
  }
  const std::vector<RelayCase> cases = {
      {"two players", 5, {}, "t1\\r" + ibm + "xx", mac + "xx", "t1\\r" + merged + "xx"},
      {"the demo with trace", 9, {"trace"}, "d1\\rxx", "ab", "d1\\rxx"},
  };
  for (const RelayCase& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult one = PlayHeadless(c.merged, c.words, c.seed);
    ASSERT_EQ(one.exitCode, 0) << "the one-keyboard run itself plays a whole match";
    auto host = NetSide::HostViaRelay(url, c.host, c.seed, c.words);
    ASSERT_EQ(host->Code().size(), 6u);
    auto joiner = NetSide::JoinViaRelay(url, host->Code(), c.joiner);
    const SideRun h = host->Wait();
    const SideRun j = joiner->Wait();
    EXPECT_EQ(h.code, one.exitCode) << h.err;
    EXPECT_EQ(j.code, one.exitCode) << j.err;
    EXPECT_TRUE(SameScreens(h.screen, one)) << "host";
    EXPECT_TRUE(SameScreens(j.screen, one)) << "joiner";
    EXPECT_NE(h.err.find("waiting for the other player in room " + host->Code()), std::string::npos)
        << h.err;
  }
}

// After a match both players say yes and play another in the room, with a seed
// the host draws; a joiner whose connection drops as the second match begins
// catches up with that match from the room's log.
TEST(RelayPair, TwoMatchesInOneRoomEachShowWhatOneKeyboardGives) {
  RunningRelay relay({});
  CuttablePipe pipe(relay.Port());
  const std::string ibm = "45\\r60\\r50\\r55\\r40\\r70\\r45\\r35\\r35\\r80\\r";
  const std::string mac = "30\\r70\\r40\\r65\\r35\\r75\\r45\\r60\\r50\\r55\\r";
  std::string merged;
  for (std::size_t i = 0; i < 5; ++i) merged += ibm.substr(i * 8, 8) + mac.substr(i * 8, 8);
  const RunResult first = PlayHeadless("t1\\r" + merged + "xx", {}, 10);
  ASSERT_EQ(first.exitCode, 0) << "the first match's keys play it whole";
  for (const bool cut : {false, true}) {
    SCOPED_TRACE(cut ? "the joiner drops as the second match begins" : "no drop");
    const std::string url = "ws://127.0.0.1:" + std::to_string(relay.Port());
    const std::string joinUrl =
        "ws://127.0.0.1:" + std::to_string(cut ? pipe.Port() : relay.Port());
    // The second match: a shot each, short enough to hit nothing far, then Esc
    // ends both games; the joiner's shot needs the host's from the log.
    auto host = NetSide::HostViaRelay(url, "t1\\r" + ibm + "xxyt9\\r45\\r5\\r\\e", 10);
    auto joiner =
        NetSide::JoinViaRelay(joinUrl, host->Code(), mac + "xxy45\\r5\\r", [&](int match) {
          if (cut && match == 2) pipe.Cut();
        });
    const SideRun h = host->Wait();
    const SideRun j = joiner->Wait();
    EXPECT_EQ(h.code, 1) << h.err;
    EXPECT_EQ(j.code, 1) << j.err;
    ASSERT_EQ(h.matches.size(), 2u) << h.err;
    ASSERT_EQ(j.matches.size(), 2u) << j.err;
    EXPECT_EQ(h.seeds, j.seeds);
    EXPECT_EQ(h.seeds[0], 10u);
    EXPECT_NE(h.seeds[1], 10u) << "the host draws the second match's seed";
    const RunResult second = PlayHeadless("t9\\r45\\r5\\r45\\r5\\r\\e", {}, h.seeds[1]);
    ASSERT_EQ(second.exitCode, 1);
    for (const SideRun* side : {&h, &j}) EXPECT_TRUE(SameScreens(side->matches[0], first));
    // The joiner, whose player did not press the Esc, shows the line saying so instead.
    EXPECT_TRUE(SameScreens(h.matches[1], second));
    EXPECT_EQ(j.matches[1].soundLog, second.soundLog);
    EXPECT_NE(j.err.find("the other player pressed Esc"), std::string::npos) << j.err;
  }
}

TEST(RelayPair, AJoinerWithAWrongCodeIsToldAndEndsWith3) {
  RunningRelay relay({});
  auto joiner =
      NetSide::JoinViaRelay("ws://127.0.0.1:" + std::to_string(relay.Port()), "zzzzzz", "");
  const SideRun j = joiner->Wait();
  EXPECT_EQ(j.code, 3);
  EXPECT_NE(j.err.find("no such room"), std::string::npos) << j.err;
}

}  // namespace
