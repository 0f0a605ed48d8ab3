// Networked matches in this process over 127.0.0.1: two sides show and sound
// exactly what one keyboard with the merged keys gives; every way a match ends
// early ends both sides with one clear line; and a hostile peer, before or
// during the match, is cut off within its limit.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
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

struct PairCase {
  std::string name;
  uint32_t seed;
  std::vector<std::string> words;
  std::string host;    // the host's script
  std::string joiner;  // the joiner's script
  std::string merged;  // the same keys on one keyboard
  int code;
  // When the game ends on one side's Esc or Ctrl-Break at its own prompt, the
  // other side ends on a line saying so instead of the game's last screen.
  std::string otherLine = "";
  bool hostPressed = false;
};

TEST(NetPair, BothSidesShowAndSoundWhatOneKeyboardGivesWithTheMergedKeys) {
  const std::string ibm = Joined(kIbmShots);
  const std::string mac = Joined(kMacShots);
  const std::vector<PairCase> cases = {
      {"two players", 5, {}, "t2\\r" + ibm + "xx", mac + "xx", "t2\\r" + Merged() + "xx", 0},
      {"two players after the instructions, trace",
       16,
       {"trace"},
       "i t2\\r" + ibm + "xx",
       mac + "xx",
       "i t2\\r" + Merged() + "xx",
       0},
      {"two players, Backspace and four-key fields",
       24,
       {},
       "t2\\r4\\b" + ibm + "xx",
       "12345678" + mac + "xx",
       "t2\\r4\\b" + Merged(kIbmShots, Before("12345678", kMacShots)) + "xx",
       -1},
      {"against the computer: the joiner watches",
       7,
       {},
       "c1\\r" + ibm + "xx",
       "ab",
       "c1\\r" + ibm + "xx",
       0},
      {"the demo with maccheat", 9, {"maccheat"}, "d2\\rxx", "ab", "d2\\rxx", 0},
      {"no points", 1, {}, "txyab", "cd", "txyab", 0},
      {"Esc at the title", 1, {}, "\\e", "", "\\e", 1, "the other player pressed Esc", true},
      {"Esc in the Mac's field",
       5,
       {},
       "t2\\r45\\r60\\r",
       "3\\e",
       "t2\\r45\\r60\\r3\\e",
       1,
       "the other player pressed Esc",
       false},
      {"Ctrl-Break in the IBM's field",
       5,
       {},
       "t2\\r4\\B",
       "",
       "t2\\r4\\B",
       255,
       "the other player pressed Ctrl-Break",
       true},
  };
  for (const PairCase& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult one = PlayHeadless(c.merged, c.words, c.seed);
    if (c.code >= 0) {
      ASSERT_EQ(one.exitCode, c.code) << "the one-keyboard run itself";
    }
    auto host = NetSide::Host(c.host, c.seed, c.words);
    auto joiner = NetSide::Join(*host, c.joiner);
    const SideRun h = host->Wait();
    const SideRun j = joiner->Wait();
    EXPECT_EQ(h.code, one.exitCode) << h.err;
    EXPECT_EQ(j.code, one.exitCode) << j.err;
    const SideRun& pressed = c.hostPressed ? h : j;
    const SideRun& other = c.hostPressed ? j : h;
    if (c.otherLine.empty()) {
      EXPECT_TRUE(SameScreens(h.screen, one)) << "host";
      EXPECT_TRUE(SameScreens(j.screen, one)) << "joiner";
    } else {
      EXPECT_TRUE(SameScreens(pressed.screen, one));
      EXPECT_EQ(pressed.err.find("the other player pressed"), std::string::npos) << pressed.err;
      EXPECT_NE(other.err.find("dskduel: " + c.otherLine + "\n"), std::string::npos) << other.err;
      EXPECT_NE(TextOf(other.screen).find(c.otherLine), std::string::npos);
    }
    EXPECT_EQ(h.err.find("out of step"), std::string::npos) << h.err;
  }
}

