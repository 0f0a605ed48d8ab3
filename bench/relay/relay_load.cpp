// Load for one relay process: ROOMS rooms, each a host and a joiner over
// WebSocket on 127.0.0.1, first held idle, then playing, each side sending a
// key a second. Prints the forwarding delay's median and 99th percentile, and
// leaves the relay's CPU and memory to the script that runs it (load.sh).
//
// usage: dskduel_relay_load PORT ROOMS IDLE_SECONDS PLAY_SECONDS
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "net/message.h"

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// Writes the room number in base 31, lowest digit first, padded to six characters with '2': room 0
// gives "222222", room 1 "322222" and room 31 "232222". Numbers below 31^6 therefore never share a
// code.
std::string Code(std::size_t room) {
  static constexpr std::string_view kAlphabet = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
  std::string code;
  for (int i = 0; i < 6; ++i) {
    code += kAlphabet[room % kAlphabet.size()];
    room /= kAlphabet.size();
  }
  return code;
}

// One instance is shared by all players without a lock, since their handlers run only while main,
// on its single thread, runs the io_context.
struct Stats {
  std::vector<double> delaysMs;
  std::size_t ready = 0;
  std::size_t failed = 0;
};

// One end of a room. Each pending handler holds a shared_ptr to its player, so the object outlives
// its operations.
class Player : public std::enable_shared_from_this<Player> {
 public:
  Player(asio::io_context& io, Stats& stats) : ws_(io), stats_(stats) {}

  void Start(uint16_t port, std::string target) {
    // Kept in a member because the handshake reads it only once the connect has completed, after
    // the parameter is gone.
    target_ = std::move(target);
    beast::get_lowest_layer(ws_).async_connect(
        tcp::endpoint(asio::ip::make_address("127.0.0.1"), port),
        [self = shared_from_this()](beast::error_code ec) {
          if (ec) return self->Fail();
          self->ws_.async_handshake("127.0.0.1", self->target_, [self](beast::error_code ec2) {
            if (ec2) return self->Fail();
            // Keys go out as binary frames; Read takes text frames for the relay's notices and
            // binary ones for forwarded keys.
            self->ws_.binary(true);
            self->Read();
          });
        });
  }

  void Pair(std::shared_ptr<Player> other) { other_ = std::move(other); }

  // Sends one key; the other side notes its delay when it arrives.
  void SendKey() {
    // The stream allows one write at a time, so a key due during another write is dropped, not
    // queued.
    if (!ready_ || writing_) return;
    // The send time goes into the receiver's queue before the write starts, so the delay covers
    // the whole way from this call to the other side's read handler.
    if (auto other = other_.lock()) other->expected_.push_back(Clock::now());
    writing_ = true;
    ws_.async_write(asio::buffer(kKey), [self = shared_from_this()](beast::error_code ec, std::size_t) {
      self->writing_ = false;
      if (ec) self->Fail();
    });
  }

  bool Ready() const { return ready_; }

 private:
  void Read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return self->Fail();
      const std::string frame = beast::buffers_to_string(self->buffer_.data());
      // The buffer appends, so without this the next frame would be read with this one still in
      // front of it.
      self->buffer_.consume(self->buffer_.size());
      if (self->ws_.got_text()) {
        // Only the first "peer" notice counts, which keeps ready at one per connection at most.
        if (frame.rfind("peer", 0) == 0 && !self->ready_) {
          self->ready_ = true;
          ++self->stats_.ready;
        }
      } else if (!self->expected_.empty()) {
        // Keys arrive in the order they were sent, so the oldest time belongs to this frame.
        const auto sent = self->expected_.front();
        self->expected_.pop_front();
        self->stats_.delaysMs.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
      }
      self->Read();
    });
  }

  void Fail() {
    // A pending read and a pending write can both report the same broken connection; it counts
    // once.
    if (failed_) return;
    failed_ = true;
    ++stats_.failed;
  }

  // Encoded once and static, because asio::buffer only refers to the bytes, which must last until
  // the write completes.
  static inline const std::string kKey = [] {
    Message key = MessageOf(MessageKind::Key);
    key.key.code = '5';
    return EncodeMessage(key);
  }();

  websocket::stream<beast::tcp_stream> ws_;
  Stats& stats_;
  std::string target_;
  beast::flat_buffer buffer_;
  // Weak, since two players owning each other would never be freed.
  std::weak_ptr<Player> other_;
  std::deque<Clock::time_point> expected_;
  bool ready_ = false;
  bool writing_ = false;
  bool failed_ = false;
};

