// The relay's sockets: an acceptor, one HTTP session per connection until it
// asks for a WebSocket, then one WebSocket session, all on one io_context and
// one thread, so Rooms needs no lock.
#include "relay/relay_server.h"

// Asio's headers need <utility> first under C++20.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <deque>
#include <map>
#include <optional>
#include <utility>

#include "net/message.h"
#include "relay/site_files.h"

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// Steady-clock milliseconds have no fixed date behind them, so only differences between two calls
// mean anything. A change of the wall clock cannot end a room early or refill a rate.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// What a WebSocket request asks for: /room/CODE?seat=host|join|watch[&token=T].
struct SeatRequest {
  std::string code;
  Seat seat = Seat::Watch;
  std::string token;
};

// Gives nullopt for a wrong prefix, a missing seat or an overlong token, but leaves the code
// itself to Rooms::Open. "/room/ab2c3d?seat=join&token=T" yields code "AB2C3D", Seat::Join and
// token "T".
std::optional<SeatRequest> ParseSeatRequest(std::string_view target) {
  constexpr std::string_view kPrefix = "/room/";
  if (target.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  target.remove_prefix(kPrefix.size());
  const std::size_t query = target.find('?');
  SeatRequest request;
  // Without a '?', query is npos and substr takes the whole remainder. Letters are raised here
  // because IsRoomCode accepts capitals only.
  for (char c : target.substr(0, query)) {
    request.code += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  std::string_view rest = query == std::string_view::npos ? "" : target.substr(query + 1);
  std::optional<Seat> seat;
  // Pairs are compared exactly, with no percent-decoding. Unknown ones are skipped, and a repeated
  // seat or token overrides the one before it.
  while (!rest.empty()) {
    const std::size_t amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? "" : rest.substr(amp + 1);
    if (pair == "seat=host") seat = Seat::Host;
    else if (pair == "seat=join") seat = Seat::Join;
    else if (pair == "seat=watch") seat = Seat::Watch;
    else if (pair.substr(0, 6) == "token=") request.token = std::string(pair.substr(6));
  }
  // A missing seat is an error: the default Seat::Watch in SeatRequest never stands in for it.
  // Rooms makes tokens of 32 characters, so its own always fit.
  if (!seat || request.token.size() > 64) return std::nullopt;
  request.seat = *seat;
  return request;
}

}  // namespace

class WsSession;

// Member order matters: options is built before rooms reads its limits, and io before the acceptor
// and timer that use it. The maps are destroyed before io, so a handler still holding a Slot at
// that point would release into a dead map; ~RelayServer therefore drains io first.
struct RelayServer::Impl {
  explicit Impl(RelayOptions optionsIn)
      : options(std::move(optionsIn)), acceptor(io), sweepTimer(io), rooms(options.limits) {}

  void Accept();
  void Sweep();
  void Apply(RelayEffects& effects);
  // A connection's place in the counts, held for as long as the connection lives.
  bool Admit(const std::string& address);
  void Release(const std::string& address);

  RelayOptions options;
  asio::io_context io;
  tcp::acceptor acceptor;
  asio::steady_timer sweepTimer;
  Rooms rooms;
  // Starts at 1 because Rooms marks an empty seat with connection 0.
  ConnId nextId = 1;
  // Weak, so that this map never keeps a session alive; the handlers of its pending operations do
  // that. An entry exists from the finished handshake until Gone.
  std::map<ConnId, std::weak_ptr<WsSession>> sessions;
  std::map<std::string, std::size_t> perAddress;
  std::size_t connections = 0;
  bool stopping = false;
};

namespace {

// Holds a connection's place in the counts and gives it back when the last
// owner of the connection goes.
struct Slot {
  Slot(RelayServer::Impl& implIn, std::string addressIn)
      : impl(implIn), address(std::move(addressIn)) {}
  ~Slot() { impl.Release(address); }
  // A copy would call Release twice for a single Admit and spoil both counts.
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;
  RelayServer::Impl& impl;
  const std::string address;
};

}  // namespace

// Each pending operation holds a shared_ptr to the session, so it lives as long as something is
// outstanding. After the handshake the read loop runs until an error, and that error is the one
// path to Gone. There is at most one read and one write in flight, as Beast requires.
class WsSession : public std::enable_shared_from_this<WsSession> {
 public:
  WsSession(RelayServer::Impl& impl, beast::tcp_stream stream, std::unique_ptr<Slot> slot,
            ConnId id)
      : impl_(impl), ws_(std::move(stream)), slot_(std::move(slot)), id_(id) {}

  void Start(const http::request<http::string_body>& request, const SeatRequest& seat) {
    // HttpSession left a deadline on this stream that would otherwise still fire; from here the
    // WebSocket layer's own timeouts take over.
    beast::get_lowest_layer(ws_).expires_never();
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    // Two length bytes come before the largest frame, the same bound OneMessage checks. A longer
    // message fails the read and so ends the session.
    ws_.read_message_max(kMaxFrame + 2);
    ws_.auto_fragment(false);
    // The handler copies seat, since the caller's local is gone by the time it runs. If the
    // handshake fails, neither sessions nor Rooms knows the connection yet, so there is nothing to
    // undo but the Slot.
    ws_.async_accept(request, [self = shared_from_this(), seat](beast::error_code ec) {
      if (ec) return;
      // Registered before Open, so that Apply can find this session and deliver even a refusal's
      // close.
      self->impl_.sessions[self->id_] = self;
      RelayEffects effects;
      self->open_ = self->impl_.rooms.Open(self->id_, self->slot_->address, seat.code, seat.seat,
                                           seat.token, NowMs(), effects);
      self->impl_.Apply(effects);
      self->Read();
    });
  }

  // Queues a frame; a client that lets too much pile up is cut off, so that it
  // cannot hold the relay's memory.
  void Send(std::string data, bool text) {
    if (closing_) return;
    queuedBytes_ += data.size();
    if (queuedBytes_ > impl_.options.maxQueuedBytes) {
      Cut();
      return;
    }
    // A deque keeps its front element in place when another is pushed at the back, and the pending
    // write still points into that front string.
    queue_.push_back({std::move(data), text});
    if (!writing_) Write();
  }

  // Frames already queued still go out: if a write is running, its handler calls CloseNow once the
  // queue is empty. New Sends are dropped from here on, and a second Close keeps the first code. A
  // close frame has room for 123 bytes of reason.
  void Close(CloseCode code, const std::string& reason) {
    if (closing_) return;
    closing_ = true;
    closeReason_ = websocket::close_reason(static_cast<websocket::close_code>(code), reason);
    if (!writing_) CloseNow();
  }

  // Drops the connection without a closing handshake. Rooms is not told here: the pending read
  // fails and its handler calls Gone later, so sessions does not change under a loop that is
  // calling Cut or Send.
  void Cut() {
    closing_ = true;
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws_).socket().close(ignored);
  }

 private:
  struct Out {
    std::string data;
    bool text = false;
  };

  void Read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) {
        self->Gone();
        return;
      }
      const std::string data = beast::buffers_to_string(self->buffer_.data());
      // Each read appends to the buffer, so bytes left in it would be joined to the next message.
      self->buffer_.consume(self->buffer_.size());
      // After a refusal or a requested close, frames are dropped but reading goes on, so that the
      // end of the connection is still noticed.
      if (self->open_ && !self->closing_) {
        RelayEffects effects;
        self->impl_.rooms.Receive(self->id_, data, self->ws_.got_text(), NowMs(), effects);
        self->impl_.Apply(effects);
      }
      self->Read();
    });
  }

  // Call only with a non-empty queue and no write running. The front entry must stay until the
  // handler pops it, because asio::buffer refers to its bytes without copying them.
  void Write() {
    writing_ = true;
    ws_.text(queue_.front().text);
    ws_.async_write(asio::buffer(queue_.front().data),
                    [self = shared_from_this()](beast::error_code ec, std::size_t) {
                      self->writing_ = false;
                      self->queuedBytes_ -= self->queue_.front().data.size();
                      self->queue_.pop_front();
                      if (ec) return;
                      if (!self->queue_.empty()) {
                        self->Write();
                      } else if (self->closing_) {
                        self->CloseNow();
                      }
                    });
  }

  void CloseNow() {
    ws_.async_close(closeReason_, [self = shared_from_this()](beast::error_code) { self->Cut(); });
  }

  // Erasing the session first means that the effects of Closed reach only others, such as "peer
  // left" for the opposite seat. For a connection that Rooms refused, Closed finds no member and
  // does nothing.
  void Gone() {
    if (gone_) return;
    gone_ = true;
    impl_.sessions.erase(id_);
    RelayEffects effects;
    impl_.rooms.Closed(id_, NowMs(), effects);
    impl_.Apply(effects);
  }

  RelayServer::Impl& impl_;
  websocket::stream<beast::tcp_stream> ws_;
  // Handed over from HttpSession, so a connection keeps one place in the counts through the
  // upgrade.
  std::unique_ptr<Slot> slot_;
  const ConnId id_;
  beast::flat_buffer buffer_;
  std::deque<Out> queue_;
  std::size_t queuedBytes_ = 0;
  bool writing_ = false;
  bool closing_ = false;
  bool open_ = false;
  bool gone_ = false;
  websocket::close_reason closeReason_;
};

