// The relay connection's network thread: asks for a room, holds the seat,
// keeps the game's keep-alive going, and takes the seat back after a drop,
// catching up from the room's log so that no message is lost or doubled.
#include "net/relay_link.h"

// Asio's headers need <utility> first under C++20.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <charconv>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "net/link_inbox.h"

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// How often a room is asked for again when another relay took its code first.
constexpr int kCodeTries = 5;
// How long to wait before taking a dropped seat back, and how long to keep trying.
constexpr int kRetryMs = 500;
// Sits just under the minute for which the relay keeps a seat. Ping also adds it to the silence it
// allows while the other player is away.
constexpr int kRejoinMs = 55000;

// The relay's reason for a close, in words for the player.
std::string CloseNote(const websocket::close_reason& reason) {
  if (reason.reason.empty())
    return "the relay closed the connection (" + std::to_string(reason.code) + ")";
  return std::string(reason.reason.data(), reason.reason.size());
}

}  // namespace

bool ParseRelayAddress(const std::string& text, RelayAddress& out, std::string& error) {
  std::string rest = text;
  if (rest.rfind("ws://", 0) == 0) rest = rest.substr(5);
  // TLS is the job of the proxy in front of a relay, which keeps a plain port
  // for games like this one.
  if (rest.rfind("wss://", 0) == 0) {
    error = "a relay is named ws://HOST[:PORT], not " + text +
            ": the game speaks no TLS; use the plain port of the relay's proxy";
    return false;
  }
  if (rest.find("://") != std::string::npos) {
    error = "a relay is named ws://HOST[:PORT], not " + text;
    return false;
  }
  if (!rest.empty() && rest.back() == '/') rest.pop_back();
  RelayAddress address;
  std::size_t colon = rest.rfind(':');
  if (!rest.empty() && rest.front() == '[') {
    const std::size_t close = rest.find(']');
    if (close == std::string::npos) {
      error = "a relay's IPv6 address needs its closing bracket: " + text;
      return false;
    }
    address.host = rest.substr(1, close - 1);
    colon = close + 1 < rest.size() && rest[close + 1] == ':' ? close + 1 : std::string::npos;
  } else {
    address.host = rest.substr(0, colon);
  }
  if (colon != std::string::npos) {
    const std::string port = rest.substr(colon + 1);
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (ec != std::errc() || end != port.data() + port.size() || value == 0 || value > 65535) {
      error = "not a port: '" + port + "' in " + text;
      return false;
    }
    address.port = static_cast<uint16_t>(value);
  }
  if (address.host.empty() || address.host.find('/') != std::string::npos) {
    error = "a relay is named ws://HOST[:PORT], not " + text;
    return false;
  }
  out = address;
  return true;
}

struct RelayLink::Impl : LinkInbox {
  explicit Impl(LinkLimits limitsIn)
      : limits(std::move(limitsIn)),
        work(asio::make_work_guard(io)),
        resolver(io),
        timer(io),
        pingTimer(io) {}

  // --- Network thread ---

  void SetState(LinkState next, const std::string& reason = "") {
    std::lock_guard<std::mutex> lock(mutex);
    // Ended is final, and the first reason stands: an End("closed") that follows a real failure
    // does not overwrite what the player is told.
    if (state == LinkState::Ended) return;
    state = next;
    if (next == LinkState::Ended) endReason = reason;
    changed.notify_all();
  }

  // Bumping generation turns the handlers still under way stale: they come back, find their own
  // number outdated and return without touching anything. Pings carry no number, so their timer
  // has to be cancelled.
  void End(const std::string& reason) {
    SetState(LinkState::Ended, reason);
    ++generation;
    beast::error_code ignored;
    if (ws) beast::get_lowest_layer(*ws).socket().close(ignored);
    timer.cancel();
    pingTimer.cancel();
    resolver.cancel();
  }

  bool Open() const {
    std::lock_guard<std::mutex> lock(mutex);
    return state == LinkState::Open;
  }

  std::string Where() const { return relay.host + ":" + std::to_string(relay.port); }