TEST(NetFaults, APlayerWhoLeavesMidMatchEndsTheOtherWithExit3AndOneLine) {
  auto host = NetSide::Host("t2\\r" + Joined(kIbmShots) + "xx", 5);
  // The joiner's keys run out in its first field: it ends with 255 as a script does.
  auto joiner = NetSide::Join(*host, "4");
  const SideRun j = joiner->Wait();
  const SideRun h = host->Wait();
  EXPECT_EQ(j.code, 255);
  EXPECT_EQ(h.code, 3);
  EXPECT_NE(h.err.find("dskduel: the connection to the other player ended"), std::string::npos)
      << h.err;
  const std::string last = h.err.substr(h.err.rfind('\n', h.err.size() - 2) + 1);
  EXPECT_EQ(last.rfind("dskduel: the connection to the other player ended", 0), 0u) << h.err;
  // The line is on the screen too.
  EXPECT_FALSE(h.screen.graphicsOpen);
  EXPECT_NE(TextOf(h.screen).find("connection to the other player ended"), std::string::npos);
}

TEST(NetFaults, EscWhileTheOtherSideHasTheTurnEndsBoth) {
  auto host = NetSide::Host("t2\\r" + Joined(kIbmShots) + "xx", 5);
  // A keyboard, not a script: its Esc comes while the host has the title menu.
  auto joiner = NetSide::Join(*host, "", QuickLimits(), "\\e");
  const SideRun j = joiner->Wait();
  const SideRun h = host->Wait();
  EXPECT_EQ(j.code, 1) << j.err;
  EXPECT_EQ(h.code, 1) << h.err;
  EXPECT_NE(h.err.find("the other player pressed Esc"), std::string::npos) << h.err;
}

// A bare peer that joins soundly, with the host's code, begins the match and
// then does what it likes.
void GreetAsJoiner(BarePeer& peer, const NetSide& host) {
  ASSERT_TRUE(peer.Connect(host.Port()));
  ASSERT_TRUE(peer.SendMessage(BarePeer::JoinerHello(DD_VERSION, host.Code())));
  Message answer;
  ASSERT_TRUE(peer.ReadUntil(MessageKind::Hello, answer, 3000));
  EXPECT_TRUE(answer.hello.fromHost);
  ASSERT_TRUE(peer.SendMessage(MessageOf(MessageKind::Begin)));
}

TEST(NetFaults, ScreensThatDifferAfterAShotEndTheMatch) {
  auto host = NetSide::Host("d1\\rxx", 9);
  BarePeer peer;
  GreetAsJoiner(peer, *host);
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
    BarePeer nobody;
    const uint16_t port = nobody.Listen();
    nobody.Close();
    const SideRun j = NetSide::JoinAt(port, "", "")->Wait();
    EXPECT_EQ(j.code, 3);
    EXPECT_NE(j.err.find("cannot connect to 127.0.0.1:" + std::to_string(port)), std::string::npos)
        << j.err;
  }
  // Hosts that answer with something other than a match: each reason names what
  // went wrong, both versions where they differ.
  struct HostAnswer {
    std::string name;
    Message answer;
    std::string error;
  };
  Message otherProtocol = BarePeer::HostHello(5, "9.9");
  otherProtocol.hello.protocol = kProtocolVersion + 1;
  Message wrongCode = MessageOf(MessageKind::Refuse);
  wrongCode.text = "wrong join code";
  const std::vector<HostAnswer> answers = {
      {"another program", BarePeer::HostHello(5, "0.9"),
       "program version " DD_VERSION " here, 0.9 on the other side"},
      {"another protocol", otherProtocol,
       "protocol version " + std::to_string(kProtocolVersion) + " here, " +
           std::to_string(kProtocolVersion + 1) +
           " on the other side (program " DD_VERSION " here, 9.9 there)"},
      {"a refusal", wrongCode, "the host refused the match: wrong join code"},
  };
  for (const HostAnswer& a : answers) {
    SCOPED_TRACE(a.name);
    BarePeer host;
    const uint16_t port = host.Listen();
    auto joiner = NetSide::JoinAt(port, "ABCDEF", "");
    ASSERT_TRUE(host.AcceptOne(3000));
    Message greeting;
    ASSERT_TRUE(host.ReadUntil(MessageKind::Hello, greeting, 3000));
    EXPECT_FALSE(greeting.hello.fromHost);
    EXPECT_EQ(greeting.hello.code, "ABCDEF");
    ASSERT_TRUE(host.SendMessage(a.answer));
    const SideRun j = joiner->Wait();
    EXPECT_EQ(j.code, 3);
    EXPECT_NE(j.err.find(a.error), std::string::npos) << j.err;
  }
  {
    BarePeer silent;
    const uint16_t port = silent.Listen();
    auto joiner = NetSide::JoinAt(port, "", "");
    ASSERT_TRUE(silent.AcceptOne(3000));
    const SideRun j = joiner->Wait();
    EXPECT_EQ(j.code, 3);
    EXPECT_NE(j.err.find("did not answer"), std::string::npos) << j.err;
  }
}