namespace {

// Serves one request at a time, reading the next only after the response is written. On an upgrade
// it gives its stream and slot to a WsSession and starts nothing more, so it is destroyed when its
// handler returns.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(RelayServer::Impl& impl, tcp::socket socket, std::unique_ptr<Slot> slot)
      : impl_(impl), stream_(std::move(socket)), slot_(std::move(slot)) {}

  void Read() {
    // A Beast parser handles a single message, so each request gets a new one. buffer_ is kept, as
    // it may already hold the start of the next request.
    parser_.emplace();
    parser_->header_limit(8 * 1024);
    parser_->body_limit(1024);
    // Set anew for each request, so a kept-alive connection that stays idle this long is dropped
    // too.
    stream_.expires_after(std::chrono::milliseconds(impl_.options.greetingMs));
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) {
                       if (!ec) self->Handle(self->parser_->release());
                     });
  }

 private:
  void Handle(const http::request<http::string_body>& request) {
    if (websocket::is_upgrade(request)) {
      const std::optional<SeatRequest> seat =
          ParseSeatRequest(std::string_view(request.target().data(), request.target().size()));
      // A malformed target gets a plain 404 before any handshake. A well-formed request for an
      // unknown room is upgraded first and then refused by Rooms, with a close code the client can
      // read.
      if (!seat || impl_.stopping) {
        Respond(relay_http::Text(request, 404, "no such room\n"));
        return;
      }
      // stream_ and slot_ are moved from here, so this session must not read or respond again.
      auto session =
          std::make_shared<WsSession>(impl_, std::move(stream_), std::move(slot_), impl_.nextId++);
      session->Start(request, *seat);
      return;
    }
    if (request.target() == "/new") {
      Respond(relay_http::Text(request, 200, "{\"code\":\"" + impl_.rooms.FreshCode() + "\"}\n",
                               "application/json"));
      return;
    }
    if (std::optional<relay_http::FileResponse> file =
            relay_http::File(request, impl_.options.site)) {
      Respond(std::move(*file));
      return;
    }
    Respond(relay_http::Text(request, 404, "not found\n"));
  }

  // The response lives until it is written.
  template <class Response>
  void Respond(Response&& response) {
    // async_write keeps only a reference to the message, so the handler shares ownership of it.
    auto held = std::make_shared<std::decay_t<Response>>(std::forward<Response>(response));
    const bool keepAlive = held->keep_alive();
    http::async_write(
        stream_, *held,
        [self = shared_from_this(), held, keepAlive](beast::error_code ec, std::size_t) {
          if (ec) return;
          if (keepAlive) {
            self->Read();
          } else {
            beast::error_code ignored;
            self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
          }
        });
  }

  RelayServer::Impl& impl_;
  beast::tcp_stream stream_;
  std::unique_ptr<Slot> slot_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
};

}  // namespace