  // Looks the relay up and connects a fresh stream; then calls next.
  void Reach(std::function<void(beast::tcp_stream&)> next) {
    const uint64_t g = ++generation;
    resolver.async_resolve(
        relay.host, std::to_string(relay.port),
        [this, g, next = std::move(next)](beast::error_code ec,
                                          const tcp::resolver::results_type& results) {
          if (g != generation) return;
          if (ec) return Failed("cannot find the relay " + Where() + ": " + ec.message());
          auto stream = std::make_shared<beast::tcp_stream>(io);
          stream->expires_after(std::chrono::milliseconds(limits.connectMs));
          stream->async_connect(
              results, [this, g, stream, next](beast::error_code ec2, const tcp::endpoint&) {
                if (g != generation) return;
                if (ec2) {
                  return Failed("cannot reach the relay " + Where() + ": " + ec2.message());
                }
                stream->socket().set_option(tcp::no_delay(true), ec2);
                next(*stream);
                held = stream;
              });
        });
  }

  // A failure before the seat was ever held ends the link; after it, the seat
  // is taken back for as long as the relay keeps it, which is a minute from
  // the drop.
  void Failed(const std::string& reason) {
    if (!seated) {
      End(reason);
      return;
    }
    if (!retrying) {
      retrying = true;
      rejoinUntil = Clock::now() + std::chrono::milliseconds(kRejoinMs);
      std::lock_guard<std::mutex> lock(mutex);
      ownAway = true;
    }
    if (Clock::now() > rejoinUntil) {
      End(reason);
      return;
    }
    const uint64_t g = generation;
    timer.expires_after(std::chrono::milliseconds(kRetryMs));
    timer.async_wait([this, g](beast::error_code ec) {
      if (!ec && g == generation) Sit();
    });
  }

  void AskForRoom() {
    Reach([this](beast::tcp_stream& stream) {
      auto request = std::make_shared<http::request<http::empty_body>>(http::verb::get, "/new", 11);
      request->set(http::field::host, relay.host);
      auto response = std::make_shared<http::response<http::string_body>>();
      auto readBuffer = std::make_shared<beast::flat_buffer>();
      const uint64_t g = generation;
      http::async_write(
          stream, *request,
          [this, g, &stream, request, response, readBuffer](beast::error_code ec, std::size_t) {
            if (g != generation) return;
            if (ec) return End("the relay " + Where() + " did not answer: " + ec.message());
            http::async_read(
                stream, *readBuffer, *response,
                [this, g, response, readBuffer](beast::error_code ec2, std::size_t) {
                  if (g != generation) return;
                  const std::string& body = response->body();
                  const std::size_t start = body.find("\"code\":\"");
                  if (ec2 || response->result() != http::status::ok || start == std::string::npos) {
                    return End("the relay " + Where() + " gave no room");
                  }
                  code = body.substr(start + 8, body.find('"', start + 8) - start - 8);
                  Sit();
                });
          });
    });
  }

  // Opens the WebSocket for our seat (with its token once we have one).
  void Sit() {
    Reach([this](beast::tcp_stream& stream) {
      ws = std::make_shared<websocket::stream<beast::tcp_stream>>(std::move(stream));
      ws->read_message_max(kMaxFrame + 3 + 64);
      std::string target = "/room/" + code + "?seat=" +
                           (watching ? "watch"
                            : host   ? "host"
                                     : "join");
      if (!token.empty()) target += "&token=" + token;
      live = false;
      {
        std::lock_guard<std::mutex> lock(mutex);
        liveShown = false;
      }
      peerSkip = peerReceived;
      ownInLog = 0;
      const uint64_t g = generation;
      ws->async_handshake(relay.host, target, [this, g](beast::error_code ec) {
        if (g != generation) return;
        if (ec) return Failed("the relay " + Where() + " refused the room: " + ec.message());
        beast::get_lowest_layer(*ws).expires_never();
        if (watching) {
          // The relay sends a watcher no pings of the game's, and takes none
          // from it: the WebSocket's own tell a quiet room from a lost relay.
          websocket::stream_base::timeout idle{};
          idle.handshake_timeout = websocket::stream_base::none();
          idle.idle_timeout = std::chrono::milliseconds(limits.silenceMs);
          idle.keep_alive_pings = true;
          ws->set_option(idle);
        }
        ws->binary(true);
        Read();
        if (!pinging) {
          pinging = true;
          Ping();
        }
      });
    });
  }

  void Read() {
    const uint64_t g = generation;
    ws->async_read(buffer, [this, g](beast::error_code ec, std::size_t) {
      if (g != generation) return;
      if (ec) {
        // A close frame carries a code that tells whether the seat is worth taking back. Other
        // read errors are treated as a drop and go to Failed.
        if (ec == websocket::error::closed) return Closed(ws->reason());
        return Failed("the connection to the relay dropped (" + ec.message() + ")");
      }
      const std::string frame = beast::buffers_to_string(buffer.data());
      buffer.consume(buffer.size());
      // Text frames are the relay's own notices; binary frames are the players' messages.
      if (ws->got_text()) {
        Said(frame);
      } else if (!Heard(frame)) {
        return;
      }
      Read();
    });
  }

