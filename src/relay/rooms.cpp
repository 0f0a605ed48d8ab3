// Rooms, seats and the log: who may speak in a room, what is kept, and when a
// room ends.
#include "relay/rooms.h"

#include <algorithm>
#include <utility>

#include "net/message.h"

namespace {

// The byte in front of every game message the relay passes on.
char SeatByte(Seat seat) { return seat == Seat::Host ? 'H' : 'J'; }

// For the two playing seats only: Watch would come out as 1, the joiner's index, so callers deal
// with watchers first.
int SeatIndex(Seat seat) { return seat == Seat::Host ? 0 : 1; }

const char* SeatName(Seat seat) { return seat == Seat::Host ? "host" : "join"; }

// One whole, well-formed game message and nothing else.
bool OneMessage(std::string_view data, MessageKind& kind) {
  // Two length bytes and at least one byte of message.
  if (data.size() < 3 || data.size() > kMaxFrame + 2) return false;
  // The length is big-endian: bytes 0x01 0x04 mean 260, so data must hold 262 bytes. The casts to
  // uint8_t stop a signed char from turning negative and spoiling the sum.
  const std::size_t length =
      (std::size_t{static_cast<uint8_t>(data[0])} << 8) | static_cast<uint8_t>(data[1]);
  if (length != data.size() - 2) return false;
  MessageReader reader;
  std::vector<Message> out;
  std::string error;
  if (!reader.Feed(reinterpret_cast<const uint8_t*>(data.data()), data.size(), out, error)) {
    return false;
  }
  // The length check alone does not prove that the reader produced a message, so front() needs
  // this.
  if (out.size() != 1) return false;
  kind = out.front().kind;
  return true;
}

}  // namespace

bool IsRoomCode(std::string_view text) {
  if (text.size() != kCodeLength) return false;
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return kCodeAlphabet.find(c) != std::string_view::npos; });
}

Rooms::Rooms(RelayLimits limits, uint64_t seed) : limits_(limits), random_(seed) {}

// Draws until a code is unused, without reserving it: two calls may return the same code before a
// host opens it. There are 31^6 = 887,503,681 codes against a default of 20,000 rooms, so a second
// draw is rare.
std::string Rooms::FreshCode() {
  std::uniform_int_distribution<std::size_t> pick(0, kCodeAlphabet.size() - 1);
  for (;;) {
    std::string code;
    for (std::size_t i = 0; i < kCodeLength; ++i) code += kCodeAlphabet[pick(random_)];
    if (rooms_.find(code) == rooms_.end()) return code;
  }
}

// A seat's token is what lets its player back in: unguessable, from the
// system's entropy rather than the code generator.
std::string Rooms::Token() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (int i = 0; i < 4; ++i) {
    // Each 32-bit word gives eight digits, highest first: 0x1A2B3C4D becomes "1a2b3c4d". Four
    // words make 32 digits.
    const uint32_t word = entropy_();
    for (int shift = 28; shift >= 0; shift -= 4) token += kHex[(word >> shift) & 0xF];
  }
  return token;
}

// Always returns false, so that Open and TakeSeat can refuse and return in one statement.
bool Rooms::Refuse(ConnId conn, CloseCode code, const std::string& reason, RelayEffects& effects) {
  effects.closes.push_back({conn, code, reason});
  return false;
}

// The minute runs from the first miss, and refused look-ups are not counted, so they do not
// prolong it. With a limit of 20, the look-up after the 20th miss is refused even if its code is
// right.
bool Rooms::TooManyMisses(const std::string& address, int64_t nowMs) {
  auto found = misses_.find(address);
  if (found == misses_.end()) return false;
  if (nowMs - found->second.windowStart >= 60000) {
    misses_.erase(found);
    return false;
  }
  return found->second.count >= limits_.wrongCodesPerMinute;
}

