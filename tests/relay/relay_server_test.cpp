// The relay over real sockets on 127.0.0.1: the page's files, fresh codes, two
// seats and a watcher through WebSocket, and hostile clients cut off while
// another room plays on.
#include "relay/relay_server.h"

#include <utility>

#include <gtest/gtest.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "net/message.h"
#include "relay/running_relay.h"
#include "support/scratch_dir.h"

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

std::string KeyFrame(uint8_t code) {
  Message message = MessageOf(MessageKind::Key);
  message.key.code = code;
  return EncodeMessage(message);
}

// A blocking client with a time limit on every read, so a fault fails the test
// instead of hanging it.
class Client {
 public:
  Client(uint16_t port, const std::string& target) : ws_(io_) {
    beast::get_lowest_layer(ws_).connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    beast::get_lowest_layer(ws_).expires_after(std::chrono::seconds(5));
    ws_.handshake("127.0.0.1", target);
    ws_.binary(true);
  }

  void Send(const std::string& data) { ws_.write(asio::buffer(data)); }
  // For a frame the relay may cut off while it is still being written.
  void SendIgnoringCut(const std::string& data) {
    beast::error_code ignored;
    ws_.write(asio::buffer(data), ignored);
  }

  // The next frame, "text:..." or "bin:...", or "closed:CODE" once the relay closes.
  std::string Next() {
    beast::get_lowest_layer(ws_).expires_after(std::chrono::seconds(5));
    beast::flat_buffer buffer;
    beast::error_code ec;
    ws_.read(buffer, ec);
    if (ec == websocket::error::closed) return "closed:" + std::to_string(ws_.reason().code);
    if (ec) return "error:" + ec.message();
    return (ws_.got_text() ? "text:" : "bin:") + beast::buffers_to_string(buffer.data());
  }

  // Reads up to and including the first frame that starts with prefix.
  std::string Until(const std::string& prefix) {
    for (int i = 0; i < 50; ++i) {
      std::string frame = Next();
      if (frame.rfind(prefix, 0) == 0 || frame.rfind("closed:", 0) == 0 ||
          frame.rfind("error:", 0) == 0) {
        return frame;
      }
    }
    return "none";
  }

  websocket::stream<beast::tcp_stream>& Stream() { return ws_; }

 private:
  asio::io_context io_;
  websocket::stream<beast::tcp_stream> ws_;
};

// One plain HTTP GET; returns the status and fills body.
unsigned Get(uint16_t port, const std::string& target, std::string& body,
             std::string* type = nullptr) {
  asio::io_context io;
  beast::tcp_stream stream(io);
  stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  stream.expires_after(std::chrono::seconds(5));
  http::request<http::empty_body> request{http::verb::get, target, 11};
  request.set(http::field::host, "127.0.0.1");
  http::write(stream, request);
  beast::flat_buffer buffer;
  http::response<http::string_body> response;
  http::read(stream, buffer, response);
  body = response.body();
  if (type) *type = std::string(response[http::field::content_type]);
  return response.result_int();
}

TEST(RelayServer, ServesThePageAndFreshCodesAndNothingOutsideTheSite) {
  ScratchDir site;
  std::ofstream(site.Path("index.html")) << "<title>page</title>";
  std::ofstream(site.Path("dskduel.wasm")) << "wasm";
  RelayOptions options;
  options.site = site.Path("");
  RunningRelay relay(options);
  std::string body;
  std::string type;
  EXPECT_EQ(Get(relay.Port(), "/", body, &type), 200u);
  EXPECT_EQ(body, "<title>page</title>");
  EXPECT_EQ(type, "text/html; charset=utf-8");
  EXPECT_EQ(Get(relay.Port(), "/dskduel.wasm?v=1", body, &type), 200u);
  EXPECT_EQ(type, "application/wasm");
  EXPECT_EQ(Get(relay.Port(), "/new", body), 200u);
  ASSERT_EQ(body.size(), std::string("{\"code\":\"ABCDEF\"}\n").size()) << body;
  for (const char* outside : {"/../etc/passwd", "/%2e%2e/x", "/.hidden", "/missing.js", "/a//b"}) {
    EXPECT_EQ(Get(relay.Port(), outside, body), 404u) << outside;
  }
}