  void Closed(const websocket::close_reason& reason) {
    // A room that ended, a seat refused or a relay that is full: nothing to take back.
    const auto closeCode = static_cast<uint16_t>(reason.code);
    // Another relay behind the same proxy had the code: ask for another.
    if (closeCode == 4009 && host && token.empty() && ++codeTries < kCodeTries) {
      AskForRoom();
      return;
    }
    // Codes from 4000 up are the application's own. The others are the standard ones for a
    // protocol error (1002), a policy violation (1008), a message too big (1009) and try again
    // later (1013).
    if (closeCode >= 4000 || closeCode == 1008 || closeCode == 1009 || closeCode == 1002 ||
        closeCode == 1013) {
      End(CloseNote(reason));
      return;
    }
    Failed(CloseNote(reason));
  }

  void Said(const std::string& text) {
    if (text.rfind("seat ", 0) == 0 || text == "watching") {
      if (!watching) token = text.substr(text.rfind(' ') + 1);
      seated = true;
      {
        std::lock_guard<std::mutex> lock(mutex);
        shownCode = code;
        changed.notify_all();
      }
      if (watching) SetState(LinkState::Open);
    } else if (text == "live") {
      live = true;
      retrying = false;
      {
        std::lock_guard<std::mutex> lock(mutex);
        liveShown = true;
        ownAway = false;
        changed.notify_all();
      }
      // What we sent that the relay never got goes again, in order.
      for (std::size_t i = ownInLog; i < sent.size(); ++i) Write(sent[i]);
      ownInLog = sent.size();
    } else if (text == "peer here" || text == "peer joined" || text == "peer back") {
      PeerAway(false);
      lastHeard = Clock::now();
      SetState(LinkState::Open);
    } else if (text == "peer left") {
      PeerAway(true);
      lastHeard = Clock::now();
    } else if (text.rfind("match ", 0) == 0) {
      NewLog(text.substr(6));
    }
  }

  void PeerAway(bool away) {
    peerAway = away;
    std::lock_guard<std::mutex> lock(mutex);
    peerAwayShown = away;
    changed.notify_all();
  }

  // The room plays again: its log begins afresh, with what each seat said
  // after its Again, so the counts of what it holds begin again there too.
  void NewLog(const std::string& number) {
    if (number == logMatch) return;
    logMatch = number;
    if (ownAgainAt < sent.size()) {
      sent.erase(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(ownAgainAt) + 1);
    } else {
      sent.clear();
    }
    ownAgainAt = kNone;
    if (peerAgainSeen) {
      peerReceived = peerSinceAgain;
    } else {
      peerReceived = 0;
      if (live) {
        // The other seat's Again follows at once, outside the new log.
        uncountedAgain = true;
      } else {
        // It was said while this seat was away, and is in no log now.
        std::lock_guard<std::mutex> lock(mutex);
        inbox.push_back(MessageOf(MessageKind::Again));
        changed.notify_all();
      }
    }
    peerAgainSeen = false;
    peerSinceAgain = 0;
    if (!live) peerSkip = peerReceived;
  }

  // A game message with its seat's byte in front. False when the link ended.
  bool Heard(const std::string& frame) {
    if (frame.size() < 2) {
      End("the relay sent a malformed frame");
      return false;
    }
    const bool fromHost = frame[0] == 'H';
    if (!watching && fromHost == host) {
      // Our own words in the log of a seat taken back.
      ++ownInLog;
      return true;
    }
    lastHeard = Clock::now();
    if (peerSkip > 0 && !live) {
      --peerSkip;
      return true;
    }
    std::vector<Message> got;
    std::string error;
    if (!reader.Feed(reinterpret_cast<const uint8_t*>(frame.data()) + 1, frame.size() - 1, got,
                     error)) {
      End(error);
      return false;
    }
    std::lock_guard<std::mutex> lock(mutex);
    for (Message& message : got) {
      // Pings are not in the room's log, so only the rest count for catching up.
      if (message.kind == MessageKind::Ping) continue;
      if (message.kind == MessageKind::Again) {
        if (!std::exchange(uncountedAgain, false)) {
          ++peerReceived;
          peerAgainSeen = true;
        }
        peerSinceAgain = 0;
      } else {
        ++peerReceived;
        ++peerSinceAgain;
      }
      if (watching) message.seat = frame[0];
      inbox.push_back(std::move(message));
    }
    if (inbox.size() > limits.maxInbox) {
      state = LinkState::Ended;
      endReason = "the other side sends faster than the game reads";
    }
    changed.notify_all();
    return state != LinkState::Ended;
  }

