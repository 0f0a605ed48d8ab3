// The relay's rooms without a network: seats, watchers, the log a returning
// player is sent, and every limit that keeps one client from harming a room.
#include "relay/rooms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "net/message.h"

namespace {

constexpr const char* kCode = "ABC234";

std::string KeyFrame(uint8_t code) {
  Message message = MessageOf(MessageKind::Key);
  message.key.code = code;
  return EncodeMessage(message);
}

std::string HelloFrame(bool fromHost) {
  Message message = MessageOf(MessageKind::Hello);
  message.hello.program = "1.0";
  message.hello.fromHost = fromHost;
  message.hello.seed = fromHost ? 7 : 0;
  return EncodeMessage(message);
}

const std::string kPing = EncodeMessage(MessageOf(MessageKind::Ping));

// What one call asked the server to do, looked at from the connections' side.
struct Outcome {
  RelayEffects effects;

  std::vector<std::string> SentTo(ConnId conn) const {
    std::vector<std::string> sent;
    for (const RelaySend& send : effects.sends) {
      if (send.to == conn) sent.push_back(send.text ? "text:" + send.data : "bin:" + send.data);
    }
    return sent;
  }
  std::optional<CloseCode> ClosedWith(ConnId conn) const {
    for (const RelayClose& close : effects.closes) {
      if (close.who == conn) return close.code;
    }
    return std::nullopt;
  }
};

class RoomsTest : public ::testing::Test {
 protected:
  explicit RoomsTest(RelayLimits limits = {}) : rooms(limits, 1) {}

  Outcome Open(ConnId conn, Seat seat, const std::string& token = "",
               const std::string& code = kCode, const std::string& address = "192.0.2.1") {
    Outcome out;
    rooms.Open(conn, address, code, seat, token, now, out.effects);
    return out;
  }
  Outcome Send(ConnId conn, const std::string& data, bool text = false) {
    Outcome out;
    rooms.Receive(conn, data, text, now, out.effects);
    return out;
  }
  Outcome Close(ConnId conn) {
    Outcome out;
    rooms.Closed(conn, now, out.effects);
    return out;
  }
  Outcome Sweep() {
    Outcome out;
    rooms.Sweep(now, out.effects);
    return out;
  }
  // The token from a "seat ROLE CODE TOKEN" line.
  static std::string TokenOf(const Outcome& out, ConnId conn) {
    for (const std::string& line : out.SentTo(conn)) {
      if (line.rfind("text:seat ", 0) == 0) return line.substr(line.rfind(' ') + 1);
    }
    return "";
  }
  // Host 1 and joiner 2 in kCode, the host's greeting sent.
  void Pair() {
    hostToken = TokenOf(Open(1, Seat::Host), 1);
    Send(1, HelloFrame(true));
    joinToken = TokenOf(Open(2, Seat::Join), 2);
    ASSERT_FALSE(hostToken.empty());
    ASSERT_FALSE(joinToken.empty());
  }