TEST(RelayServer, TwoPlayersAndAWatcherMeetInARoom) {
  RunningRelay relay({});
  Client host(relay.Port(), "/room/abc234?seat=host");
  EXPECT_EQ(host.Next().rfind("text:seat host ABC234 ", 0), 0u);
  EXPECT_EQ(host.Next(), "text:live");
  host.Send(KeyFrame('c'));
  Client joiner(relay.Port(), "/room/ABC234?seat=join");
  EXPECT_EQ(joiner.Next().rfind("text:seat join ABC234 ", 0), 0u);
  EXPECT_EQ(joiner.Next(), "bin:H" + KeyFrame('c'));
  EXPECT_EQ(joiner.Until("text:peer"), "text:peer here");
  EXPECT_EQ(host.Next(), "text:peer joined");

  Client watcher(relay.Port(), "/room/ABC234?seat=watch");
  EXPECT_EQ(watcher.Until("text:live"), "text:live");
  joiner.Send(KeyFrame('4'));
  EXPECT_EQ(host.Next(), "bin:J" + KeyFrame('4'));
  EXPECT_EQ(watcher.Next(), "bin:J" + KeyFrame('4'));

  // A third player is turned away; the room plays on.
  Client third(relay.Port(), "/room/ABC234?seat=join");
  EXPECT_EQ(third.Next(), "closed:4003");
  // A watcher that sends keys is closed, and nothing of it reaches the players.
  watcher.Send(KeyFrame('9'));
  EXPECT_EQ(watcher.Until("closed:"), "closed:1008");
  host.Send(KeyFrame('5'));
  EXPECT_EQ(joiner.Next(), "bin:H" + KeyFrame('5'));
}

TEST(RelayServer, HostileClientsAreClosedWhileAnotherRoomPlays) {
  RelayOptions options;
  options.maxConnectionsPerAddress = 12;
  options.maxQueuedBytes = 8 * 1024;
  RunningRelay relay(options);
  Client host(relay.Port(), "/room/GQQD22?seat=host");
  Client joiner(relay.Port(), "/room/GQQD22?seat=join");
  host.Until("text:peer");
  joiner.Until("text:peer");
  auto stillPlays = [&](uint8_t key) {
    host.Send(KeyFrame(key));
    return joiner.Next() == "bin:H" + KeyFrame(key);
  };

  {  // An oversized frame.
    Client big(relay.Port(), "/room/BAD222?seat=host");
    big.Until("text:live");
    big.SendIgnoringCut(std::string(4096, 'x'));
    // Closed with "too big", or cut while its frame was still arriving.
    const std::string end = big.Until("closed:");
    EXPECT_TRUE(end == "closed:1009" || end.rfind("error:", 0) == 0) << end;
  }
  EXPECT_TRUE(stillPlays('1'));
  {  // Garbage in a frame of a fine size, and a text frame.
    Client junk(relay.Port(), "/room/BAD223?seat=host");
    junk.Until("text:live");
    junk.Send("\x00\x05garbage");
    EXPECT_EQ(junk.Until("closed:"), "closed:1002");
  }
  EXPECT_TRUE(stillPlays('2'));
  {  // A frame sent in fragments is one frame: a fragmented key is fine.
    Client fragments(relay.Port(), "/room/FRAG22?seat=host");
    fragments.Until("text:live");
    const std::string key = KeyFrame('7');
    fragments.Stream().write_some(false, asio::buffer(key.data(), 2));
    fragments.Stream().write_some(true, asio::buffer(key.data() + 2, key.size() - 2));
    Client watcher(relay.Port(), "/room/FRAG22?seat=watch");
    EXPECT_EQ(watcher.Until("bin:"), "bin:H" + key);
  }
  EXPECT_TRUE(stillPlays('3'));
  {  // More connections from one address than it may hold: the rest are refused at once.
    std::vector<std::unique_ptr<asio::io_context>> ios;
    std::vector<std::unique_ptr<tcp::socket>> sockets;
    int refused = 0;
    for (int i = 0; i < 40; ++i) {
      ios.push_back(std::make_unique<asio::io_context>());
      sockets.push_back(std::make_unique<tcp::socket>(*ios.back()));
      sockets.back()->connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), relay.Port()));
    }
    for (auto& socket : sockets) {
      char byte = 0;
      beast::error_code ec;
      socket->write_some(asio::buffer("GET / HTTP/1.1\r\n\r\n", 18), ec);
      socket->read_some(asio::buffer(&byte, 1), ec);
      if (ec) ++refused;
    }
    EXPECT_GE(refused, 40 - 12);
  }
  EXPECT_TRUE(stillPlays('4'));
}