TEST(NetPair, OverIPv6BothSidesNameTheOtherInBrackets) {
  const std::string ibm = Joined(kIbmShots);
  auto host = NetSide::Host("t2\\r" + ibm + "xx", 5, {}, QuickLimits(), "::1");
  if (!host->Listening()) GTEST_SKIP() << "no IPv6 loopback here";
  auto joiner = NetSide::JoinAt(host->Port(), host->Code(), Joined(kMacShots) + "xx", QuickLimits(),
                                "", "::1");
  const SideRun h = host->Wait();
  const SideRun j = joiner->Wait();
  EXPECT_EQ(h.code, 0) << h.err;
  EXPECT_EQ(j.code, 0) << j.err;
  EXPECT_NE(h.err.find("playing the IBM against [::1]:"), std::string::npos) << h.err;
  EXPECT_NE(j.err.find("playing the Mac against [::1]:" + std::to_string(host->Port())),
            std::string::npos)
      << j.err;
  // A host that has gone is named the same way.
  const SideRun gone =
      NetSide::JoinAt(host->Port(), host->Code(), "", QuickLimits(), "", "::1")->Wait();
  EXPECT_EQ(gone.code, 3);
  EXPECT_NE(gone.err.find("cannot connect to [::1]:" + std::to_string(host->Port())),
            std::string::npos)
      << gone.err;
}

struct HostileCase {
  std::string name;
  std::function<void(BarePeer&, const std::string& code)> act;
  std::string refusal;               // part of the refusal the peer must get, or "" for none
  std::string hostKeys = "d2\\rxx";  // during the match: the host's script
};

// Only the protocol number differs from a sound greeting, so the refusal has to come from that
// alone.
Message HelloWithProtocol(uint16_t protocol) {
  Message m = BarePeer::JoinerHello();
  m.hello.protocol = protocol;
  return m;
}

std::size_t CountNotes(const std::string& err) {
  std::size_t notes = 0;
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("turned away 127.0.0.1:") != std::string::npos ||
        line.find("refused 127.0.0.1:") != std::string::npos) {
      ++notes;
    }
  }
  return notes;
}

