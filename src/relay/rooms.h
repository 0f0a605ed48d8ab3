// The relay's rooms without a socket in sight: codes, seats, watchers, each
// room's log of game messages, and the limits that keep one room or one
// address from harming the others. The server turns what happens on its
// connections into calls here and carries out the sends and closes they ask
// for, so that a room's whole life can be tested and fuzzed without a network.
//
// A room has two seats, the host's and the joiner's, and any number of
// watchers up to a limit. What a seat sends is one game message a frame (the
// frames of net/message.h); the relay checks it, keeps it in the room's log
// (all but pings) and passes it to the other seat and the watchers with one
// byte in front naming the seat it came from. It never runs the game: a
// player who comes back, or a watcher who comes late, is sent the log and
// replays it.
//
// Both seats may play again in the room: once each has sent Again, the log
// starts afresh, so that whoever catches up catches up with the match being
// played, and the room's members are told the new match's number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

using ConnId = uint64_t;

enum class Seat : uint8_t { Host, Join, Watch };

struct RelayLimits {
  std::size_t maxRooms = 20000;
  std::size_t maxWatchers = 16;         // a room's watchers at once
  std::size_t maxLogBytes = 64 * 1024;  // a whole match's messages are a few KB
  int idleMs = 10 * 60 * 1000;          // no game message in a room for this long closes it
  int rejoinMs = 60000;                 // a seat left empty is kept this long for its player
  double messagesPerSecond = 50;        // a connection's steady rate of messages
  double messageBurst = 200;            // and how far it may run ahead of it
  int wrongCodesPerMinute = 20;         // from one address; past it every look-up is refused
};

// The close codes a client sees, beside the WebSocket's own.
enum class CloseCode : uint16_t {
  Normal = 1000,
  Protocol = 1002,
  Policy = 1008,
  TooBig = 1009,
  TryLater = 1013,
  Replaced = 4001,
  SeatTaken = 4003,
  NoRoom = 4004,
  CodeTaken = 4009,
  RoomClosed = 4010,
};

struct RelaySend {
  ConnId to = 0;
  std::string data;
  bool text = false;
};

struct RelayClose {
  ConnId who = 0;
  CloseCode code = CloseCode::Normal;
  std::string reason;
};

// What the server must do after a call: sends first, then closes.
struct RelayEffects {
  std::vector<RelaySend> sends;
  std::vector<RelayClose> closes;
};

// A room code: kCodeLength letters and digits that cannot be mistaken for one
// another when read aloud or copied by hand (no 0, O, 1, I or L).
constexpr std::string_view kCodeAlphabet = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
constexpr std::size_t kCodeLength = 6;

// Whether text is a well-formed code (capitals only; the server folds case first).
bool IsRoomCode(std::string_view text);

class Rooms {
 public:
  explicit Rooms(RelayLimits limits = {}, uint64_t seed = std::random_device{}());

  // A code that no room has now. Another relay process may still hold it, so
  // taking it is only certain when the host's seat is opened.
  std::string FreshCode();

  // A connection asks for a seat. seat Host opens a room under code (or, with
  // the seat's token, takes the host's seat back); Join takes the joiner's seat
  // (or takes it back with its token); Watch follows the room. Returns whether
  // the connection now belongs to the room; otherwise its close is in effects.
  bool Open(ConnId conn, const std::string& address, const std::string& code, Seat seat,
            const std::string& token, int64_t nowMs, RelayEffects& effects);

  // A frame from a connection that Open accepted.
  void Receive(ConnId conn, std::string_view data, bool text, int64_t nowMs, RelayEffects& effects);

  // The connection is gone. A seat's player may come back within rejoinMs.
  void Closed(ConnId conn, int64_t nowMs, RelayEffects& effects);

  // Closes the rooms that have been idle too long or whose seat was not taken
  // back in time. Cheap enough to call every second.
  void Sweep(int64_t nowMs, RelayEffects& effects);

  std::size_t RoomCount() const { return rooms_.size(); }
  std::size_t ConnectionCount() const { return where_.size(); }

 private:
  struct SeatState {
    ConnId conn = 0;      // 0: empty
    std::string token;    // "" until first taken
    int64_t leftAt = -1;  // when it was left empty, -1 while taken or never taken
  };
  struct Room {
    SeatState seats[2];
    std::set<ConnId> watchers;
    std::vector<std::string> log;  // each entry already carries its seat's byte
    std::size_t logBytes = 0;
    bool again[2] = {false, false};  // each seat's Again since the log began
    uint32_t match = 0;              // how many times the log began afresh
    int64_t lastActivity = 0;
  };
  struct Member {
    std::string code;
    Seat seat = Seat::Watch;
    double tokens = 0;
    int64_t refilledAt = 0;
  };
  struct Misses {
    int64_t windowStart = 0;
    int count = 0;
  };

  bool Refuse(ConnId conn, CloseCode code, const std::string& reason, RelayEffects& effects);
  bool TooManyMisses(const std::string& address, int64_t nowMs);
  void Miss(const std::string& address, int64_t nowMs);
  bool TakeSeat(ConnId conn, const std::string& code, Room& room, int index,
                const std::string& token, RelayEffects& effects);
  void SendLog(ConnId conn, const Room& room, RelayEffects& effects);
  void StartAgain(Room& room, RelayEffects& effects);
  void CloseRoom(const std::string& code, CloseCode why, const std::string& reason,
                 RelayEffects& effects);
  bool WithinRate(Member& member, int64_t nowMs);
  std::string Token();

  RelayLimits limits_;
  std::mt19937_64 random_;
  std::random_device entropy_;
  std::map<std::string, Room> rooms_;
  std::map<ConnId, Member> where_;
  std::map<std::string, Misses> misses_;
};