// Ten thousand connections from one address held open at once: past its few
// the relay refuses each at once, so it neither runs out of descriptors nor
// stops serving the room that plays meanwhile.
TEST(RelayServer, TenThousandConnectionsFromOneAddressAreRefusedAndPlayGoesOn) {
  // The test holds its side of every connection; the relay shares the process.
  rlimit files{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
  constexpr rlim_t kWanted = 10'000;
  constexpr rlim_t kSpare = 200;  // the relay's own, the clients', the test runner's
  files.rlim_cur = std::min<rlim_t>(files.rlim_max, kWanted + kSpare);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &files), 0);
  if (files.rlim_cur < kWanted + kSpare) {
    GTEST_SKIP() << "only " << files.rlim_cur << " descriptors a process here";
  }
  RelayOptions options;
  options.maxConnectionsPerAddress = 12;
  RunningRelay relay(options);
  Client host(relay.Port(), "/room/MANY22?seat=host");
  Client joiner(relay.Port(), "/room/MANY22?seat=join");
  host.Until("text:peer");
  joiner.Until("text:peer");

  asio::io_context io;
  std::vector<tcp::socket> sockets;
  sockets.reserve(kWanted);
  const tcp::endpoint relayEnd(asio::ip::make_address("127.0.0.1"), relay.Port());
  for (rlim_t i = 0; i < kWanted; ++i) {
    sockets.emplace_back(io);
    sockets.back().connect(relayEnd);
  }
  host.Send(KeyFrame('5'));
  EXPECT_EQ(joiner.Next(), "bin:H" + KeyFrame('5')) << "the room stopped while the flood was held";

  int refused = 0;
  for (tcp::socket& socket : sockets) {
    char byte = 0;
    beast::error_code ec;
    socket.write_some(asio::buffer("GET / HTTP/1.1\r\n\r\n", 18), ec);
    socket.read_some(asio::buffer(&byte, 1), ec);
    if (ec) ++refused;
  }
  // The two players count against their address too.
  EXPECT_GE(refused, static_cast<int>(kWanted) - 12);
  sockets.clear();
  host.Send(KeyFrame('6'));
  EXPECT_EQ(joiner.Next(), "bin:H" + KeyFrame('6'));
}

// A watcher that never reads while its room sends megabytes is cut off once its
// queue passes the limit; the relay goes on for everyone else.
TEST(RelayServer, AClientThatReadsNothingIsCutOff) {
  RelayOptions options;
  options.maxQueuedBytes = 64 * 1024;
  options.limits.messagesPerSecond = 1e6;
  options.limits.messageBurst = 1e6;
  options.limits.maxLogBytes = 64 * 1024 * 1024;
  RunningRelay relay(options);
  Client host(relay.Port(), "/room/SXMW22?seat=host");
  host.Until("text:live");
  Client slow(relay.Port(), "/room/SXMW22?seat=watch");
  Message hello = MessageOf(MessageKind::Hello);
  hello.hello.program = "1.0";
  hello.hello.fromHost = true;
  for (int i = 0; i < 8; ++i)
    hello.hello.words.push_back(std::string(60, static_cast<char>('a' + i)));
  const std::string big = EncodeMessage(hello);
  constexpr int kSent = 20000;  // about 11 MB, past what the sockets between them hold
  for (int i = 0; i < kSent; ++i) host.Send(big);
  int received = 0;
  std::string last;
  while ((last = slow.Next()).rfind("bin:", 0) == 0 || last.rfind("text:", 0) == 0) ++received;
  EXPECT_LT(received, kSent);
  // Cut, not closed politely: the relay does not wait on a client that does not read.
  EXPECT_EQ(last.rfind("error:", 0), 0u) << last;
  // The relay plays on for everyone else.
  Client other(relay.Port(), "/room/THER22?seat=host");
  other.Until("text:live");
  Client watcher(relay.Port(), "/room/THER22?seat=watch");
  watcher.Until("text:live");
  other.Send(KeyFrame('1'));
  EXPECT_EQ(watcher.Next(), "bin:H" + KeyFrame('1'));
}

}  // namespace
