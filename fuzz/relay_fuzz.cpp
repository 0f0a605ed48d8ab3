// Drives the relay's rooms with what hostile clients could do: each input is a
// list of steps (open a seat with a code and maybe a token, send a frame of any
// bytes, go away, let time pass). The relay must never send to a connection it
// closed or that went away, never pass on anything a watcher sent, never hold
// more rooms than its limit, and never pass on a frame it did not check.
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "net/message.h"
#include "relay/rooms.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "relay rooms: %s\n", what);
    std::abort();
  }
}

struct Input {
  const uint8_t* data;
  size_t size;
  size_t pos = 0;
  uint8_t Byte() { return pos < size ? data[pos++] : 0; }
  bool More() const { return pos < size; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RelayLimits limits;
  limits.maxRooms = 3;
  limits.maxWatchers = 2;
  limits.maxLogBytes = 512;
  limits.idleMs = 4000;
  limits.rejoinMs = 1500;
  limits.messageBurst = 20;
  limits.wrongCodesPerMinute = 4;
  Rooms rooms(limits, 1);
  Input in{data, size};
  const std::vector<std::string> codes = {"ABC234", "XYZ789", "QQQ222", "abc234", "ABC23"};
  std::set<ConnId> open;      // accepted by the relay and not closed since
  std::set<ConnId> watchers;  // which of them are watchers
  std::vector<std::string> tokens;
  int64_t now = 0;
  ConnId next = 1;
  while (in.More()) {
    RelayEffects effects;
    const uint8_t step = in.Byte();
    bool fromWatcher = false;
    switch (step % 4) {
      case 0: {
        const ConnId conn = next++;
        const Seat seat = static_cast<Seat>(in.Byte() % 3);
        const std::string& code = codes[in.Byte() % codes.size()];
        const uint8_t pick = in.Byte();
        std::string token;
        if (pick % 3 == 1 && !tokens.empty()) token = tokens[pick % tokens.size()];
        if (pick % 3 == 2) token = "guess";
        const std::string address = (pick & 0x80) != 0 ? "a" : "b";
        if (rooms.Open(conn, address, code, seat, token, now, effects)) {
          open.insert(conn);
          if (seat == Seat::Watch) watchers.insert(conn);
        }
        break;
      }
      case 1: {
        if (open.empty()) break;
        auto it = open.begin();
        std::advance(it, in.Byte() % open.size());
        const ConnId conn = *it;
        fromWatcher = watchers.count(conn) != 0;
        const size_t length = in.Byte();
        std::string frame;
        for (size_t i = 0; i < length && in.More(); ++i) frame += static_cast<char>(in.Byte());
        rooms.Receive(conn, frame, (step & 0x10) != 0, now, effects);
        break;
      }
      case 2: {
        if (open.empty()) break;
        auto it = open.begin();
        std::advance(it, in.Byte() % open.size());
        const ConnId conn = *it;
        open.erase(conn);
        watchers.erase(conn);
        rooms.Closed(conn, now, effects);
        break;
      }
      case 3:
        now += in.Byte() * 20;
        rooms.Sweep(now, effects);
        break;
    }
    Check(rooms.RoomCount() <= limits.maxRooms, "more rooms than the limit");
    for (const RelaySend& send : effects.sends) {
      Check(open.count(send.to) != 0, "sent to a connection that is not open");
      if (send.text) {
        if (send.data.rfind("seat ", 0) == 0)
          tokens.push_back(send.data.substr(send.data.rfind(' ') + 1));
        continue;
      }
      Check(!fromWatcher, "passed on what a watcher sent");
      Check(send.data.size() >= 4 && send.data.size() <= kMaxFrame + 3,
            "passed on an unchecked frame");
      Check(send.data[0] == 'H' || send.data[0] == 'J', "a frame without its seat");
      MessageReader reader;
      std::vector<Message> out;
      std::string error;
      Check(reader.Feed(reinterpret_cast<const uint8_t*>(send.data.data()) + 1,
                        send.data.size() - 1, out, error) &&
                out.size() == 1,
            "passed on a malformed message");
    }
    for (const RelayClose& close : effects.closes) {
      open.erase(close.who);
      watchers.erase(close.who);
      // The server tells the rooms when a connection it closed is gone.
      RelayEffects after;
      rooms.Closed(close.who, now, after);
      for (const RelaySend& send : after.sends)
        Check(open.count(send.to) != 0, "told a closed connection");
    }
  }
  return 0;
}