  void Ping() {
    pingTimer.expires_after(std::chrono::milliseconds(limits.pingEveryMs));
    pingTimer.async_wait([this](beast::error_code ec) {
      if (ec || closing) return;
      // While the other player is away the relay keeps their seat for a minute.
      const int allowed = peerAway ? kRejoinMs + limits.silenceMs : limits.silenceMs;
      if (!watching && Open() && Clock::now() - lastHeard > std::chrono::milliseconds(allowed)) {
        End(peerAway ? "the other player left"
                     : "nothing heard from the other side for " +
                           std::to_string(limits.silenceMs / 1000) + " s");
        return;
      }
      if (live && !watching) Write(EncodeMessage(MessageOf(MessageKind::Ping)));
      Ping();
    });
  }

  void Queue(std::string frame) {
    if (closing || watching) return;
    if (frame.size() > 2 && frame[2] == static_cast<char>(MessageKind::Again))
      ownAgainAt = sent.size();
    sent.push_back(frame);
    if (live) Write(std::move(frame));
  }

  void Write(std::string frame) {
    // Counts the bytes of the frame being written as well as those waiting; WriteNext takes them
    // off once a frame is through.
    outBytes += frame.size();
    if (outBytes > limits.maxOutBytes) {
      End("the relay does not read what this side sends");
      return;
    }
    outbox.push_back(std::move(frame));
    // A WebSocket stream allows one write at a time. While one is under way, its handler picks up
    // the next frame from the outbox.
    if (!writing) WriteNext();
  }

  void WriteNext() {
    if (outbox.empty() || !ws) {
      if (closing && ws) CloseNow();
      return;
    }
    writing = true;
    const uint64_t g = generation;
    // The buffer only points into the front string, so that entry must stay until the handler
    // runs. Adding to the back of a deque does not move it.
    ws->async_write(asio::buffer(outbox.front()), [this, g](beast::error_code ec, std::size_t) {
      writing = false;
      if (g != generation) return;
      if (ec) {
        // No game message is lost by this: sent still holds them, and those missing from the log
        // go again on "live".
        outbox.clear();
        outBytes = 0;
        return;  // the read side sees the drop and takes the seat back
      }
      outBytes -= outbox.front().size();
      outbox.pop_front();
      WriteNext();
    });
  }

  void CloseNow() {
    const uint64_t g = generation;
    ws->async_close(websocket::close_code::normal, [this, g](beast::error_code) {
      if (g == generation) End("closed");
    });
  }

  // Messages already in the outbox are still written: if a write is under way, WriteNext calls
  // CloseNow when it finds the outbox empty. A link that is not live has nothing to finish and
  // ends at once.
  void Close() {
    if (closing) return;
    closing = true;
    pingTimer.cancel();
    timer.cancel();
    if (!ws || !live) {
      End("closed");
      return;
    }
    if (!writing) CloseNow();
  }

  LinkLimits limits;
  asio::io_context io;
  // Keeps io.run() from returning while there is nothing to do, as before a room has been asked
  // for.
  asio::executor_work_guard<asio::io_context::executor_type> work;
  tcp::resolver resolver;
  asio::steady_timer timer;
  asio::steady_timer pingTimer;

  // Touched by the network thread alone once it runs.
  RelayAddress relay;
  bool host = false;
  bool watching = false;
  bool seated = false;    // the relay gave us the seat, or let us watch
  bool retrying = false;  // dropped, taking the seat back
  std::string code;
  std::string token;
  std::shared_ptr<beast::tcp_stream> held;
  std::shared_ptr<websocket::stream<beast::tcp_stream>> ws;
  beast::flat_buffer buffer;
  MessageReader reader;
  std::vector<std::string> sent;  // every message we sent but pings, for a seat taken back
  std::size_t ownInLog = 0;       // how many of them the room's log holds
  std::size_t peerReceived = 0;   // messages of the other seat taken so far
  std::size_t peerSkip = 0;       // of the log being caught up, how many we had already
  // Playing again in the room: the match the log is of ("" the first), where
  // our last Again is in sent, and the other seat's last Again and what it
  // said after it.
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::string logMatch;
  std::size_t ownAgainAt = kNone;
  bool peerAgainSeen = false;
  std::size_t peerSinceAgain = 0;
  bool uncountedAgain = false;
  std::deque<std::string> outbox;
  std::size_t outBytes = 0;
  bool writing = false;
  bool live = false;
  bool closing = false;
  bool pinging = false;
  bool peerAway = false;
  int codeTries = 0;
  uint64_t generation = 0;
  Clock::time_point lastHeard = Clock::now();
  Clock::time_point rejoinUntil = Clock::now();

