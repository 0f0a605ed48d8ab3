// Load for one relay process: ROOMS rooms, each a host and a joiner over
// WebSocket on 127.0.0.1, first held idle, then playing, each side sending a
// key a second. Prints the forwarding delay's median and 99th percentile, and
// leaves the relay's CPU and memory to the script that runs it (load.sh).
// The rooms are shared among THREADS event loops (4 unless given).
//
// usage: dskduel_relay_load PORT ROOMS IDLE_SECONDS PLAY_SECONDS [THREADS]
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/message.h"

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// How fast rooms are opened, all workers together.
constexpr std::size_t kRoomsPerSecond = 1000;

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

// A worker's own delays; the counts are read by the main thread meanwhile.
struct Stats {
  std::vector<double> delaysMs;
  std::atomic<std::size_t> ready{0};
  std::atomic<std::size_t> failed{0};
};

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

  // Called once the relay gives this player its seat: the joiner of a room is
  // started only then, as a joiner before its host finds no room (and enough
  // of those from one address are refused for a minute).
  void OnSeated(std::function<void()> seated) { seated_ = std::move(seated); }

  // Sends one key; the other side notes its delay when it arrives.
  void SendKey() {
    if (!ready_ || writing_) return;
    if (auto other = other_.lock()) other->expected_.push_back(Clock::now());
    writing_ = true;
    ws_.async_write(asio::buffer(kKey),
                    [self = shared_from_this()](beast::error_code ec, std::size_t) {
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
      self->buffer_.consume(self->buffer_.size());
      if (self->ws_.got_text()) {
        if (frame.rfind("seat", 0) == 0 && self->seated_) {
          auto seated = std::move(self->seated_);
          self->seated_ = nullptr;
          seated();
        }
        if (frame.rfind("peer", 0) == 0 && !self->ready_) {
          self->ready_ = true;
          ++self->stats_.ready;
        }
      } else if (!self->expected_.empty()) {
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
  std::weak_ptr<Player> other_;
  std::function<void()> seated_;
  std::deque<Clock::time_point> expected_;
  bool ready_ = false;
  bool writing_ = false;
  bool failed_ = false;
};

// One thread's share of the rooms, on its own event loop: one loop for twenty
// thousand connections would measure the load program, not the relay.
struct Worker {
  asio::io_context io;
  Stats stats;
  std::vector<std::shared_ptr<Player>> players;
  std::thread thread;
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
  if (argc != 5 && argc != 6) {
    std::fprintf(stderr, "usage: %s PORT ROOMS IDLE_SECONDS PLAY_SECONDS [THREADS]\n", argv[0]);
    return 2;
  }
  const auto port = static_cast<uint16_t>(std::atoi(argv[1]));
  const auto rooms = static_cast<std::size_t>(std::atol(argv[2]));
  const int idleSeconds = std::atoi(argv[3]);
  const int playSeconds = std::atoi(argv[4]);
  const auto threads = static_cast<std::size_t>(argc == 6 ? std::max(1, std::atoi(argv[5])) : 4);
  std::vector<std::unique_ptr<Worker>> workers;
  for (std::size_t t = 0; t < threads; ++t) workers.push_back(std::make_unique<Worker>());

  // Each worker opens its share of the rooms a few every 20 ms, so that the
  // relay's accept queue and handshake limit are not the things measured, and
  // holds them until the main thread says to play.
  std::atomic<bool> play{false};
  for (std::size_t t = 0; t < threads; ++t) {
    Worker& w = *workers[t];
    w.thread = std::thread([&w, &play, t, threads, rooms, port, playSeconds] {
      const auto perTick = std::max<std::size_t>(1, kRoomsPerSecond / 50 / threads);
      for (std::size_t room = t; room < rooms;) {
        for (std::size_t i = 0; i < perTick && room < rooms; ++i, room += threads) {
          auto host = std::make_shared<Player>(w.io, w.stats);
          auto joiner = std::make_shared<Player>(w.io, w.stats);
          host->Pair(joiner);
          joiner->Pair(host);
          const std::string where = "/room/" + Code(room);
          host->OnSeated([joiner, port, where] { joiner->Start(port, where + "?seat=join"); });
          host->Start(port, where + "?seat=host");
          w.players.push_back(host);
          w.players.push_back(joiner);
        }
        w.io.run_for(std::chrono::milliseconds(20));
      }
      while (!play.load()) w.io.run_for(std::chrono::milliseconds(20));
      if (w.players.empty()) return;
      // Each player sends a key a second, the players spread evenly over the second.
      const auto start = Clock::now();
      std::size_t next = 0;
      const double perMs = static_cast<double>(w.players.size()) / 1000.0;
      while (Clock::now() - start < std::chrono::seconds(playSeconds)) {
        const double elapsedMs =
            std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        const auto due = static_cast<std::size_t>(elapsedMs * perMs);
        for (; next < due; ++next) w.players[next % w.players.size()]->SendKey();
        w.io.run_for(std::chrono::milliseconds(1));
      }
      w.io.run_for(std::chrono::milliseconds(500));
    });
  }
  const auto count = [&workers](auto field) {
    std::size_t sum = 0;
    for (const auto& w : workers) sum += (w->stats.*field).load();
    return sum;
  };
  const auto deadline = Clock::now() + std::chrono::seconds(120);
  while (count(&Stats::ready) + count(&Stats::failed) < 2 * rooms && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::printf("connected: %zu of %zu connections ready, %zu failed\n", count(&Stats::ready),
              2 * rooms, count(&Stats::failed));
  std::printf("idle: holding for %d s\n", idleSeconds);
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
  std::printf("playing: %d s\n", playSeconds);
  std::fflush(stdout);
  play = true;
  std::vector<double> delays;
  for (auto& w : workers) {
    w->thread.join();
    delays.insert(delays.end(), w->stats.delaysMs.begin(), w->stats.delaysMs.end());
  }
  std::printf("forwarded: %zu keys, delay median %.3f ms, p99 %.3f ms, failed connections %zu\n",
              delays.size(), Percentile(delays, 0.5), Percentile(delays, 0.99),
              count(&Stats::failed));
  return 0;
}