TEST(HostilePeers, BeforeTheMatchEachIsTurnedAwayAndTheHostWaitsOnForASoundPlayer) {
  const std::string other = std::to_string(kProtocolVersion + 1);
  const std::string ours = std::to_string(kProtocolVersion);
  const std::vector<HostileCase> cases = {
      {"junk", [](BarePeer& p, const std::string&) { p.Send("GET / HTTP/1.0\r\n\r\n"); }, ""},
      {"an oversized frame",
       [](BarePeer& p, const std::string&) {
         p.Send(std::string("\xFF\xFF", 2) + std::string(900, 'H'));
       },
       ""},
      {"says nothing", [](BarePeer&, const std::string&) {}, ""},
      {"half-open", [](BarePeer& p, const std::string&) { p.ShutDownSending(); }, ""},
      {"keys before a greeting",
       [](BarePeer& p, const std::string&) { p.SendMessage(MessageOf(MessageKind::Key)); }, ""},
      {"greets as a host",
       [](BarePeer& p, const std::string&) { p.SendMessage(BarePeer::HostHello(1)); }, ""},
      {"another program version",
       [](BarePeer& p, const std::string& code) {
         p.SendMessage(BarePeer::JoinerHello("0.9", code));
       },
       "program version 0.9 here, " DD_VERSION " on the other side"},
      {"another protocol",
       [other](BarePeer& p, const std::string&) {
         p.SendMessage(HelloWithProtocol(static_cast<uint16_t>(std::stoi(other))));
       },
       "protocol version " + other + " here, " + ours + " on the other side"},
      {"no join code",
       [](BarePeer& p, const std::string&) { p.SendMessage(BarePeer::JoinerHello()); },
       "this game needs its join code"},
      {"a wrong join code",
       [](BarePeer& p, const std::string&) {
         p.SendMessage(BarePeer::JoinerHello(DD_VERSION, "ZZZZZZ"));
       },
       "wrong join code"},
      // A sound greeting and gone: the host answers, notes it and waits on.
      {"greets and leaves before the match begins",
       [](BarePeer& p, const std::string& code) {
         p.SendMessage(BarePeer::JoinerHello(DD_VERSION, code));
         Message answer;
         p.ReadUntil(MessageKind::Hello, answer, 3000);
         p.Close();
       },
       ""},
  };
  auto host = NetSide::Host("t2\\r" + Joined(kIbmShots) + "xx", 5);
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.name);
    BarePeer peer;
    ASSERT_TRUE(peer.Connect(host->Port()));
    c.act(peer, host->Code());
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
  auto joiner = NetSide::Join(*host, Joined(kMacShots) + "xx");
  const SideRun h = host->Wait();
  const SideRun j = joiner->Wait();
  const RunResult one = PlayHeadless("t2\\r" + Merged() + "xx", {}, 5);
  EXPECT_EQ(h.code, 0) << h.err;
  EXPECT_TRUE(SameScreens(h.screen, one));
  EXPECT_TRUE(SameScreens(j.screen, one));
  EXPECT_EQ(CountNotes(h.err), cases.size()) << h.err;
}

// Greetings are read side by side: silent connections, ones that trickle, and
// ones that greet soundly and close at once, however many, hold a real joiner
// up by no more than a moment, although each is given seconds to greet.
TEST(HostilePeers, NoNumberOfSilentSlowOrDeadConnectionsKeepsAJoinerOut) {
  NetLimits limits = QuickLimits();
  limits.link.greetingMs = 5000;
  limits.handshake.greetingMs = 5000;
  auto host = NetSide::Host("t2\\r" + Joined(kIbmShots) + "xx", 5, {}, limits);
  std::vector<std::unique_ptr<BarePeer>> crowd;
  for (int i = 0; i < 40; ++i) {
    auto peer = std::make_unique<BarePeer>();
    ASSERT_TRUE(peer->Connect(host->Port()));
    if (i % 4 == 1) peer->Send(std::string("\x00\x40H", 3));  // a frame begun, never finished
    if (i % 4 == 2) {
      peer->SendMessage(BarePeer::JoinerHello(DD_VERSION, host->Code()));
      peer->Close();
    }
    crowd.push_back(std::move(peer));
  }
  const Clock::time_point start = Clock::now();
  auto joiner = NetSide::Join(*host, Joined(kMacShots) + "xx", limits);
  const SideRun j = joiner->Wait(4000);
  const SideRun h = host->Wait(4000);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(4));
  EXPECT_EQ(h.code, 0) << h.err;
  EXPECT_EQ(j.code, 0) << j.err;
  EXPECT_TRUE(SameScreens(h.screen, PlayHeadless("t2\\r" + Merged() + "xx", {}, 5)));
}

