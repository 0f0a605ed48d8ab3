// The game's side of a room: a host and a joiner meet by the room's code, pass
// messages both ways, and a dropped connection is taken up again without a
// message lost or doubled.
#include "net/relay_link.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "relay/running_relay.h"

namespace {

Message Key(uint8_t code) {
  Message message = MessageOf(MessageKind::Key);
  message.key.code = code;
  return message;
}

// Waits for the link to leave Opening (or for the code to show), within a limit.
bool WaitFor(MessageLink& link, const std::function<bool()>& done) {
  // The condition is tested before each wait, so one that already holds returns at once. After at
  // most 100 waits the loop gives up, and the last call to done() still counts a change that came
  // during the final wait.
  for (int i = 0; i < 100 && !done(); ++i) link.WaitChange(50);
  return done();
}

// The next message's key code, or -1.
int NextKey(MessageLink& link) {
  Message message;
  if (!link.Receive(message, 3000)) return -1;
  // A message of another kind gives -2. Key codes are uint8_t, 0 to 255, so neither -1 nor -2 can
  // pass for a real key in the tests below.
  return message.kind == MessageKind::Key ? message.key.code : -2;
}

TEST(RelayAddressText, TakesWsAndPlainHostsAndRefusesTheRest) {
  RelayAddress address;
  std::string error;
  ASSERT_TRUE(ParseRelayAddress("ws://relay.example:8080/", address, error));
  EXPECT_EQ(address.host, "relay.example");
  EXPECT_EQ(address.port, 8080);
  ASSERT_TRUE(ParseRelayAddress("[::1]:9000", address, error));
  EXPECT_EQ(address.host, "::1");
  EXPECT_EQ(address.port, 9000);
  ASSERT_TRUE(ParseRelayAddress("relay.example", address, error));
  EXPECT_EQ(address.port, 80);
  for (const char* bad :
       {"wss://relay.example", "http://x", "ws://", "x:0", "x:70000", "x:12a", "[::1"}) {
    EXPECT_FALSE(ParseRelayAddress(bad, address, error)) << bad;
  }
}

TEST(RelayLink, HostAndJoinerMeetByCodeAndTalk) {
  RunningRelay relay({});
  const RelayAddress at{"127.0.0.1", relay.Port()};
  RelayLink host;
  host.OpenRoom(at);
  ASSERT_TRUE(WaitFor(host, [&] { return !host.Code().empty(); }));
  // Having a code is not yet being connected: the host stays Opening until a joiner takes the
  // other seat.
  EXPECT_EQ(host.State(), LinkState::Opening);
  RelayLink joiner;
  joiner.JoinRoom(at, host.Code());
  ASSERT_TRUE(WaitFor(joiner, [&] { return joiner.State() == LinkState::Open; }));
  ASSERT_TRUE(WaitFor(host, [&] { return host.State() == LinkState::Open; }));
  joiner.Send(Key('1'));
  host.Send(Key('2'));
  EXPECT_EQ(NextKey(host), '1');
  EXPECT_EQ(NextKey(joiner), '2');
  EXPECT_NE(host.Peer().find(host.Code()), std::string::npos);
}

TEST(RelayLink, AJoinerWhoseConnectionDropsCarriesOnWhereItWas) {
  RunningRelay relay({});
  // Only the joiner goes through the pipe. The host connects to the relay directly, so Cut()
  // breaks one side and leaves the room standing.
  CuttablePipe pipe(relay.Port());
  RelayLink host;
  host.OpenRoom({"127.0.0.1", relay.Port()});
  ASSERT_TRUE(WaitFor(host, [&] { return !host.Code().empty(); }));
  RelayLink joiner;
  joiner.JoinRoom({"127.0.0.1", pipe.Port()}, host.Code());
  ASSERT_TRUE(WaitFor(joiner, [&] { return joiner.State() == LinkState::Open; }));
  host.Send(Key('a'));
  EXPECT_EQ(NextKey(joiner), 'a');
  pipe.Cut();
  // Said while the joiner was away, both ways: nothing lost, nothing twice.
  host.Send(Key('b'));
  joiner.Send(Key('c'));
  EXPECT_EQ(NextKey(joiner), 'b');
  EXPECT_EQ(NextKey(host), 'c');
  host.Send(Key('d'));
  EXPECT_EQ(NextKey(joiner), 'd');
  Message extra;
  // Both sides have read all they were sent, so a message delivered a second time after the cut
  // would turn up here.
  EXPECT_FALSE(joiner.Receive(extra, 300));
  EXPECT_FALSE(host.Receive(extra, 300));
  EXPECT_EQ(joiner.State(), LinkState::Open);
}

// Whether done() comes true within 5 s: for a link whose inbox fills meanwhile,
// which WaitChange does not wait on.
bool Eventually(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

// The next message's seat and key code, as "H1", or "" when none came.
std::string NextSeatKey(MessageLink& link) {
  Message message;
  if (!link.Receive(message, 3000) || message.kind != MessageKind::Key) return "";
  return std::string(1, message.seat) + static_cast<char>(message.key.code);
}

TEST(RelayLink, AWatcherHearsBothSeatsFromTheLogThenAsTheySpeakAndSaysNothing) {
  RunningRelay relay({});
  const RelayAddress at{"127.0.0.1", relay.Port()};
  RelayLink host;
  host.OpenRoom(at);
  ASSERT_TRUE(WaitFor(host, [&] { return !host.Code().empty(); }));
  RelayLink joiner;
  joiner.JoinRoom(at, host.Code());
  ASSERT_TRUE(WaitFor(joiner, [&] { return joiner.State() == LinkState::Open; }));
  // One after the other, so that the room's log has them in this order.
  host.Send(Key('1'));
  EXPECT_EQ(NextKey(joiner), '1');
  joiner.Send(Key('2'));
  EXPECT_EQ(NextKey(host), '2');
  RelayLink watcher;
  watcher.WatchRoom(at, host.Code());
  ASSERT_TRUE(Eventually([&] { return watcher.State() == LinkState::Open && watcher.Live(); }));
  EXPECT_EQ(NextSeatKey(watcher), "H1");
  EXPECT_EQ(NextSeatKey(watcher), "J2");
  // A watcher's words would close it: they are never sent.
  watcher.Send(Key('w'));
  joiner.Send(Key('3'));
  EXPECT_EQ(NextSeatKey(watcher), "J3");
  EXPECT_EQ(NextKey(host), '3');
  Message extra;
  EXPECT_FALSE(host.Receive(extra, 300)) << "the watcher's key reached the host";
  EXPECT_EQ(watcher.State(), LinkState::Open);
  EXPECT_EQ(host.Code(), watcher.Code());
}

TEST(RelayLink, AWatcherWhoseConnectionDropsMissesNothingAndHearsNothingTwice) {
  RunningRelay relay({});
  CuttablePipe pipe(relay.Port());
  RelayLink host;
  host.OpenRoom({"127.0.0.1", relay.Port()});
  ASSERT_TRUE(WaitFor(host, [&] { return !host.Code().empty(); }));
  RelayLink joiner;
  joiner.JoinRoom({"127.0.0.1", relay.Port()}, host.Code());
  ASSERT_TRUE(WaitFor(joiner, [&] { return joiner.State() == LinkState::Open; }));
  RelayLink watcher;
  watcher.WatchRoom({"127.0.0.1", pipe.Port()}, host.Code());
  ASSERT_TRUE(Eventually([&] { return watcher.Live(); }));
  host.Send(Key('a'));
  EXPECT_EQ(NextKey(joiner), 'a');
  EXPECT_EQ(NextSeatKey(watcher), "Ha");
  pipe.Cut();
  host.Send(Key('b'));
  EXPECT_EQ(NextKey(joiner), 'b');
  joiner.Send(Key('c'));
  EXPECT_EQ(NextSeatKey(watcher), "Hb");
  EXPECT_EQ(NextSeatKey(watcher), "Jc");
  Message extra;
  EXPECT_FALSE(watcher.Receive(extra, 300));
  EXPECT_EQ(watcher.State(), LinkState::Open);
  EXPECT_EQ(watcher.Rejoining(), Rejoin::None);
}

TEST(RelayLink, ASeatTakenBackIsReconnectingOnItsSideAndTheOthers) {
  RunningRelay relay({});
  CuttablePipe pipe(relay.Port());
  RelayLink host;
  host.OpenRoom({"127.0.0.1", relay.Port()});
  ASSERT_TRUE(WaitFor(host, [&] { return !host.Code().empty(); }));
  RelayLink joiner;
  joiner.JoinRoom({"127.0.0.1", pipe.Port()}, host.Code());
  ASSERT_TRUE(WaitFor(joiner, [&] { return joiner.State() == LinkState::Open; }));
  ASSERT_TRUE(WaitFor(host, [&] { return host.State() == LinkState::Open; }));
  EXPECT_EQ(joiner.Rejoining(), Rejoin::None);
  EXPECT_EQ(host.Rejoining(), Rejoin::None);
  pipe.Cut();
  // The joiner waits half a second before it tries again: both hear of it meanwhile.
  EXPECT_TRUE(Eventually([&] { return joiner.Rejoining() == Rejoin::Ours; }));
  EXPECT_TRUE(Eventually([&] { return host.Rejoining() == Rejoin::Theirs; }));
  EXPECT_TRUE(Eventually([&] { return joiner.Rejoining() == Rejoin::None && joiner.Live(); }));
  EXPECT_TRUE(Eventually([&] { return host.Rejoining() == Rejoin::None; }));
}

// Both seats say Again, the room's log begins afresh, and a seat that drops
// in the next match is caught up from that log with nothing lost or doubled.
TEST(RelayLink, ASeatDroppedInTheNextMatchCarriesOnFromItsLog) {
  RunningRelay relay({});
  CuttablePipe pipe(relay.Port());
  RelayLink host;
  host.OpenRoom({"127.0.0.1", relay.Port()});
  ASSERT_TRUE(WaitFor(host, [&] { return !host.Code().empty(); }));
  RelayLink joiner;
  joiner.JoinRoom({"127.0.0.1", pipe.Port()}, host.Code());
  ASSERT_TRUE(WaitFor(joiner, [&] { return joiner.State() == LinkState::Open; }));
  host.Send(Key('a'));
  joiner.Send(Key('b'));
  EXPECT_EQ(NextKey(joiner), 'a');
  EXPECT_EQ(NextKey(host), 'b');
  Message message;
  for (RelayLink* side : {&host, &joiner}) side->Send(MessageOf(MessageKind::Again));
  for (RelayLink* side : {&host, &joiner}) {
    ASSERT_TRUE(side->Receive(message, 3000));
    EXPECT_EQ(message.kind, MessageKind::Again);
  }
  host.Send(Key('c'));
  EXPECT_EQ(NextKey(joiner), 'c');
  pipe.Cut();
  host.Send(Key('d'));
  joiner.Send(Key('e'));
  EXPECT_EQ(NextKey(joiner), 'd');
  EXPECT_EQ(NextKey(host), 'e');
  EXPECT_FALSE(joiner.Receive(message, 300));
  EXPECT_FALSE(host.Receive(message, 300));
  EXPECT_EQ(joiner.State(), LinkState::Open);
}

TEST(RelayLink, AWrongCodeOrAFullSeatEndsWithTheRelaysReason) {
  RunningRelay relay({});
  RelayLink nobody;
  nobody.JoinRoom({"127.0.0.1", relay.Port()}, "ZZZZZZ");
  ASSERT_TRUE(WaitFor(nobody, [&] { return nobody.State() == LinkState::Ended; }));
  EXPECT_EQ(nobody.EndReason(), "no such room");
  RelayLink host;
  host.OpenRoom({"127.0.0.1", relay.Port()});
  ASSERT_TRUE(WaitFor(host, [&] { return !host.Code().empty(); }));
  RelayLink joiner;
  joiner.JoinRoom({"127.0.0.1", relay.Port()}, host.Code());
  ASSERT_TRUE(WaitFor(joiner, [&] { return joiner.State() == LinkState::Open; }));
  RelayLink third;
  third.JoinRoom({"127.0.0.1", relay.Port()}, host.Code());
  ASSERT_TRUE(WaitFor(third, [&] { return third.State() == LinkState::Ended; }));
  EXPECT_EQ(third.EndReason(), "that seat is taken");
  RelayLink watcher;
  watcher.WatchRoom({"127.0.0.1", relay.Port()}, "ZZZZZZ");
  ASSERT_TRUE(WaitFor(watcher, [&] { return watcher.State() == LinkState::Ended; }));
  EXPECT_EQ(watcher.EndReason(), "no such room");
}

}  // namespace
