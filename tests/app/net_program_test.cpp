// The real program on both sides of a networked match, as two players start it:
// the host names its port on stderr, and the files each side leaves behind are
// byte for byte those of one headless run with the merged keys.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/x_session.h"

namespace {

// "PORT/CODE", as the host names them on stderr.
std::string PortOf(const Child& host) {
  const std::regex waiting(
      "waiting for the other player on port ([0-9]+) with join code ([A-Z0-9]+)");
  std::smatch found;
  std::string err;
  // The host writes its line at its own pace, so this polls up to 200 times with 25 ms between,
  // about five seconds. The match keeps iterators into the searched text, which is why err is a
  // named string and not the temporary from Err().
  for (int i = 0; i < 200; ++i) {
    err = host.Err();
    if (std::regex_search(err, found, waiting)) return found[1].str() + "/" + found[2].str();
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  // Empty means the line did not come in time; the callers assert on that before they build an
  // address from it.
  return "";
}

// The three endings here are the ones the tests loop over when they compare, so a new output has
// to be added in both places to be checked.
std::vector<std::string> WithFiles(std::vector<std::string> args, const std::string& stem) {
  args.insert(args.end(), {"--screenshot", stem + ".png", "--text-dump", stem + ".txt",
                           "--sound-log", stem + ".log"});
  return args;
}

TEST(NetProgram, AHeadlessPairLeavesTheFilesOfOneKeyboard) {
  const std::string dir = FreshDir("NetProgramPair");
  // The keys come in turns of two numbers: merged is "t1\r", then 45 60 from ibm, 30 70 from mac,
  // 50 55 from ibm, and so on to the closing "xx". Changing a number in one script means changing
  // it in merged too, or the files differ.
  const std::string ibm = "45\\r60\\r50\\r55\\r55\\r50\\rxx";
  const std::string mac = "30\\r70\\r40\\r65\\r35\\r75\\rxx";
  const std::string merged = "t1\\r45\\r60\\r30\\r70\\r50\\r55\\r40\\r65\\r55\\r50\\r35\\r75\\rxx";

  const RunOutcome one = RunToEnd(
      WithFiles({DskDuelPath(), "--headless", "--seed", "5", "--keys", merged}, dir + "/one"), {},
      dir);
  ASSERT_EQ(one.exitCode, 0) << one.err;

  // Port 0 lets the system pick a free one, so runs side by side do not collide; the real number
  // is then read from stderr. The seed and the opening "t1\r" are given to the host alone, and the
  // joiner has to get them over the connection.
  Child host(WithFiles({DskDuelPath(), "--headless", "--host", "0", "--bind", "127.0.0.1", "--seed",
                        "5", "--keys", "t1\\r" + ibm},
                       dir + "/host"),
             {}, dir);
  const std::string port = PortOf(host);
  ASSERT_NE(port, "") << host.Err();
  Child joiner(
      WithFiles({DskDuelPath(), "--headless", "--join", "127.0.0.1:" + port, "--keys", mac},
                dir + "/joiner"),
      {}, dir);
  EXPECT_EQ(host.Wait(20000), 0) << host.Err();
  EXPECT_EQ(joiner.Wait(20000), 0) << joiner.Err();
  EXPECT_NE(
      joiner.Err().find("playing the Mac against 127.0.0.1:" + port.substr(0, port.find('/'))),
      std::string::npos)
      << joiner.Err();
  // Slurp gives an empty string for a file that is not there, so the expected text is first
  // required to hold something; otherwise two missing files would pass as equal.
  for (const char* ext : {".png", ".txt", ".log"}) {
    const std::string expected = Slurp(dir + "/one" + ext);
    ASSERT_FALSE(expected.empty()) << ext;
    EXPECT_EQ(Slurp(dir + "/host" + ext), expected) << ext;
    EXPECT_EQ(Slurp(dir + "/joiner" + ext), expected) << ext;
  }
}

// "ws://127.0.0.1:PORT" of a relay that has named its port on stdout.
std::string RelayUrl(const Child& relay) {
  const std::regex listening("port ([0-9]+)");
  std::smatch found;
  for (int i = 0; i < 200; ++i) {
    const std::string out = relay.Out();
    if (std::regex_search(out, found, listening)) return "ws://127.0.0.1:" + found[1].str();
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return "";
}

// A watcher that comes once the match is over is sent all of it by the room,
// and leaves the files of one keyboard too; an unknown room is one line.
TEST(NetProgram, AHeadlessWatcherThroughARelayLeavesTheFilesOfOneKeyboard) {
  const std::string dir = FreshDir("NetProgramWatch");
  const std::string merged =
      "t1\\r45\\r60\\r30\\r70\\r50\\r55\\r40\\r65\\r55\\r50\\r35\\r75\\r40\\r70\\r45\\r60\\r60\\r45"
      "\\r50\\r55\\rxx";
  const RunOutcome one = RunToEnd(
      WithFiles({DskDuelPath(), "--headless", "--seed", "10", "--keys", merged}, dir + "/one"), {},
      dir);
  ASSERT_EQ(one.exitCode, 0) << one.err;

  // The relay has to be listening before the host starts, since its port, again picked by the
  // system, is part of the URL that the host, the joiner and the watcher are given.
  Child relay({std::string(DD_BINARY_DIR) + "/dskduel-relay", "--port", "0"}, {}, dir);
  const std::string url = RelayUrl(relay);
  ASSERT_NE(url, "") << relay.Err();
  Child host({DskDuelPath(), "--headless", "--relay", url, "--host", "--seed", "10", "--keys",
              "t1\\r45\\r60\\r50\\r55\\r55\\r50\\r40\\r70\\r60\\r45\\rxx"},
             {}, dir);
  // The outer group is the whole command offered to watchers, the inner one the room's code, which
  // also serves the joiner.
  const std::regex watchWith("others watch with: (dskduel --relay [^ ]+ --watch ([A-Z0-9]{6}))");
  std::smatch found;
  std::string err;
  for (int i = 0; i < 200 && !std::regex_search(err, found, watchWith); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    err = host.Err();
  }
  // Searched once more because the last round of the loop fetches text it does not look at. This
  // also leaves found pointing into the final err, which must stay unchanged while the groups are
  // read.
  ASSERT_TRUE(std::regex_search(err, found, watchWith)) << err;
  EXPECT_EQ(found[1].str(), "dskduel --relay " + url + " --watch " + found[2].str());
  const std::string code = found[2].str();
  Child joiner({DskDuelPath(), "--headless", "--relay", url, "--join", code, "--keys",
                "30\\r70\\r40\\r65\\r35\\r75\\r45\\r60\\r50\\r55\\rxx"},
               {}, dir);
  // Both players are waited for before the watcher starts, so what the watcher shows can come only
  // from what the relay kept of the match. Its own keys are just "xx", with no numbers in them.
  EXPECT_EQ(host.Wait(20000), 0) << host.Err();
  EXPECT_EQ(joiner.Wait(20000), 0) << joiner.Err();

  const RunOutcome watched = RunToEnd(
      WithFiles({DskDuelPath(), "--headless", "--relay", url, "--watch", code, "--keys", "xx"},
                dir + "/watcher"),
      {}, dir);
  EXPECT_EQ(watched.exitCode, 0) << watched.err;
  EXPECT_EQ(watched.err, "dskduel: watching room " + code +
                             " on the relay 127.0.0.1:" + url.substr(url.rfind(':') + 1) + "\n");
  for (const char* ext : {".png", ".txt", ".log"}) {
    const std::string expected = Slurp(dir + "/one" + ext);
    ASSERT_FALSE(expected.empty()) << ext;
    EXPECT_EQ(Slurp(dir + "/watcher" + ext), expected) << ext;
  }

  // The code is well formed, so it gets past the option parser, which would end with 2; the 3
  // shows that the refusal came after asking the relay.
  const RunOutcome nobody =
      RunToEnd({DskDuelPath(), "--headless", "--relay", url, "--watch", "ZZZZZZ"}, {}, dir);
  EXPECT_EQ(nobody.exitCode, 3);
  EXPECT_EQ(nobody.err, "dskduel: no such room\n");
  kill(relay.Pid(), SIGTERM);
  EXPECT_EQ(relay.Wait(5000), 0) << relay.Err();
}

// The first match of the text matching pattern in what text() gives, waiting for it.
std::string Awaited(const std::function<std::string()>& text, const std::string& pattern) {
  // The pattern needs a group of its own, for group 1 is what is returned; empty stands for a text
  // that did not come within the 200 tries.
  const std::regex wanted(pattern);
  std::smatch found;
  for (int i = 0; i < 200; ++i) {
    const std::string now = text();
    if (std::regex_search(now, found, wanted)) return found[1].str();
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return "";
}

// Two matches on one connection, through a relay's room and over the direct
// link: each side leaves the first match's files under the names given and
// the second's beside them ("-2"), each those of one keyboard.
TEST(NetProgram, TwoMatchesOnOneConnectionLeaveTheFilesOfEach) {
  const std::string ibm = "45\\r60\\r50\\r55\\r40\\r70\\r45\\r35\\r35\\r80\\r";
  const std::string mac = "30\\r70\\r40\\r65\\r35\\r75\\r45\\r60\\r50\\r55\\r";
  std::string merged = "t1\\r";
  // An entry such as "45\r" is four characters in the script (the backslash and the r are two), so
  // a turn of two entries is eight. Round 0 adds "45\r60\r" and "30\r70\r". Every number must keep
  // two digits and both scripts five turns, or the slices fall out of step.
  for (std::size_t i = 0; i < 5; ++i) merged += ibm.substr(i * 8, 8) + mac.substr(i * 8, 8);

  for (const bool throughRelay : {true, false}) {
    SCOPED_TRACE(throughRelay ? "through a relay" : "over the direct link");
    const std::string dir =
        FreshDir(throughRelay ? "NetProgramRematchRelay" : "NetProgramRematchDirect");
    // Declared outside the branch and ahead of host and joiner, so the relay's Child lasts through
    // the match and is destroyed after theirs.
    std::unique_ptr<Child> relay;
    std::vector<std::string> hostArgs = {DskDuelPath(), "--headless", "--host"};
    std::vector<std::string> joinArgs = {DskDuelPath(), "--headless"};
    if (throughRelay) {
      relay = std::make_unique<Child>(
          std::vector<std::string>{std::string(DD_BINARY_DIR) + "/dskduel-relay", "--port", "0"},
          EnvChanges{}, dir);
      const std::string port = Awaited([&] { return relay->Out(); }, "port ([0-9]+)");
      ASSERT_NE(port, "") << relay->Err();
      hostArgs.insert(hostArgs.end(), {"--relay", "ws://127.0.0.1:" + port});
      joinArgs.insert(joinArgs.end(), {"--relay", "ws://127.0.0.1:" + port});
    } else {
      // The "0" must follow directly on "--host", the last argument so far, to be read as its
      // port.
      hostArgs.insert(hostArgs.end(), {"0", "--bind", "127.0.0.1"});
    }
    hostArgs.insert(hostArgs.end(), {"--seed", "10", "--keys", "t1\\r" + ibm + "xxyd1\\rxx"});
    Child host(WithFiles(hostArgs, dir + "/host"), {}, dir);
    if (throughRelay) {
      const std::string room =
          Awaited([&] { return host.Err(); }, "waiting for the other player in room ([A-Z0-9]+)");
      ASSERT_NE(room, "") << host.Err();
      joinArgs.insert(joinArgs.end(), {"--join", room});
    } else {
      const std::string port = PortOf(host);
      ASSERT_NE(port, "") << host.Err();
      joinArgs.insert(joinArgs.end(), {"--join", "127.0.0.1:" + port});
    }
    joinArgs.insert(joinArgs.end(), {"--keys", mac + "xxyab"});
    Child joiner(WithFiles(joinArgs, dir + "/joiner"), {}, dir);
    EXPECT_EQ(host.Wait(20000), 0) << host.Err();
    EXPECT_EQ(joiner.Wait(20000), 0) << joiner.Err();
    // The second match has a seed that is not known beforehand. It is taken from the host's
    // message, must be named by the joiner as well, and then feeds the reference run for the "-2"
    // files.
    const std::string seed = Awaited([&] { return host.Err(); }, "another match .*, seed ([0-9]+)");
    ASSERT_NE(seed, "") << host.Err();
    EXPECT_NE(joiner.Err().find("seed " + seed), std::string::npos) << joiner.Err();

    const struct {
      std::string stem;
      std::string seed;
      std::string keys;
    } matches[] = {{"", "10", merged + "xx"}, {"-2", seed, "d1\\rxx"}};
    for (const auto& match : matches) {
      SCOPED_TRACE("match" + match.stem);
      // Both reference runs write to the same "one" names, so a match is compared in full before
      // the next run replaces them.
      const RunOutcome one = RunToEnd(
          WithFiles({DskDuelPath(), "--headless", "--seed", match.seed, "--keys", match.keys},
                    dir + "/one"),
          {}, dir);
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
}

TEST(NetProgram, NoHostToJoinEndsWith3AndOneLine) {
  const std::string dir = FreshDir("NetProgramNoHost");
  // A port that was free a moment ago: the host there has gone.
  Child host({DskDuelPath(), "--headless", "--host", "0", "--bind", "127.0.0.1"}, {}, dir);
  const std::string port = PortOf(host);
  ASSERT_NE(port, "");
  // Killed and then waited for, so the process is gone and its port closed before anyone tries to
  // join. The address with its code is still well formed, which leaves the connection as the thing
  // that fails.
  kill(host.Pid(), SIGKILL);
  host.Wait(5000);
  const RunOutcome joined =
      RunToEnd({DskDuelPath(), "--headless", "--join", "127.0.0.1:" + port}, {}, dir, 20000);
  EXPECT_EQ(joined.exitCode, 3);
  EXPECT_EQ(joined.err.rfind(
                "dskduel: cannot connect to 127.0.0.1:" + port.substr(0, port.find('/')) + ": ", 0),
            0u)
      << joined.err;
  // The first newline is also the last character, hence a single line. Empty text would satisfy
  // this too, as both sides become npos, but the prefix check before it rules that out.
  EXPECT_EQ(joined.err.find('\n'), joined.err.size() - 1) << joined.err;
}

}  // namespace
