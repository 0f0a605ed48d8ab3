// A relay on a free port of 127.0.0.1, serving on a thread of its own for a
// test, and a TCP pipe in front of it that a test can cut to drop a client.
#pragma once

#include <utility>

#include <boost/asio.hpp>

#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "relay/relay_server.h"

// A relay on a free port of 127.0.0.1, on a thread of its own for the test.
class RunningRelay {
 public:
  explicit RunningRelay(RelayOptions options) : server_(Loopback(std::move(options))) {
    std::string error;
    if (!server_.Listen(error)) throw std::runtime_error(error);
    thread_ = std::thread([this] { server_.Run(); });
  }
  ~RunningRelay() {
    server_.Stop();
    thread_.join();
  }
  uint16_t Port() const { return server_.Port(); }

 private:
  static RelayOptions Loopback(RelayOptions options) {
    options.address = "127.0.0.1";
    options.port = 0;
    return options;
  }
  RelayServer server_;
  std::thread thread_;
};

// Passes bytes between each client and the relay until Cut, which drops every
// connection through it; new ones are passed on again.
class CuttablePipe {
 public:
  explicit CuttablePipe(uint16_t to)
      : to_(to), acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
    Accept();
    thread_ = std::thread([this] { io_.run(); });
  }
  ~CuttablePipe() {
    boost::asio::post(io_, [this] {
      boost::system::error_code ignored;
      acceptor_.close(ignored);
      CutNow();
    });
    thread_.join();
  }
  uint16_t Port() const { return acceptor_.local_endpoint().port(); }
  void Cut() {
    boost::asio::post(io_, [this] { CutNow(); });
  }

 private:
  using Socket = boost::asio::ip::tcp::socket;
  struct Pair {
    explicit Pair(boost::asio::io_context& io) : client(io), relay(io) {}
    Socket client;
    Socket relay;
    std::array<char, 4096> up{};
    std::array<char, 4096> down{};
  };

  void Accept() {
    auto pair = std::make_shared<Pair>(io_);
    acceptor_.async_accept(pair->client, [this, pair](boost::system::error_code ec) {
      if (ec) return;
      pair->relay.async_connect({boost::asio::ip::make_address("127.0.0.1"), to_},
                                [this, pair](boost::system::error_code ec2) {
                                  if (ec2) return;
                                  pairs_.push_back(pair);
                                  Pump(pair, pair->client, pair->relay, pair->up);
                                  Pump(pair, pair->relay, pair->client, pair->down);
                                });
      Accept();
    });
  }

  void Pump(std::shared_ptr<Pair> pair, Socket& from, Socket& to, std::array<char, 4096>& buffer) {
    from.async_read_some(
        boost::asio::buffer(buffer),
        [this, pair, &from, &to, &buffer](boost::system::error_code ec, std::size_t n) {
          if (ec) return Close(*pair);
          boost::asio::async_write(
              to, boost::asio::buffer(buffer.data(), n),
              [this, pair, &from, &to, &buffer](boost::system::error_code ec2, std::size_t) {
                if (ec2) return Close(*pair);
                Pump(pair, from, to, buffer);
              });
        });
  }

  static void Close(Pair& pair) {
    boost::system::error_code ignored;
    pair.client.close(ignored);
    pair.relay.close(ignored);
  }

  void CutNow() {
    for (auto& pair : pairs_) Close(*pair);
    pairs_.clear();
  }

  uint16_t to_;
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::vector<std::shared_ptr<Pair>> pairs_;
  std::thread thread_;
};