TEST(HostilePeers, WrongCodesFromOneAddressAreAnsweredEverLater) {
  NetLimits limits = QuickLimits();
  limits.link.door.firstWrongCodeDelayMs = 200;
  auto host = NetSide::Host("t2\\r" + Joined(kIbmShots) + "xx", 5, {}, limits);
  std::vector<Clock::time_point> answered;
  for (int i = 0; i < 4; ++i) {
    BarePeer guesser;
    ASSERT_TRUE(guesser.Connect(host->Port()));
    const Clock::time_point asked = Clock::now();
    ASSERT_TRUE(
        guesser.SendMessage(BarePeer::JoinerHello(DD_VERSION, "ZZZZZ" + std::to_string(i + 2))));
    Message refusal;
    ASSERT_TRUE(guesser.ReadUntil(MessageKind::Refuse, refusal, 5000));
    EXPECT_EQ(refusal.text, "wrong join code");
    answered.push_back(Clock::now());
    if (i == 0) {
      EXPECT_LT(answered[0] - asked, std::chrono::milliseconds(150));
    }
  }
  // The first at once, each later one 200, 400 and 800 ms after the one before
  // (less what the peer took to read the one before): a guesser gets a handful
  // of tries a minute.
  EXPECT_GE(answered[1] - answered[0], std::chrono::milliseconds(150));
  EXPECT_GE(answered[2] - answered[1], std::chrono::milliseconds(350));
  EXPECT_GE(answered[3] - answered[2], std::chrono::milliseconds(750));
  // The right code still gets in, once its address's wait is over, and the
  // host waited on meanwhile.
  limits.handshake.greetingMs = 5000;
  limits.link.silenceMs = 5000;
  auto joiner = NetSide::Join(*host, Joined(kMacShots) + "xx", limits);
  const SideRun j = joiner->Wait();
  const SideRun h = host->Wait();
  EXPECT_EQ(h.code, 0) << h.err;
  EXPECT_EQ(j.code, 0) << j.err;
}

TEST(HostilePeers, ASecondJoinerDuringTheMatchIsRefusedAtOnce) {
  auto host = NetSide::Host("t2\\r45\\r60\\r", 5);
  BarePeer first;
  GreetAsJoiner(first, *host);
  BarePeer second;
  ASSERT_TRUE(second.Connect(host->Port()));
  const Clock::time_point start = Clock::now();
  ASSERT_TRUE(second.SendMessage(BarePeer::JoinerHello(DD_VERSION, host->Code())));
  Message refusal;
  ASSERT_TRUE(second.ReadUntil(MessageKind::Refuse, refusal, 3000));
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(300));
  EXPECT_EQ(refusal.text, "a match is already being played here");
  EXPECT_TRUE(second.ClosedWithin(3000));
  // The match itself is the first joiner's: it goes on until that one goes.
  EXPECT_EQ(host->Wait().err.find("a match is already"), std::string::npos);
}

TEST(HostilePeers, DuringTheMatchEachEndsItWithExit3WithinItsLimit) {
  const std::vector<HostileCase> cases = {
      {"junk", [](BarePeer& p, const std::string&) { p.Send(std::string("\x00\x03zzz", 5)); },
       "unknown kind"},
      {"an oversized frame",
       [](BarePeer& p, const std::string&) {
         p.Send(std::string("\x10\x00", 2) + std::string(4096, 'K'));
       },
       "frame of 4096 bytes"},
      {"a flood of keys the game does not read",
       [](BarePeer& p, const std::string&) {
         std::string flood;
         for (int i = 0; i < 2000; ++i) flood += EncodeMessage(MessageOf(MessageKind::Key));
         p.Send(flood);
       },
       "faster than the game reads"},
      {"a flood of pings",
       [](BarePeer& p, const std::string&) {
         std::string flood;
         for (int i = 0; i < 5000; ++i) flood += EncodeMessage(MessageOf(MessageKind::Ping));
         p.Send(flood);
       },
       "pings far too often"},
      {"a second greeting",
       [](BarePeer& p, const std::string&) { p.SendMessage(BarePeer::JoinerHello()); },
       "greeted again"},
      {"half-open", [](BarePeer& p, const std::string&) { p.ShutDownSending(); },
       "closed the connection"},
      {"silent", [](BarePeer&, const std::string&) {}, "nothing heard from the other side"},
      // Bytes that never make a whole frame are silence too.
      {"a frame trickled a byte at a time",
       [](BarePeer& p, const std::string&) {
         p.Send(std::string("\x03\xE8", 2));
         for (int i = 0; i < 40 && p.Send("K"); ++i)
           std::this_thread::sleep_for(std::chrono::milliseconds(100));
       },
       "nothing heard from the other side"},
      // A Done while the host waits for the joiner's keys: no key will come.
      {"its match over while the host's goes on",
       [](BarePeer& p, const std::string&) { p.SendMessage(MessageOf(MessageKind::Done)); },
       "the games are out of step", "t2\\r45\\r60\\r"},
      {"its match over, then gone",
       [](BarePeer& p, const std::string&) {
         p.SendMessage(MessageOf(MessageKind::Done));
         p.ShutDownSending();
       },
       "the other side", "t2\\r45\\r60\\r"},
  };
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The demo reads no keys, so whatever comes is more than the game takes.
    auto host = NetSide::Host(c.hostKeys, 9);
    BarePeer peer;
    GreetAsJoiner(peer, *host);
    const Clock::time_point start = Clock::now();
    c.act(peer, host->Code());
    const SideRun h = host->Wait(5000);
    EXPECT_EQ(h.code, 3) << h.err;
    EXPECT_NE(h.err.find(c.refusal), std::string::npos) << h.err;
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
  }
}

}  // namespace

