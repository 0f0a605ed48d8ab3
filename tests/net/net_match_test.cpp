// Networked matches in this process over 127.0.0.1: two sides show and sound
// exactly what one keyboard with the merged keys gives; every way a match ends
// early ends both sides with one clear line; and a hostile peer, before or
// during the match, is cut off within its limit.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "net/net_side.h"

namespace {

using Clock = std::chrono::steady_clock;

// Shots that end a two-point match for the seeds used below: the IBM's, the
// Mac's, and both in the order one keyboard would take them.
const std::vector<std::string> kIbmShots = {"45\\r60\\r", "50\\r55\\r", "55\\r50\\r", "40\\r70\\r",
                                            "60\\r45\\r", "35\\r80\\r", "50\\r65\\r", "45\\r75\\r",
                                            "55\\r60\\r", "40\\r62\\r", "52\\r58\\r"};
// The doubled backslash leaves a backslash and an r in the string, which the script reads as
// Enter, so each entry fills two fields.
const std::vector<std::string> kMacShots = {"30\\r70\\r", "40\\r65\\r", "35\\r75\\r", "45\\r60\\r",
                                            "50\\r55\\r", "42\\r68\\r", "38\\r72\\r", "48\\r58\\r",
                                            "33\\r77\\r", "44\\r66\\r", "36\\r71\\r"};

// One side's own script: its shots end to end, without the other side's in between.
std::string Joined(const std::vector<std::string>& shots) {
  std::string keys;
  for (const std::string& s : shots) keys += s;
  return keys;
}

// The two sides' shots in the order one keyboard takes them, IBM first.
std::string Merged(const std::vector<std::string>& ibm = kIbmShots,
                   const std::vector<std::string>& mac = kMacShots) {
  std::string keys;
  // The IBM's list sets the number of turns. Where the Mac's is shorter the IBM's shots go on
  // alone, and where it is longer the surplus is dropped: with "12345678" put in front, the Mac
  // has twelve shots against eleven, and its last is left out.
  for (std::size_t i = 0; i < ibm.size(); ++i) keys += ibm[i] + (i < mac.size() ? mac[i] : "");
  return keys;
}

// The list is taken by value, so the shared constant passed in stays as it is.
std::vector<std::string> Before(const std::string& first, std::vector<std::string> shots) {
  shots.insert(shots.begin(), first);
  return shots;
}

// The cells are joined in order with nothing between the rows, so a phrase is found only if its
// characters lie in consecutive cells.
std::string TextOf(const RunResult& run) {
  std::string text;
  for (const TextCell& cell : run.text.cells) text += static_cast<char>(cell.ch);
  return text;
}

// A case is played three times: merged on one keyboard, then host and joiner against each other.
// code is the exit code they must share; a negative one leaves it open, and the two sides are then
// held to whatever the one-keyboard run returned.
struct PairCase {
  std::string name;
  uint32_t seed;
  std::vector<std::string> words;
  std::string host;    // the host's script
  std::string joiner;  // the joiner's script
  std::string merged;  // the same keys on one keyboard
  int code;
};

// The one-keyboard run is the reference, and both sides must match its exit code and its screens.
// Keys typed by a side that has no turn, such as the joiner's "ab" against the computer, do not
// appear in the merged script and so must change nothing.
TEST(NetPair, BothSidesShowAndSoundWhatOneKeyboardGivesWithTheMergedKeys) {
  const std::string ibm = Joined(kIbmShots);
  const std::string mac = Joined(kMacShots);
  const std::vector<PairCase> cases = {
      {"two players", 5, {}, "t2\\r" + ibm + "xx", mac + "xx", "t2\\r" + Merged() + "xx", 0},
      {"two players after the instructions, trace", 16, {"trace"}, "i t2\\r" + ibm + "xx",
       mac + "xx", "i t2\\r" + Merged() + "xx", 0},
      {"two players, Backspace and four-key fields", 24, {}, "t2\\r4\\b" + ibm + "xx",
       "12345678" + mac + "xx",
       "t2\\r4\\b" + Merged(kIbmShots, Before("12345678", kMacShots)) + "xx", -1},
      {"against the computer: the joiner watches", 7, {}, "c1\\r" + ibm + "xx", "ab",
       "c1\\r" + ibm + "xx", 0},
      {"the demo with maccheat", 9, {"maccheat"}, "d2\\rxx", "ab", "d2\\rxx", 0},
      {"no points", 1, {}, "txyab", "cd", "txyab", 0},
      {"Esc at the title", 1, {}, "\\e", "", "\\e", 1},
      {"Esc in the Mac's field", 5, {}, "t2\\r45\\r60\\r", "3\\e", "t2\\r45\\r60\\r3\\e", 1},
      {"Ctrl-Break in the IBM's field", 5, {}, "t2\\r4\\B", "", "t2\\r4\\B", 255},
  };
  for (const PairCase& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult one = PlayHeadless(c.merged, c.words, c.seed);
    if (c.code >= 0) {
      // Checked before any connection is made, so a script that does not end as planned is not
      // mistaken for a network failure.
      ASSERT_EQ(one.exitCode, c.code) << "the one-keyboard run itself";
    }
    // Only the host is given the seed and the words. The joiner gets just a port and its keys, so
    // its screens can agree only if the rest reaches it over the connection.
    auto host = NetSide::Host(c.host, c.seed, c.words);
    auto joiner = NetSide::Join(host->Port(), c.joiner);
    const SideRun h = host->Wait();
    const SideRun j = joiner->Wait();
    EXPECT_EQ(h.code, one.exitCode) << h.err;
    EXPECT_EQ(j.code, one.exitCode) << j.err;
    EXPECT_TRUE(SameScreens(h.screen, one)) << "host";
    EXPECT_TRUE(SameScreens(j.screen, one)) << "joiner";
    EXPECT_EQ(h.err.find("out of step"), std::string::npos) << h.err;
  }
}

TEST(NetFaults, APlayerWhoLeavesMidMatchEndsTheOtherWithExit3AndOneLine) {
  auto host = NetSide::Host("t2\\r" + Joined(kIbmShots) + "xx", 5);
  // The joiner's keys run out in its first field: it ends with 255 as a script does.
  auto joiner = NetSide::Join(host->Port(), "4");
  const SideRun j = joiner->Wait();
  const SideRun h = host->Wait();
  EXPECT_EQ(j.code, 255);
  EXPECT_EQ(h.code, 3);
  EXPECT_NE(h.err.find("dskduel: the connection to the other player ended"), std::string::npos)
      << h.err;
  // Starting two characters from the end skips the closing newline, so the search finds the one
  // before the last line: in "a\nb\n" it is at 1, and the last line starts at 2. With a single
  // line rfind gives npos, and adding 1 wraps to 0, the start of the text.
  const std::string last = h.err.substr(h.err.rfind('\n', h.err.size() - 2) + 1);
  // A search backward from position 0 can match only there, so this asks whether the line begins
  // with the phrase.
  EXPECT_EQ(last.rfind("dskduel: the connection to the other player ended", 0), 0u) << h.err;
  // The line is on the screen too.
  EXPECT_FALSE(h.screen.graphicsOpen);
  EXPECT_NE(TextOf(h.screen).find("connection to the other player ended"), std::string::npos);
}

// Unlike a player whose connection just ends, which gives the other side exit code 3, an Esc ends
// both sides with 1, and the host says who pressed it.
TEST(NetFaults, EscWhileTheOtherSideHasTheTurnEndsBoth) {
  auto host = NetSide::Host("t2\\r" + Joined(kIbmShots) + "xx", 5);
  // A keyboard, not a script: its Esc comes while the host has the title menu.
  auto joiner = NetSide::Join(host->Port(), "", QuickLimits(), "\\e");
  const SideRun j = joiner->Wait();
  const SideRun h = host->Wait();
  EXPECT_EQ(j.code, 1) << j.err;
  EXPECT_EQ(h.code, 1) << h.err;
  EXPECT_NE(h.err.find("the other player pressed Esc"), std::string::npos) << h.err;
}

// The host side of a bare peer that greets soundly and then does what it likes.
void GreetAsJoiner(BarePeer& peer, uint16_t port) {
  // A failed ASSERT marks the test as failed but returns only from this helper; the calling test
  // goes on to its next line.
  ASSERT_TRUE(peer.Connect(port));
  ASSERT_TRUE(peer.SendMessage(BarePeer::JoinerHello()));
  Message answer;
  ASSERT_TRUE(peer.ReadUntil(MessageKind::Hello, answer, 3000));
  EXPECT_TRUE(answer.hello.fromHost);
}

// The host plays a demo and needs no keys, so the bare peer can take part without knowing the
// game. It claims a made-up hash for shot 1, and the host must notice when it compares this with
// its own screen.
TEST(NetFaults, ScreensThatDifferAfterAShotEndTheMatch) {
  auto host = NetSide::Host("d1\\rxx", 9);
  BarePeer peer;
  GreetAsJoiner(peer, host->Port());
  Message hash = MessageOf(MessageKind::ScreenHash);
  hash.shot = 1;
  hash.hash = 0xBAD;
  ASSERT_TRUE(peer.SendMessage(hash));
  const SideRun h = host->Wait();
  EXPECT_EQ(h.code, 3);
  EXPECT_NE(h.err.find("the two screens differ after shot 1"), std::string::npos) << h.err;
}

TEST(NetFaults, JoiningFailsWithExit3AndAReasonWhenNoSoundHostAnswers) {
  {
    // Listening and then closing yields a port number on which nobody answers any more, so the
    // connection itself fails.
    BarePeer nobody;
    const uint16_t port = nobody.Listen();
    nobody.Close();
    const SideRun j = NetSide::Join(port, "")->Wait();
    EXPECT_EQ(j.code, 3);
    EXPECT_NE(j.err.find("cannot connect to 127.0.0.1:" + std::to_string(port)), std::string::npos)
        << j.err;
  }
  {
    BarePeer older;
    const uint16_t port = older.Listen();
    // The port is already listening, so the joiner's connection can wait there until AcceptOne
    // takes it. Join has to return at once for that call to be reached.
    auto joiner = NetSide::Join(port, "");
    ASSERT_TRUE(older.AcceptOne(3000));
    Message greeting;
    ASSERT_TRUE(older.ReadUntil(MessageKind::Hello, greeting, 3000));
    EXPECT_FALSE(greeting.hello.fromHost);
    ASSERT_TRUE(older.SendMessage(BarePeer::HostHello(5, "0.9")));
    const SideRun j = joiner->Wait();
    EXPECT_EQ(j.code, 3);
    // DD_VERSION is a string literal that the compiler joins to its neighbours, so the expected
    // text follows the version being built.
    EXPECT_NE(j.err.find("program version " DD_VERSION " here, 0.9 on the other side"),
              std::string::npos)
        << j.err;
  }
  {
    // Accepts the connection but never greets, so only the joiner's own time limit can end the
    // wait.
    BarePeer silent;
    const uint16_t port = silent.Listen();
    auto joiner = NetSide::Join(port, "");
    ASSERT_TRUE(silent.AcceptOne(3000));
    const SideRun j = joiner->Wait();
    EXPECT_EQ(j.code, 3);
    EXPECT_NE(j.err.find("did not answer"), std::string::npos) << j.err;
  }
}

// act runs on a connected peer, before any greeting in the first test below and after a sound one
// in the second. The second test looks for refusal in the host's error output and not in a message
// to the peer.
struct HostileCase {
  std::string name;
  std::function<void(BarePeer&)> act;
  std::string refusal;  // part of the refusal the peer must get, or "" for none
};

// Only the protocol number differs from a sound greeting, so the refusal has to come from that
// alone.
Message HelloWithProtocol(uint16_t protocol) {
  Message m = BarePeer::JoinerHello();
  m.hello.protocol = protocol;
  return m;
}

TEST(HostilePeers, BeforeTheMatchEachIsTurnedAwayAndTheHostWaitsOnForASoundPlayer) {
  // The junk fails at its length already: 'G' and 'E' read as 0x4745, a frame of 18245 bytes. The
  // refusals are worded for the peer that reads them, so "here" is the peer's version and "the
  // other side" is the host's.
  const std::vector<HostileCase> cases = {
      {"junk", [](BarePeer& p) { p.Send("GET / HTTP/1.0\r\n\r\n"); }, ""},
      {"an oversized frame", [](BarePeer& p) { p.Send(std::string("\xFF\xFF", 2) + std::string(900, 'H')); }, ""},
      {"says nothing", [](BarePeer&) {}, ""},
      {"half-open", [](BarePeer& p) { p.ShutDownSending(); }, ""},
      {"keys before a greeting", [](BarePeer& p) { p.SendMessage(MessageOf(MessageKind::Key)); }, ""},
      {"greets as a host", [](BarePeer& p) { p.SendMessage(BarePeer::HostHello(1)); }, ""},
      {"another program version", [](BarePeer& p) { p.SendMessage(BarePeer::JoinerHello("0.9")); },
       "program version 0.9 here, " DD_VERSION " on the other side"},
      {"another protocol", [](BarePeer& p) { p.SendMessage(HelloWithProtocol(2)); },
       "protocol version 2 here, 1 on the other side"},
  };
  // One host serves all the cases in turn and then the real match, so anything a peer left behind
  // in it would show in the final screens.
  auto host = NetSide::Host("t2\\r" + Joined(kIbmShots) + "xx", 5);
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.name);
    BarePeer peer;
    ASSERT_TRUE(peer.Connect(host->Port()));
    c.act(peer);
    // The refusal must be read before the wait for the close below, since it comes over the same
    // connection.
    if (!c.refusal.empty()) {
      Message refusal;
      ASSERT_TRUE(peer.ReadUntil(MessageKind::Refuse, refusal, 3000));
      EXPECT_NE(refusal.text.find(c.refusal), std::string::npos) << refusal.text;
    }
    const Clock::time_point start = Clock::now();
    EXPECT_TRUE(peer.ClosedWithin(3000));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
  }
  // The match that follows is untouched by them all.
  auto joiner = NetSide::Join(host->Port(), Joined(kMacShots) + "xx");
  const SideRun h = host->Wait();
  const SideRun j = joiner->Wait();
  const RunResult one = PlayHeadless("t2\\r" + Merged() + "xx", {}, 5);
  EXPECT_EQ(h.code, 0) << h.err;
  EXPECT_TRUE(SameScreens(h.screen, one));
  EXPECT_TRUE(SameScreens(j.screen, one));
  std::size_t notes = 0;
  // A line counts once whichever of the two wordings it has, so the eight cases must leave exactly
  // eight such lines.
  std::istringstream lines(h.err);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("turned away 127.0.0.1:") != std::string::npos ||
        line.find("refused 127.0.0.1:") != std::string::npos) {
      ++notes;
    }
  }
  EXPECT_EQ(notes, cases.size()) << h.err;
}

