// The real program on both sides of a networked match, as two players start it:
// the host names its port on stderr, and the files each side leaves behind are
// byte for byte those of one headless run with the merged keys.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/x_session.h"

namespace {

// "PORT/CODE", as the host names them on stderr.
std::string PortOf(const Child& host) {
  const std::regex waiting("waiting for the other player on port ([0-9]+) with join code ([A-Z0-9]+)");
  std::smatch found;
  std::string err;
  for (int i = 0; i < 200; ++i) {
    err = host.Err();
    if (std::regex_search(err, found, waiting)) return found[1].str() + "/" + found[2].str();
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return "";
}

std::vector<std::string> WithFiles(std::vector<std::string> args, const std::string& stem) {
  args.insert(args.end(), {"--screenshot", stem + ".png", "--text-dump", stem + ".txt",
                           "--sound-log", stem + ".log"});
  return args;
}

TEST(NetProgram, AHeadlessPairLeavesTheFilesOfOneKeyboard) {
  const std::string dir = FreshDir("NetProgramPair");
  const std::string ibm = "45\\r60\\r50\\r55\\r55\\r50\\rxx";
  const std::string mac = "30\\r70\\r40\\r65\\r35\\r75\\rxx";
  const std::string merged = "t1\\r45\\r60\\r30\\r70\\r50\\r55\\r40\\r65\\r55\\r50\\r35\\r75\\rxx";

  const RunOutcome one = RunToEnd(
      WithFiles({DskDuelPath(), "--headless", "--seed", "5", "--keys", merged}, dir + "/one"), {},
      dir);
  ASSERT_EQ(one.exitCode, 0) << one.err;

  Child host(WithFiles({DskDuelPath(), "--headless", "--host", "0", "--bind", "127.0.0.1",
                        "--seed", "5", "--keys", "t1\\r" + ibm},
                       dir + "/host"),
             {}, dir);
  const std::string port = PortOf(host);
  ASSERT_NE(port, "") << host.Err();
  Child joiner(WithFiles({DskDuelPath(), "--headless", "--join", "127.0.0.1:" + port, "--keys", mac},
                         dir + "/joiner"),
               {}, dir);
  EXPECT_EQ(host.Wait(20000), 0) << host.Err();
  EXPECT_EQ(joiner.Wait(20000), 0) << joiner.Err();
  EXPECT_NE(joiner.Err().find("playing the Mac against 127.0.0.1:" + port.substr(0, port.find('/'))),
            std::string::npos)
      << joiner.Err();
  for (const char* ext : {".png", ".txt", ".log"}) {
    const std::string expected = Slurp(dir + "/one" + ext);
    ASSERT_FALSE(expected.empty()) << ext;
    EXPECT_EQ(Slurp(dir + "/host" + ext), expected) << ext;
    EXPECT_EQ(Slurp(dir + "/joiner" + ext), expected) << ext;
  }
}

// The first match of the text matching pattern in what text() gives, waiting for it.
std::string Awaited(const std::function<std::string()>& text, const std::string& pattern) {
  const std::regex wanted(pattern);
  std::smatch found;
  for (int i = 0; i < 200; ++i) {
    const std::string now = text();
    if (std::regex_search(now, found, wanted)) return found[1].str();
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return "";
}

// Two matches in one room: each side leaves the first match's files under the
// names given and the second's beside them ("-2"), each those of one keyboard.
TEST(NetProgram, TwoMatchesInARelaysRoomLeaveTheFilesOfEach) {
  const std::string dir = FreshDir("NetProgramRematch");
  const std::string ibm = "45\\r60\\r50\\r55\\r40\\r70\\r45\\r35\\r35\\r80\\r";
  const std::string mac = "30\\r70\\r40\\r65\\r35\\r75\\r45\\r60\\r50\\r55\\r";
  std::string merged = "t1\\r";
  for (std::size_t i = 0; i < 5; ++i) merged += ibm.substr(i * 8, 8) + mac.substr(i * 8, 8);

  Child relay({std::string(DD_BINARY_DIR) + "/dskduel-relay", "--port", "0"}, {}, dir);
  const std::string port = Awaited([&] { return relay.Out(); }, "port ([0-9]+)");
  ASSERT_NE(port, "") << relay.Err();
  const std::string url = "ws://127.0.0.1:" + port;
  Child host(WithFiles({DskDuelPath(), "--headless", "--relay", url, "--host", "--seed", "10", "--keys",
                        "t1\\r" + ibm + "xxyd1\\rxx"},
                       dir + "/host"),
             {}, dir);
  const std::string room = Awaited([&] { return host.Err(); }, "waiting for the other player in room ([A-Z0-9]+)");
  ASSERT_NE(room, "") << host.Err();
  Child joiner(WithFiles({DskDuelPath(), "--headless", "--relay", url, "--join", room, "--keys", mac + "xxyab"},
                         dir + "/joiner"),
               {}, dir);
  EXPECT_EQ(host.Wait(20000), 0) << host.Err();
  EXPECT_EQ(joiner.Wait(20000), 0) << joiner.Err();
  const std::string seed = Awaited([&] { return host.Err(); }, "another match in room [A-Z0-9]+, seed ([0-9]+)");
  ASSERT_NE(seed, "") << host.Err();
  EXPECT_NE(joiner.Err().find("seed " + seed), std::string::npos) << joiner.Err();

  const struct {
    std::string stem;
    std::string seed;
    std::string keys;
  } matches[] = {{"", "10", merged + "xx"}, {"-2", seed, "d1\\rxx"}};
  for (const auto& match : matches) {
    SCOPED_TRACE("match" + match.stem);
    const RunOutcome one = RunToEnd(
        WithFiles({DskDuelPath(), "--headless", "--seed", match.seed, "--keys", match.keys}, dir + "/one"), {}, dir);
    ASSERT_EQ(one.exitCode, 0) << one.err;
    for (const char* ext : {".png", ".txt", ".log"}) {
      const std::string expected = Slurp(dir + "/one" + ext);
      ASSERT_FALSE(expected.empty()) << ext;
      EXPECT_EQ(Slurp(dir + "/host" + match.stem + ext), expected) << ext;
      EXPECT_EQ(Slurp(dir + "/joiner" + match.stem + ext), expected) << ext;
    }
  }
  EXPECT_EQ(Slurp(dir + "/host-3.png"), "") << "no third match";
}

TEST(NetProgram, NoHostToJoinEndsWith3AndOneLine) {
  const std::string dir = FreshDir("NetProgramNoHost");
  // A port that was free a moment ago: the host there has gone.
  Child host({DskDuelPath(), "--headless", "--host", "0", "--bind", "127.0.0.1"}, {}, dir);
  const std::string port = PortOf(host);
  ASSERT_NE(port, "");
  kill(host.Pid(), SIGKILL);
  host.Wait(5000);
  const RunOutcome joined =
      RunToEnd({DskDuelPath(), "--headless", "--join", "127.0.0.1:" + port}, {}, dir, 20000);
  EXPECT_EQ(joined.exitCode, 3);
  EXPECT_EQ(joined.err.rfind("dskduel: cannot connect to 127.0.0.1:" + port.substr(0, port.find('/')) + ": ", 0), 0u)
      << joined.err;
  EXPECT_EQ(joined.err.find('\n'), joined.err.size() - 1) << joined.err;
}

}  // namespace