namespace {

// A window's keyboard as the game thread sees it: a wait ends on a key, a Wake
// or its time, and each wait is counted. Nobody types until the game has shown
// its pictures and then a text screen (the end's line), where Enter comes.
class CountingKeyboard final : public Backend {
 public:
  bool HasDisplay() override { return true; }
  void Present(const Display& display) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (display.pixels != nullptr) sawPictures_ = true;
    if (display.text != nullptr && sawPictures_) ended_ = true;
  }
  bool PollKey(HostKey& key) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!ended_) return false;
    key = HostKey{HostKey::Kind::Char, 13};
    return true;
  }
  bool WaitKey(int timeoutMs) override {
    std::unique_lock<std::mutex> lock(mutex_);
    ++waits_;
    const auto ready = [this] { return woken_ || ended_; };
    if (timeoutMs < 0) {
      woke_.wait(lock, ready);
    } else {
      woke_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
    }
    woken_ = false;
    return ended_;
  }
  bool Wakeable() override { return true; }
  void Wake() override {
    std::lock_guard<std::mutex> lock(mutex_);
    woken_ = true;
    woke_.notify_all();
  }
  void Sleep(int) override {}
  HostInterrupt Interrupted() override { return HostInterrupt::Nothing; }
  uint64_t NowMs() override { return 0; }
  void ToneOn(int) override {}
  void ToneOff() override {}
  void Beep() override {}

  int Waits() {
    std::lock_guard<std::mutex> lock(mutex_);
    return waits_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable woke_;
  int waits_ = 0;
  bool woken_ = false;
  bool sawPictures_ = false;
  bool ended_ = false;
};

// While the other side has the turn, a window waits once, until the other
// side's message comes, instead of looking every few milliseconds; and the key
// that ends the game there (its own Esc at its own prompt) is named here.
TEST(NetWaits, AKeyboardWaitsForTheOtherSideUntilItsMessageComes) {
  BarePeer host;
  const uint16_t port = host.Listen();
  CountingKeyboard keyboard;
  NetLimits limits = QuickLimits();
  limits.link.silenceMs = 5000;  // the bare host says nothing while it thinks
  auto joiner = NetSide::JoinWith(keyboard, port, "ABCDEF", limits);
  ASSERT_TRUE(host.AcceptOne(3000));
  Message greeting;
  ASSERT_TRUE(host.ReadUntil(MessageKind::Hello, greeting, 3000));
  ASSERT_TRUE(host.SendMessage(BarePeer::HostHello(5)));
  Message begin;
  ASSERT_TRUE(host.ReadUntil(MessageKind::Begin, begin, 3000));
  // The joiner's game is at the title, whose key is the host's.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const int before = keyboard.Waits();
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_LE(keyboard.Waits() - before, 2) << "the wait was not ended by the network alone";
  Message esc = MessageOf(MessageKind::Key);
  esc.key.code = 27;
  ASSERT_TRUE(host.SendMessage(esc));
  const SideRun j = joiner->Wait(5000);
  EXPECT_EQ(j.code, 1) << j.err;
  EXPECT_NE(j.err.find("dskduel: the other player pressed Esc\n"), std::string::npos) << j.err;
}

}  // namespace