// Each true must be matched by one Release, which Slot sees to. With a limit of 64, the address's
// 64th connection finds a count of 63 and enters; the 65th finds 64 and is refused.
bool RelayServer::Impl::Admit(const std::string& address) {
  if (stopping || connections >= options.maxConnections) return false;
  std::size_t& count = perAddress[address];
  if (count >= options.maxConnectionsPerAddress) {
    // The look-up above creates a zero entry for a new address; with a limit of 0 it would stay
    // behind.
    if (count == 0) perAddress.erase(address);
    return false;
  }
  ++count;
  ++connections;
  return true;
}

void RelayServer::Impl::Release(const std::string& address) {
  auto found = perAddress.find(address);
  if (found != perAddress.end() && --found->second == 0) perAddress.erase(found);
  --connections;
}

void RelayServer::Impl::Accept() {
  acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
    // Returning without a new Accept ends the loop, which lets the destructor's run finish.
    if (stopping) return;
    if (!ec) {
      beast::error_code ignored;
      // The port is left out, so that all connections from one address share a count.
      const std::string address = socket.remote_endpoint(ignored).address().to_string();
      if (Admit(address)) {
        std::make_shared<HttpSession>(*this, std::move(socket),
                                      std::make_unique<Slot>(*this, address))
            ->Read();
      }
      // Past its limits a connection is simply closed: the socket goes here.
    }
    Accept();
  });
}

