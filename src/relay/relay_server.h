// The relay as a network server: one process is a whole site. It serves the
// web page's files over HTTP, hands out fresh room codes at /new, and takes
// WebSocket connections at /room/CODE?seat=host|join|watch[&token=T], whose
// frames it passes to Rooms.
//
// DEPENDENCIES: Boost.Beast on Boost.Asio (headers only), one thread: Run
// blocks on it until Stop is called from any thread.
// LIMITATIONS: plain HTTP and WebSocket; TLS is a proxy's job in front of it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "relay/rooms.h"

struct RelayOptions {
  std::string address = "127.0.0.1";
  uint16_t port = 8080;  // 0: any free one (Port() tells which)
  std::string site;      // the web page's folder; "" serves no files
  RelayLimits limits;
  std::size_t maxConnections = 50000;
  std::size_t maxConnectionsPerAddress = 64;
  std::size_t maxQueuedBytes = 256 * 1024;  // for a client that does not read
  int greetingMs = 10000;  // an HTTP request or WebSocket handshake must be whole by then
};

class RelayServer {
 public:
  explicit RelayServer(RelayOptions options);
  ~RelayServer();  // NOLINT(bugprone-exception-escape): see the definition
  RelayServer(const RelayServer&) = delete;
  RelayServer& operator=(const RelayServer&) = delete;

  // Binds the listening socket. False with a one-line reason.
  bool Listen(std::string& error);
  uint16_t Port() const;

  // Serves until Stop. Call from one thread only.
  void Run();
  // Safe from any thread and from a signal handler's helper thread.
  void Stop();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};