// Each case ends the match it disturbs, so each gets a host of its own, and the peer greets
// properly first to get past the checks made before a match.
TEST(HostilePeers, DuringTheMatchEachEndsItWithExit3WithinItsLimit) {
  const std::vector<HostileCase> cases = {
      {"junk", [](BarePeer& p) { p.Send(std::string("\x00\x03zzz", 5)); }, "unknown kind"},
      {"an oversized frame", [](BarePeer& p) { p.Send(std::string("\x10\x00", 2) + std::string(4096, 'K')); },
       "frame of 4096 bytes"},
      {"a flood of keys the game does not read",
       [](BarePeer& p) {
         std::string flood;
         // Each of these messages is sound by itself; it is their number, sent in one go, that the
         // host must refuse instead of storing them without end.
         for (int i = 0; i < 2000; ++i) flood += EncodeMessage(MessageOf(MessageKind::Key));
         p.Send(flood);
       },
       "faster than the game reads"},
      {"a second greeting", [](BarePeer& p) { p.SendMessage(BarePeer::JoinerHello()); }, "greeted again"},
      {"half-open", [](BarePeer& p) { p.ShutDownSending(); }, "closed the connection"},
      {"silent", [](BarePeer&) {}, "nothing heard from the other side"},
  };
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The demo reads no keys, so whatever comes is more than the game takes.
    auto host = NetSide::Host("d2\\rxx", 9);
    BarePeer peer;
    GreetAsJoiner(peer, host->Port());
    const Clock::time_point start = Clock::now();
    c.act(peer);
    // The wait is longer than the three seconds allowed below, so a host that is a little late can
    // still report its code and its reason before the time check fails.
    const SideRun h = host->Wait(5000);
    EXPECT_EQ(h.code, 3) << h.err;
    EXPECT_NE(h.err.find(c.refusal), std::string::npos) << h.err;
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
  }
}

}  // namespace