// Takes a copy to sort and rounds the rank down: for four values and p = 0.5 the index is 1.5, cut
// to 1, the second smallest.
double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s PORT ROOMS IDLE_SECONDS PLAY_SECONDS\n", argv[0]);
    return 2;
  }
  const auto port = static_cast<uint16_t>(std::atoi(argv[1]));
  const auto rooms = static_cast<std::size_t>(std::atol(argv[2]));
  const int idleSeconds = std::atoi(argv[3]);
  const int playSeconds = std::atoi(argv[4]);
  asio::io_context io;
  Stats stats;
  std::vector<std::shared_ptr<Player>> players;
  // Connections are opened a room at a time, a few hundred rooms a tick, so the
  // relay's accept queue is not the thing measured.
  std::size_t opened = 0;
  asio::steady_timer timer(io);
  // Opens up to 200 rooms, then rearms the timer for 20 ms until all are open. It captures main's
  // locals by reference, and main keeps them alive while the io_context runs.
  std::function<void()> openSome = [&] {
    for (int i = 0; i < 200 && opened < rooms; ++i, ++opened) {
      auto host = std::make_shared<Player>(io, stats);
      auto joiner = std::make_shared<Player>(io, stats);
      host->Pair(joiner);
      joiner->Pair(host);
      host->Start(port, "/room/" + Code(opened) + "?seat=host");
      joiner->Start(port, "/room/" + Code(opened) + "?seat=join");
      players.push_back(host);
      players.push_back(joiner);
    }
    if (opened < rooms) {
      timer.expires_after(std::chrono::milliseconds(20));
      timer.async_wait([&](beast::error_code) { openSome(); });
    }
  };
  openSome();
  const auto deadline = Clock::now() + std::chrono::seconds(120);
  // Runs the handlers in slices of 100 ms, so that the counts and the deadline are looked at
  // between them.
  while (stats.ready + stats.failed < 2 * rooms && Clock::now() < deadline) {
    io.run_for(std::chrono::milliseconds(100));
  }
  std::printf("connected: %zu of %zu connections ready, %zu failed\n", stats.ready, 2 * rooms,
              stats.failed);
  std::fflush(stdout);
  std::printf("idle: holding for %d s\n", idleSeconds);
  std::fflush(stdout);
  // The pending reads stay active here, so pings from the relay are still answered.
  io.run_for(std::chrono::seconds(idleSeconds));
  std::printf("playing: %d s\n", playSeconds);
  std::fflush(stdout);
  // Each player sends a key a second, the players spread evenly over the second.
  const auto start = Clock::now();
  std::size_t next = 0;
  // Keys due per millisecond over all players: 2000 players give 2, so 500 keys are due after 250
  // ms.
  const double perMs = static_cast<double>(players.size()) / 1000.0;
  while (Clock::now() - start < std::chrono::seconds(playSeconds)) {
    const double elapsedMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // Counted from the start rather than per pass, so a slow pass is made up by the next one and
    // the rate does not drift. With no players nothing is due, and the modulo below is never
    // reached.
    const auto due = static_cast<std::size_t>(elapsedMs * perMs);
    for (; next < due; ++next) players[next % players.size()]->SendKey();
    io.run_for(std::chrono::milliseconds(1));
  }
  // Lets keys still on their way arrive and be counted before the delays are summed up.
  io.run_for(std::chrono::milliseconds(500));
  std::printf("forwarded: %zu keys, delay median %.3f ms, p99 %.3f ms, failed connections %zu\n",
              stats.delaysMs.size(), Percentile(stats.delaysMs, 0.5), Percentile(stats.delaysMs, 0.99),
              stats.failed);
  return 0;
}