void Rooms::Miss(const std::string& address, int64_t nowMs) {
  Misses& misses = misses_[address];
  // A new entry has count 0, so it starts its window here just as an expired one does.
  if (misses.count == 0 || nowMs - misses.windowStart >= 60000) misses = {nowMs, 0};
  ++misses.count;
}

bool Rooms::Open(ConnId conn, const std::string& address, const std::string& code, Seat seat,
                 const std::string& token, int64_t nowMs, RelayEffects& effects) {
  if (where_.count(conn) != 0)
    return Refuse(conn, CloseCode::Protocol, "already in a room", effects);
  if (TooManyMisses(address, nowMs)) {
    return Refuse(conn, CloseCode::Policy, "too many wrong room codes; try again in a minute",
                  effects);
  }
  if (!IsRoomCode(code)) {
    Miss(address, nowMs);
    return Refuse(conn, CloseCode::NoRoom, "not a room code", effects);
  }
  auto found = rooms_.find(code);
  // Only a host without a token creates a room; one with a token goes on to the look-up below,
  // like the other seats. A taken code is not counted as a miss.
  if (seat == Seat::Host && token.empty()) {
    if (found != rooms_.end())
      return Refuse(conn, CloseCode::CodeTaken, "room code taken", effects);
    if (rooms_.size() >= limits_.maxRooms) {
      return Refuse(conn, CloseCode::TryLater, "the relay is full; try again later", effects);
    }
    found = rooms_.emplace(code, Room{}).first;
    // Left at 0, it could make the new room look idle to the next Sweep. The seat of a new room
    // has no token yet, so TakeSeat below cannot refuse and leave an empty room behind.
    found->second.lastActivity = nowMs;
  }
  if (found == rooms_.end()) {
    Miss(address, nowMs);
    return Refuse(conn, CloseCode::NoRoom, "no such room", effects);
  }
  Room& room = found->second;
  if (seat == Seat::Watch) {
    if (room.watchers.size() >= limits_.maxWatchers) {
      return Refuse(conn, CloseCode::TryLater, "the room has as many watchers as it takes",
                    effects);
    }
    room.watchers.insert(conn);
    // A watcher gets no message allowance, since Receive closes it for sending anything.
    where_[conn] = Member{code, Seat::Watch, 0, nowMs};
    effects.sends.push_back({conn, "watching", true});
    SendLog(conn, room, effects);
    // Marks the end of the replay: what follows is happening now.
    effects.sends.push_back({conn, "live", true});
    return true;
  }
  if (!TakeSeat(conn, code, room, SeatIndex(seat), token, effects)) return false;
  where_[conn] = Member{code, seat, limits_.messageBurst, nowMs};
  return true;
}

// A token takes back the seat it belongs to; no token takes a seat never held before. A seat left
// empty keeps its token, so a newcomer cannot have it while its player may still return.
bool Rooms::TakeSeat(ConnId conn, const std::string& code, Room& room, int index,
                     const std::string& token, RelayEffects& effects) {
  SeatState& taken = room.seats[index];
  const Seat seat = index == 0 ? Seat::Host : Seat::Join;
  if (!token.empty()) {
    // Only the seat's own player has its token; a stale connection of theirs
    // (a reloaded page, a dropped line not yet noticed) gives way.
    if (taken.token.empty() || token != taken.token) {
      return Refuse(conn, CloseCode::SeatTaken, "that seat is not yours", effects);
    }
    if (taken.conn != 0) {
      effects.closes.push_back(
          {taken.conn, CloseCode::Replaced, "your seat was taken back elsewhere"});
      // Forgetting the old connection now makes its later Closed do nothing; otherwise its member
      // entry would linger until then and its frames would still count as this seat's.
      where_.erase(taken.conn);
    }
  } else if (!taken.token.empty()) {
    return Refuse(conn, CloseCode::SeatTaken, "that seat is taken", effects);
  } else {
    taken.token = Token();
  }
  // Must be worked out before leftAt is reset. A first taking has leftAt -1 and no token, so the
  // other seat hears "peer joined" rather than "peer back".
  const bool back = taken.leftAt >= 0 || !token.empty();
  taken.conn = conn;
  taken.leftAt = -1;
  effects.sends.push_back(
      {conn, std::string("seat ") + SeatName(seat) + " " + code + " " + taken.token, true});
  SendLog(conn, room, effects);
  effects.sends.push_back({conn, "live", true});
  const SeatState& other = room.seats[1 - index];
  if (other.conn != 0) {
    effects.sends.push_back({other.conn, back ? "peer back" : "peer joined", true});
    effects.sends.push_back({conn, "peer here", true});
  }
  return true;
}