void RelayServer::Impl::Sweep() {
  // Armed again only after a sweep is done, so sweeps never overlap.
  sweepTimer.expires_after(std::chrono::seconds(1));
  sweepTimer.async_wait([this](beast::error_code ec) {
    if (ec || stopping) return;
    RelayEffects effects;
    rooms.Sweep(NowMs(), effects);
    Apply(effects);
    Sweep();
  });
}

// Sends come first because Close makes a session drop later Sends. An id without a session belongs
// to a connection already gone and is skipped. The effects are emptied at the end, their strings
// having been moved out.
void RelayServer::Impl::Apply(RelayEffects& effects) {
  for (RelaySend& send : effects.sends) {
    auto found = sessions.find(send.to);
    if (found == sessions.end()) continue;
    if (auto session = found->second.lock()) session->Send(std::move(send.data), send.text);
  }
  for (const RelayClose& close : effects.closes) {
    auto found = sessions.find(close.who);
    if (found == sessions.end()) continue;
    if (auto session = found->second.lock()) session->Close(close.code, close.reason);
  }
  effects = {};
}

RelayServer::RelayServer(RelayOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {}

// A handler that throws while the server stops is a fault: ending the program
// there, as a destructor that throws does, is what it should do.
RelayServer::~RelayServer() {  // NOLINT(bugprone-exception-escape)
  // Every handler still pending touches the server, so they are all run to
  // their end (with errors) before anything of it goes.
  impl_->stopping = true;
  beast::error_code ignored;
  impl_->acceptor.close(ignored);
  impl_->sweepTimer.cancel();
  // Cutting each session makes its read fail, so Gone runs during the final run below.
  for (auto& [id, weak] : impl_->sessions) {
    if (auto session = weak.lock()) session->Cut();
  }
  // Stop leaves the context stopped, and run would return at once without this.
  impl_->io.restart();
  impl_->io.run();
}

bool RelayServer::Listen(std::string& error) {
  beast::error_code ec;
  const asio::ip::address address = asio::ip::make_address(impl_->options.address, ec);
  if (ec) {
    error = "not an address: " + impl_->options.address;
    return false;
  }
  const tcp::endpoint endpoint(address, impl_->options.port);
  impl_->acceptor.open(endpoint.protocol(), ec);
  // Lets a restarted relay bind while old connections on the port are still in TIME_WAIT.
  if (!ec) impl_->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) impl_->acceptor.bind(endpoint, ec);
  if (!ec) impl_->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    error = "cannot listen on " + impl_->options.address + " port " +
            std::to_string(impl_->options.port) + ": " + ec.message();
    return false;
  }
  return true;
}

// Gives 0 while the acceptor is not open, since a failed look-up returns a default endpoint.
uint16_t RelayServer::Port() const {
  beast::error_code ignored;
  return impl_->acceptor.local_endpoint(ignored).port();
}

void RelayServer::Run() {
  impl_->Accept();
  impl_->Sweep();
  impl_->io.run();
}

// Posted so that stopping changes on the thread that reads it. A Stop that comes before Run takes
// effect as soon as Run starts. Handlers still pending are left for the destructor.
void RelayServer::Stop() {
  asio::post(impl_->io, [impl = impl_.get()] {
    impl->stopping = true;
    impl->io.stop();
  });
}