  Rooms rooms;
  int64_t now = 1000;
  std::string hostToken;
  std::string joinToken;
};

TEST(RoomCode, OnlyUnmistakableLettersAndDigitsOfTheRightLength) {
  EXPECT_TRUE(IsRoomCode("ABC234"));
  for (const char* bad : {"", "ABC23", "ABC2345", "ABC23O", "ABC231", "ABC23I", "ABC23L", "abc234",
                          "ABC 23", "ABC/23"}) {
    EXPECT_FALSE(IsRoomCode(bad)) << bad;
  }
  Rooms rooms({}, 5);
  for (int i = 0; i < 50; ++i) EXPECT_TRUE(IsRoomCode(rooms.FreshCode()));
}

TEST_F(RoomsTest, TwoSeatsPassEachOthersMessagesWithTheSeatInFront) {
  const Outcome host = Open(1, Seat::Host);
  EXPECT_EQ(host.SentTo(1).front(), "text:seat host ABC234 " + TokenOf(host, 1));
  Send(1, HelloFrame(true));
  const Outcome join = Open(2, Seat::Join);
  // The joiner is sent the log first (the host's greeting), then goes live.
  const std::vector<std::string> toJoiner = join.SentTo(2);
  ASSERT_EQ(toJoiner.size(), 4u);
  EXPECT_EQ(toJoiner[1], "bin:H" + HelloFrame(true));
  EXPECT_EQ(toJoiner[2], "text:live");
  EXPECT_EQ(toJoiner[3], "text:peer here");
  EXPECT_EQ(join.SentTo(1), std::vector<std::string>{"text:peer joined"});

  EXPECT_EQ(Send(2, KeyFrame('4')).SentTo(1), std::vector<std::string>{"bin:J" + KeyFrame('4')});
  EXPECT_EQ(Send(1, KeyFrame('5')).SentTo(2), std::vector<std::string>{"bin:H" + KeyFrame('5')});
  // Pings cross but are not kept: a returning player is not sent them.
  EXPECT_EQ(Send(1, kPing).SentTo(2), std::vector<std::string>{"bin:H" + kPing});
  const Outcome watch = Open(3, Seat::Watch);
  EXPECT_EQ(watch.SentTo(3), (std::vector<std::string>{"text:watching", "bin:H" + HelloFrame(true),
                                                       "bin:J" + KeyFrame('4'),
                                                       "bin:H" + KeyFrame('5'), "text:live"}));
}

TEST_F(RoomsTest, ASeatIsTakenOnceAndOnlyItsTokenTakesItBack) {
  Pair();
  // A third connection cannot sit down, with or without a guessed token.
  EXPECT_EQ(Open(3, Seat::Join).ClosedWith(3), CloseCode::SeatTaken);
  EXPECT_EQ(Open(4, Seat::Host, "0123456789abcdef0123456789abcdef").ClosedWith(4),
            CloseCode::SeatTaken);
  EXPECT_EQ(Open(5, Seat::Host).ClosedWith(5), CloseCode::CodeTaken);
  EXPECT_EQ(Send(2, KeyFrame('1')).SentTo(1).size(), 1u);

  // The joiner drops and comes back with its token: the log again, the host told.
  EXPECT_EQ(Close(2).SentTo(1), std::vector<std::string>{"text:peer left"});
  EXPECT_EQ(Open(6, Seat::Join).ClosedWith(6), CloseCode::SeatTaken);
  const Outcome back = Open(7, Seat::Join, joinToken);
  EXPECT_FALSE(back.ClosedWith(7));
  EXPECT_EQ(back.SentTo(1), std::vector<std::string>{"text:peer back"});
  EXPECT_EQ(back.SentTo(7)[2], "bin:J" + KeyFrame('1'));

  // A reloaded page comes back while its old connection still looks alive.
  const Outcome again = Open(8, Seat::Join, joinToken);
  EXPECT_EQ(again.ClosedWith(7), CloseCode::Replaced);
  EXPECT_EQ(Send(8, KeyFrame('2')).SentTo(1).size(), 1u);
  EXPECT_TRUE(Send(7, KeyFrame('3')).effects.sends.empty());
}

TEST_F(RoomsTest, AWatcherFollowsButNeverSpeaks) {
  Pair();
  Open(3, Seat::Watch);
  EXPECT_EQ(Send(1, KeyFrame('9')).SentTo(3), std::vector<std::string>{"bin:H" + KeyFrame('9')});
  const Outcome speaks = Send(3, KeyFrame('1'));
  EXPECT_EQ(speaks.ClosedWith(3), CloseCode::Policy);
  EXPECT_TRUE(speaks.SentTo(1).empty());
  EXPECT_TRUE(speaks.SentTo(2).empty());
}

TEST_F(RoomsTest, BothSeatsAgainStartTheLogAfreshForWhoeverCatchesUp) {
  Pair();
  const std::string again = EncodeMessage(MessageOf(MessageKind::Again));
  Send(2, KeyFrame('1'));
  Open(3, Seat::Watch);
  // One Again is a word of the match like any other.
  EXPECT_EQ(Send(1, again).SentTo(2), std::vector<std::string>{"bin:H" + again});
  // The second begins the next match: everyone is told its number, then hears the Again.
  const Outcome second = Send(2, again);
  EXPECT_EQ(second.SentTo(1), (std::vector<std::string>{"text:match 1", "bin:J" + again}));
  EXPECT_EQ(second.SentTo(2), std::vector<std::string>{"text:match 1"});
  EXPECT_EQ(second.SentTo(3), (std::vector<std::string>{"text:match 1", "bin:J" + again}));
  Send(2, HelloFrame(false));
  Send(1, KeyFrame('7'));
  // A seat taken back and a late watcher get the new match's number and its log alone.
  Close(2);
  EXPECT_EQ(Open(4, Seat::Join, joinToken).SentTo(4),
            (std::vector<std::string>{"text:seat join ABC234 " + joinToken, "text:match 1",
                                      "bin:J" + HelloFrame(false), "bin:H" + KeyFrame('7'),
                                      "text:live", "text:peer here"}));
  EXPECT_EQ(Open(5, Seat::Watch).SentTo(5),
            (std::vector<std::string>{"text:watching", "text:match 1", "bin:J" + HelloFrame(false),
                                      "bin:H" + KeyFrame('7'), "text:live"}));
  // The next pair of Agains begins match 2; a lone one does not.
  Send(1, again);
  Send(1, again);
  EXPECT_EQ(Send(4, again).SentTo(4), std::vector<std::string>{"text:match 2"});
}

TEST_F(RoomsTest, AnythingButOneWellFormedMessageAFrameClosesTheSender) {
  Pair();
  const std::string two = KeyFrame('1') + KeyFrame('2');
  const std::string cut = KeyFrame('1').substr(0, 3);
  std::string wrongLength = KeyFrame('1');
  wrongLength[1] = 9;
  const std::string unknownKind = std::string("\0\1Z", 3);
  for (const auto& [name, data, text] : std::vector<std::tuple<std::string, std::string, bool>>{
           {"text frame", "hello", true},
           {"two messages", two, false},
           {"cut message", cut, false},
           {"wrong length", wrongLength, false},
           {"unknown kind", unknownKind, false},
           {"empty", "", false},
           {"oversized", std::string(3000, 'K'), false}}) {
    Rooms fresh({}, 1);
    RelayEffects effects;
    fresh.Open(1, "a", kCode, Seat::Host, "", now, effects);
    fresh.Open(2, "a", kCode, Seat::Join, "", now, effects);
    effects = {};
    fresh.Receive(1, data, text, now, effects);
    ASSERT_EQ(effects.closes.size(), 1u) << name;
    EXPECT_EQ(effects.closes[0].code, CloseCode::Protocol) << name;
    EXPECT_TRUE(effects.sends.empty()) << name;
  }
}

class LimitedRoomsTest : public RoomsTest {
 protected:
  static RelayLimits Small() {
    RelayLimits limits;
    limits.maxRooms = 2;
    limits.maxWatchers = 1;
    limits.maxLogBytes = 200;
    limits.idleMs = 5000;
    limits.rejoinMs = 2000;
    limits.messagesPerSecond = 10;
    limits.messageBurst = 5;
    limits.wrongCodesPerMinute = 3;
    return limits;
  }
  LimitedRoomsTest() : RoomsTest(Small()) {}
};

TEST_F(LimitedRoomsTest, AFloodIsCutWhileASteadyPlayerIsNot) {
  Pair();
  int sent = 0;
  while (!Send(1, KeyFrame('1')).ClosedWith(1)) ASSERT_LT(++sent, 10);
  EXPECT_EQ(sent, 4);  // the burst of 5, less the greeting
  // The other seat, one key every 100 ms, keeps going for as long as it likes.
  for (int i = 0; i < 20; ++i) {
    now += 100;
    ASSERT_FALSE(Send(2, kPing).ClosedWith(2)) << i;
  }
}

TEST_F(LimitedRoomsTest, RoomsWatchersAndTheLogAreBounded) {
  Pair();
  Open(3, Seat::Host, "", "DEF234");
  EXPECT_EQ(Open(4, Seat::Host, "", "GHJ234").ClosedWith(4), CloseCode::TryLater);
  Open(5, Seat::Watch);
  EXPECT_EQ(Open(6, Seat::Watch).ClosedWith(6), CloseCode::TryLater);
  Outcome last;
  for (int i = 0; i < 40 && !last.ClosedWith(1); ++i) {
    now += 1000;
    last = Send(i % 2 == 0 ? 1 : 2, KeyFrame('7'));
  }
  // The whole room goes, both seats and its watcher; the other room stays.
  EXPECT_EQ(last.ClosedWith(1), CloseCode::TooBig);
  EXPECT_EQ(last.ClosedWith(2), CloseCode::TooBig);
  EXPECT_EQ(last.ClosedWith(5), CloseCode::TooBig);
  EXPECT_EQ(rooms.RoomCount(), 1u);
}

TEST_F(LimitedRoomsTest, ALeftSeatIsKeptForItsPlayerThenTheRoomCloses) {
  Pair();
  Close(2);
  now += 1999;
  EXPECT_TRUE(Sweep().effects.closes.empty());
  now += 1;
  const Outcome swept = Sweep();
  EXPECT_EQ(swept.ClosedWith(1), CloseCode::RoomClosed);
  EXPECT_EQ(rooms.RoomCount(), 0u);
  EXPECT_EQ(Open(9, Seat::Join, joinToken).ClosedWith(9), CloseCode::NoRoom);
}

TEST_F(LimitedRoomsTest, AnIdleRoomCloses) {
  Open(1, Seat::Host);
  now += 4000;
  Send(1, kPing);  // pings keep a connection, not a room, alive
  now += 1000;
  EXPECT_EQ(Sweep().ClosedWith(1), CloseCode::RoomClosed);
}

TEST_F(LimitedRoomsTest, WrongCodesFromOneAddressAreSlowed) {
  Open(1, Seat::Host);
  for (const char* guess : {"ZZZ222", "ZZZ223", "not-a-code"}) {
    EXPECT_EQ(Open(10, Seat::Join, "", guess, "198.51.100.9").ClosedWith(10), CloseCode::NoRoom);
  }
  // Now even the right code is refused from that address, but not from another.
  EXPECT_EQ(Open(11, Seat::Join, "", kCode, "198.51.100.9").ClosedWith(11), CloseCode::Policy);
  EXPECT_FALSE(Open(12, Seat::Watch, "", kCode, "203.0.113.5").ClosedWith(12));
  now += 60000;
  EXPECT_FALSE(Open(13, Seat::Join, "", kCode, "198.51.100.9").ClosedWith(13));
}

}  // namespace