// The log is the match's since it began: a room playing again says which match
// that is before it, so that a seat taken back knows which messages it holds.
void Rooms::SendLog(ConnId conn, const Room& room, RelayEffects& effects) {
  // The first match is number 0 and is not announced.
  if (room.match > 0) effects.sends.push_back({conn, "match " + std::to_string(room.match), true});
  for (const std::string& entry : room.log) effects.sends.push_back({conn, entry, false});
}

// A token bucket: time refills it up to messageBurst, and each message costs one token. By
// default, 100 ms adds 0.1 * 50 = 5 tokens, and an empty bucket is full at 200 after 4 seconds.
bool Rooms::WithinRate(Member& member, int64_t nowMs) {
  const double elapsed = static_cast<double>(nowMs - member.refilledAt) / 1000.0;
  member.tokens =
      std::min(limits_.messageBurst, member.tokens + elapsed * limits_.messagesPerSecond);
  member.refilledAt = nowMs;
  if (member.tokens < 1) return false;
  member.tokens -= 1;
  return true;
}

void Rooms::Receive(ConnId conn, std::string_view data, bool text, int64_t nowMs,
                    RelayEffects& effects) {
  auto member = where_.find(conn);
  // A connection that was replaced, or whose room has closed, may still have frames on their way;
  // they are dropped silently.
  if (member == where_.end()) return;
  if (member->second.seat == Seat::Watch) {
    effects.closes.push_back({conn, CloseCode::Policy, "watchers only watch"});
    return;
  }
  MessageKind kind = MessageKind::Ping;
  if (text || !OneMessage(data, kind)) {
    effects.closes.push_back({conn, CloseCode::Protocol, "one game message a binary frame"});
    return;
  }
  if (!WithinRate(member->second, nowMs)) {
    effects.closes.push_back({conn, CloseCode::Policy, "too many messages"});
    return;
  }
  const std::string code = member->second.code;
  // at() relies on every member's room existing, which holds because CloseRoom removes the members
  // together with the room.
  Room& room = rooms_.at(code);
  const Seat seat = member->second.seat;
  std::string entry;
  entry.reserve(data.size() + 1);
  entry += SeatByte(seat);
  entry += data;
  const int index = SeatIndex(seat);
  // If the host sends Again first, again[0] is set and the message is logged; the joiner's Again
  // then finds it and starts the new match. A second Again from the same seat starts nothing.
  if (kind == MessageKind::Again && room.again[1 - index]) {
    // Both players want another match: it starts with an empty log, and this
    // Again, the last word of the match before, is passed on but not kept.
    room.lastActivity = nowMs;
    StartAgain(room, effects);
  } else if (kind != MessageKind::Ping) {
    if (kind == MessageKind::Again) room.again[index] = true;
    room.lastActivity = nowMs;
    room.logBytes += entry.size();
    // Checked before the entry is stored. CloseRoom destroys room, so nothing may touch it
    // afterwards.
    if (room.logBytes > limits_.maxLogBytes) {
      CloseRoom(code, CloseCode::TooBig, "the room's match grew past its limit", effects);
      return;
    }
    room.log.push_back(entry);
  }
  const SeatState& other = room.seats[1 - SeatIndex(seat)];
  // On a new match, StartAgain has already queued its "match" text, so the others get that before
  // this Again.
  if (other.conn != 0) effects.sends.push_back({other.conn, entry, false});
  // Pings go to the other seat alone; they are not logged and do not keep an idle room open.
  if (kind != MessageKind::Ping) {
    for (ConnId watcher : room.watchers) effects.sends.push_back({watcher, entry, false});
  }
}

