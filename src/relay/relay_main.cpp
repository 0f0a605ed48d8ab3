// dskduel-relay: rooms for two players who cannot reach each other directly,
// and the web page, from one process.
#include <boost/asio/signal_set.hpp>

#include <charconv>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "relay/relay_server.h"

namespace {

// Reads the command line into RelayOptions, opens a RelayServer's port and serves until SIGINT,
// SIGTERM or SIGHUP arrives. The exit code is 0 after help or a normal stop, 1 when listening
// fails and 2 for a bad command line. The main thread stays in Run while a second one waits for
// the signal and calls Stop.
constexpr const char* kUsage =
    "usage: dskduel-relay [--listen ADDR] [--port N] [--site DIR] [--max-rooms N]\n"
    "  --listen ADDR   the address to listen on (default 127.0.0.1; :: or 0.0.0.0 for all)\n"
    "  --port N        the TCP port (default 8080; 0 picks a free one, printed on stdout)\n"
    "  --site DIR      the web page's folder to serve (build-web/site)\n"
    "  --max-rooms N   rooms held at once (default 20000)\n"
    "  --max-per-address N  connections from one address at once (default 64)\n";

// The whole text must be digits: "80x" stops before the end, and a sign, a space or an empty text
// fails in from_chars. On false, out may still have changed, as with 70000 for a port.
bool ParseNumber(const std::string& text, unsigned long max, unsigned long& out) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end && !text.empty() && out <= max;
}

}  // namespace

int main(int argc, char** argv) {
  RelayOptions options;
  const std::vector<std::string> args(argv + 1, argv + argc);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-h" || arg == "--help") {
      std::cout << kUsage;
      return 0;
    }
    // Apart from help, each option takes a value, so a last argument standing alone is an error
    // whatever it is.
    if (i + 1 >= args.size()) {
      std::cerr << "dskduel-relay: " << arg
                << (arg.rfind("--", 0) == 0 ? " needs a value\n" : ": not an option\n") << kUsage;
      return 2;
    }
    const std::string& value = args[++i];
    unsigned long number = 0;
    if (arg == "--listen") {
      options.address = value;
    } else if (arg == "--port" && ParseNumber(value, 65535, number)) {
      options.port = static_cast<uint16_t>(number);
    } else if (arg == "--site") {
      options.site = value;
    } else if (arg == "--max-rooms" && ParseNumber(value, 10000000, number) && number > 0) {
      options.limits.maxRooms = number;
    } else if (arg == "--max-per-address" && ParseNumber(value, 10000000, number) && number > 0) {
      options.maxConnectionsPerAddress = number;
    } else {
      std::cerr << "dskduel-relay: bad option " << arg << " " << value << "\n" << kUsage;
      return 2;
    }
  }
  RelayServer server(options);
  std::string error;
  if (!server.Listen(error)) {
    std::cerr << "dskduel-relay: " << error << "\n";
    return 1;
  }
  // Port() gives the port really bound, which differs from options.port when that is 0; endl
  // flushes, so a program reading through a pipe sees it at once.
  std::cout << "dskduel-relay: listening on " << options.address << " port " << server.Port()
            << std::endl;
  // The ending signals stop the server from a thread of their own, so that
  // Run can end cleanly with every connection closed.
  sigset_t ending;
  sigemptyset(&ending);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ending, sig);
  // Blocked before the waiter starts, because a new thread inherits the mask; an unblocked signal
  // would end the process by default instead of reaching sigwait.
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);
  // Writing to a connection the other side has closed then returns an error instead of ending the
  // whole process.
  std::signal(SIGPIPE, SIG_IGN);
  std::thread waiter([&] {
    int sig = 0;
    sigwait(&ending, &sig);
    server.Stop();
  });
  server.Run();
  // Run only returns after Stop, so the waiter has its signal already.
  waiter.join();
  return 0;
}