  // Shared with the game thread, under the inbox's mutex.
  std::string endReason;
  std::string shownCode;
  std::string where;           // the relay, for Peer
  bool liveShown = false;      // the room's log has come whole
  bool ownAway = false;        // taking our seat back after a drop
  bool peerAwayShown = false;  // the other seat's player dropped

  // Last: started when everything above exists, joined before any of it goes.
  std::thread thread;
};

RelayLink::RelayLink(LinkLimits limits) : impl_(std::make_unique<Impl>(std::move(limits))) {
  impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

RelayLink::~RelayLink() {
  Impl& impl = *impl_;
  asio::post(impl.io, [&impl] { impl.Close(); });
  {
    std::unique_lock<std::mutex> lock(impl.mutex);
    impl.changed.wait_for(lock, std::chrono::milliseconds(impl.limits.relayCloseMs),
                          [&impl] { return impl.state == LinkState::Ended; });
  }
  impl.work.reset();
  impl.io.stop();
  impl.thread.join();
}

void RelayLink::OpenRoom(const RelayAddress& relay) {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Set on the caller's thread, so a State() right after this call already says Opening. The
    // address is copied into the posted handler, as the caller's may be gone when it runs.
    impl_->state = LinkState::Opening;
    impl_->where = relay.host + ":" + std::to_string(relay.port);
  }
  asio::post(impl_->io, [impl = impl_.get(), relay] {
    impl->relay = relay;
    impl->host = true;
    impl->AskForRoom();
  });
}

// The joiner has the code already, so it goes straight to its seat without asking for a room.
void RelayLink::JoinRoom(const RelayAddress& relay, const std::string& code) {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->state = LinkState::Opening;
    impl_->where = relay.host + ":" + std::to_string(relay.port);
  }
  asio::post(impl_->io, [impl = impl_.get(), relay, code] {
    impl->relay = relay;
    impl->host = false;
    impl->code = code;
    impl->Sit();
  });
}

void RelayLink::WatchRoom(const RelayAddress& relay, const std::string& code) {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->state = LinkState::Opening;
    impl_->where = relay.host + ":" + std::to_string(relay.port);
  }
  asio::post(impl_->io, [impl = impl_.get(), relay, code] {
    impl->relay = relay;
    impl->watching = true;
    impl->code = code;
    impl->Sit();
  });
}

std::string RelayLink::Code() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  // Reads the published copy, because code itself belongs to the network thread and may name a
  // room whose seat is not yet granted.
  return impl_->shownCode;
}

// Encodes on the caller's thread, so the message need not outlive the call, and returns before
// anything is sent. Posting keeps messages from one thread in order.
void RelayLink::Send(const Message& message) {
  asio::post(impl_->io, [impl = impl_.get(), frame = EncodeMessage(message)]() mutable {
    impl->Queue(std::move(frame));
  });
}

void RelayLink::Drop() {
  asio::post(impl_->io, [impl = impl_.get()] { impl->Close(); });
}

LinkState RelayLink::TakeAll(std::vector<Message>& out) { return impl_->TakeAll(out); }

bool RelayLink::Receive(Message& message, int timeoutMs) {
  return impl_->Receive(message, timeoutMs);
}

void RelayLink::WaitChange(int timeoutMs) {
  Impl& impl = *impl_;
  std::unique_lock<std::mutex> lock(impl.mutex);
  const LinkState before = impl.state;
  const std::string code = impl.shownCode;
  impl.WaitUntil(lock, timeoutMs, [&impl, before, &code] {
    return !impl.inbox.empty() || impl.state != before || impl.shownCode != code;
  });
}

LinkState RelayLink::State() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->state;
}

std::string RelayLink::EndReason() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->endReason;
}

// Uses where instead of relay, which the network thread owns.
std::string RelayLink::Peer() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return "room " + impl_->shownCode + " on the relay " + impl_->where;
}

bool RelayLink::Live() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->liveShown;
}

Rejoin RelayLink::Rejoining() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (impl_->ownAway) return Rejoin::Ours;
  return impl_->peerAwayShown ? Rejoin::Theirs : Rejoin::None;
}