void Rooms::StartAgain(Room& room, RelayEffects& effects) {
  room.log.clear();
  room.logBytes = 0;
  // Both flags are cleared, so the next match again needs a message from each seat.
  room.again[0] = room.again[1] = false;
  ++room.match;
  const std::string said = "match " + std::to_string(room.match);
  for (const SeatState& seat : room.seats) {
    if (seat.conn != 0) effects.sends.push_back({seat.conn, said, true});
  }
  for (ConnId watcher : room.watchers) effects.sends.push_back({watcher, said, true});
}

void Rooms::Closed(ConnId conn, int64_t nowMs, RelayEffects& effects) {
  auto member = where_.find(conn);
  if (member == where_.end()) return;
  // Copied because the erase below destroys the member.
  const Member left = member->second;
  where_.erase(member);
  auto found = rooms_.find(left.code);
  if (found == rooms_.end()) return;
  Room& room = found->second;
  if (left.seat == Seat::Watch) {
    room.watchers.erase(conn);
    return;
  }
  SeatState& seat = room.seats[SeatIndex(left.seat)];
  if (seat.conn != conn) return;
  seat.conn = 0;
  // Starts the rejoinMs clock that Sweep checks. The token stays, and so does the room, even with
  // both seats empty.
  seat.leftAt = nowMs;
  const SeatState& other = room.seats[1 - SeatIndex(left.seat)];
  if (other.conn != 0) effects.sends.push_back({other.conn, "peer left", true});
}

// Removes the members along with the room, so the Closed that follows for each connection finds
// nothing. References to the room are dead after this call.
void Rooms::CloseRoom(const std::string& code, CloseCode why, const std::string& reason,
                      RelayEffects& effects) {
  auto found = rooms_.find(code);
  if (found == rooms_.end()) return;
  Room& room = found->second;
  for (const SeatState& seat : room.seats) {
    if (seat.conn == 0) continue;
    effects.closes.push_back({seat.conn, why, reason});
    where_.erase(seat.conn);
  }
  for (ConnId watcher : room.watchers) {
    effects.closes.push_back({watcher, why, reason});
    where_.erase(watcher);
  }
  rooms_.erase(found);
}

void Rooms::Sweep(int64_t nowMs, RelayEffects& effects) {
  // Rooms are gathered first because CloseRoom erases from the map being walked. The continue and
  // break below list each room once.
  std::vector<std::pair<std::string, std::string>> ending;
  for (const auto& [code, room] : rooms_) {
    if (nowMs - room.lastActivity >= limits_.idleMs) {
      ending.emplace_back(code, "the room was idle too long");
      continue;
    }
    for (const SeatState& seat : room.seats) {
      // A seat never taken has leftAt -1 and does not count, so a host may wait for a joiner until
      // the idle limit. With the default 60000, a seat left at 100000 ends the room at the first
      // sweep from 160000 on.
      if (seat.leftAt >= 0 && nowMs - seat.leftAt >= limits_.rejoinMs) {
        ending.emplace_back(code, "the other player left");
        break;
      }
    }
  }
  for (const auto& [code, reason] : ending) CloseRoom(code, CloseCode::RoomClosed, reason, effects);
  for (auto it = misses_.begin(); it != misses_.end();) {
    // Drops expired windows, so that addresses which never return do not pile up; erase returns
    // the next entry, keeping the loop valid.
    it = nowMs - it->second.windowStart >= 60000 ? misses_.erase(it) : std::next(it);
  }
}
