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

TEST(RelayPair, AJoinerWithAWrongCodeIsToldAndEndsWith3) {
  RunningRelay relay({});
  auto joiner = NetSide::JoinViaRelay("ws://127.0.0.1:" + std::to_string(relay.Port()), "zzzzzz", "");
  const SideRun j = joiner->Wait();
  EXPECT_EQ(j.code, 3);
  EXPECT_NE(j.err.find("no such room"), std::string::npos) << j.err;
}

}  // namespace
