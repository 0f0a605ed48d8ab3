// The connection to the other player on the network thread: reaching the host,
// the reading, the queue of frames to send, the keep-alive, the silence limit
// and the pings' rate; and the game thread's calls, which post work there and
// read what it leaves under the mutex.
#include "net/link_impl.h"

#include <algorithm>
#include <functional>
#include <future>
#include <utility>

using asio::ip::tcp;

// Whole seconds read as seconds, anything else as milliseconds: 10000 gives "10 s", 1500 gives
// "1500 ms".
std::string LinkDuration(int ms) {
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

std::string AddressAndPort(const std::string& address, uint16_t port) {
  // A colon in the address marks it as IPv6, which goes in brackets so that its own colons are not
  // taken for the one before the port; "relay" with 7000 stays "relay:7000".
  const bool v6 = address.find(':') != std::string::npos;
  return (v6 ? "[" + address + "]" : address) + ":" + std::to_string(port);
}

namespace {

// The system's lookup, numbers as text.
bool SystemLookup(const std::string& host, std::vector<std::string>& addresses,
                  std::string& error) {
  // This runs on the detached thread of StartConnect, so it has an io_context of its own and
  // touches nothing of the Link.
  asio::io_context io;
  tcp::resolver resolver(io);
  std::error_code ec;
  const tcp::resolver::results_type results = resolver.resolve(host, "", ec);
  if (ec) {
    error = ec.message();
    return false;
  }
  for (const auto& entry : results) addresses.push_back(entry.endpoint().address().to_string());
  return true;
}

}  // namespace

// The callers in this file hold the mutex here, so wake runs with it held: a hook that called
// State, Receive or another locking method of the Link would wait for itself.
void Link::Impl::Changed() {
  changed.notify_all();
  if (wake) wake();
}

void Link::Impl::SetState(LinkState next) {
  std::lock_guard<std::mutex> lock(mutex);
  state = next;
  Changed();
}

// Every connection has a number; handlers left over from an older one do nothing.
void Link::Impl::Fresh() {
  // Raised before the socket closes: the handlers which that close aborts then find a number that
  // is not theirs and leave the new connection alone.
  ++generation;
  std::error_code ignored;
  socket.close(ignored);
  pingTimer.cancel();
  connectTimer.cancel();
  // Half a frame from the old connection must not be read as the start of the new one's first.
  reader = MessageReader{};
  outbox.clear();
  outBytes = 0;
  writing = false;
  closing = false;
  pingTokens = limits.pingBurst;
  pingsCounted = LinkClock::now();
  // What follows is also read by the game thread, hence the lock. The notes are not cleared, so
  // lines nobody has taken yet outlast the connection they tell of.
  std::lock_guard<std::mutex> lock(mutex);
  inbox.clear();
  endReason.clear();
  peer.clear();
  state = LinkState::Opening;
  Changed();
}

void Link::Impl::End(const std::string& reason) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    // The first reason stands. End does not raise the generation, so after a cut for silence the
    // aborted read still arrives here with "the connection dropped" and must not replace what was
    // said before.
    if (state == LinkState::Ended) return;
  }
  pingTimer.cancel();
  connectTimer.cancel();
  // Under the lookup's own mutex, so a delivery is either already posted or never made.
  if (lookup) {
    std::lock_guard<std::mutex> lock(lookup->mutex);
    lookup->wanted = false;
  }
  std::error_code ignored;
  socket.close(ignored);
  std::lock_guard<std::mutex> lock(mutex);
  // State and reason change under one lock: whoever sees Ended finds the reason there too.
  state = LinkState::Ended;
  endReason = reason;
  Changed();
}

void Link::Impl::StartConnect(const std::string& host, uint16_t port) {
  Fresh();
  const uint64_t g = generation;
  const std::string where = AddressAndPort(host, port);
  // One limit covers the lookup and the connecting together; Opened or End cancels it, and the
  // handler then gets an error and returns.
  connectTimer.expires_after(std::chrono::milliseconds(limits.connectMs));
  connectTimer.async_wait([this, g, where](const std::error_code& ec) {
    if (ec || g != generation) return;
    End("no answer from " + where + " within " + LinkDuration(limits.connectMs));
  });
  // A lookup cannot be stopped once asked, so it runs on a thread nobody waits
  // for: a name that never answers holds neither Esc nor the end of the run.
  auto mail = std::make_shared<LookupMail>();
  lookup = mail;
  // Called on the lookup's thread, with the mail's mutex held and wanted still true, which is what
  // keeps this valid. It just posts, so the connection itself is touched on the network thread
  // alone.
  mail->deliver = [this, g, where, port](std::vector<std::string> addresses, std::string error) {
    asio::post(io,
               [this, g, where, port, addresses = std::move(addresses), error = std::move(error)] {
                 // A later Connect has raised the generation, and the answer to the earlier name
                 // is dropped.
                 if (g != generation) return;
                 if (!error.empty()) {
                   End("cannot find " + where + ": " + error);
                   return;
                 }
                 ConnectTo(addresses, where, port);
               });
  };
  const NameLookup find = limits.lookup ? limits.lookup : NameLookup(SystemLookup);
  std::thread([mail, find, host] {
    std::vector<std::string> addresses;
    std::string error;
    // The posted handler takes an empty error for success, so a lookup that fails without a word,
    // or succeeds without an address, is given a text here.
    if (!find(host, addresses, error) && error.empty()) error = "the name was not found";
    if (error.empty() && addresses.empty()) error = "the name has no address";
    // Held through the delivery: the destructor takes the same mutex to clear wanted, and so
    // cannot free the Link halfway through. The thread's share of the mail keeps the mutex itself
    // alive.
    std::lock_guard<std::mutex> lock(mail->mutex);
    if (mail->wanted) mail->deliver(std::move(addresses), std::move(error));
  }).detach();
}

void Link::Impl::ConnectTo(const std::vector<std::string>& addresses, const std::string& where,
                           uint16_t port) {
  std::vector<tcp::endpoint> endpoints;
  for (const std::string& text : addresses) {
    // A text that is no IP address is skipped; the attempt ends only when none is left.
    std::error_code ec;
    const asio::ip::address address = asio::ip::make_address(text, ec);
    if (!ec) endpoints.emplace_back(address, port);
  }
  if (endpoints.empty()) {
    End("cannot find " + where + ": the name has no address");
    return;
  }
  const uint64_t g = generation;
  // The endpoints are tried in turn until one connects, so an error here means that none did.
  asio::async_connect(socket, endpoints,
                      [this, g, where](const std::error_code& error, const tcp::endpoint&) {
                        if (g != generation) return;
                        if (error) {
                          End("cannot connect to " + where + ": " + error.message());
                          return;
                        }
                        Opened();
                      });
}

void Link::Impl::Opened() {
  connectTimer.cancel();
  std::error_code ec;
  const tcp::endpoint remote = socket.remote_endpoint(ec);
  // Small frames leave at once instead of being gathered into larger packets.
  socket.set_option(tcp::no_delay(true), ec);
  // Set before StartPing, whose first check would otherwise measure the silence from an earlier
  // connection.
  lastHeard = LinkClock::now();
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (ec) {
      peer = "?";
    } else {
      asio::ip::address address = remote.address();
      // A socket listening for both families shows an IPv4 peer as a mapped IPv6 address; it is
      // turned back into the plain form.
      if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
      }
      peer = AddressAndPort(address.to_string(), remote.port());
    }
    state = LinkState::Open;
    Changed();
  }
  StartRead();
  StartPing();
}

// A side that pings far more often than a game does is not a game: it is cut
// off before its flood costs more than a moment of this thread.
bool Link::Impl::PingsWithinRate(std::size_t pings) {
  // A read without pings leaves pingsCounted as it was, so the time passed still counts as refill
  // at the next ping.
  if (pings == 0) return true;
  const LinkClock::time_point now = LinkClock::now();
  // An allowance that refills at four pings per interval and is capped at pingBurst. With
  // pingEveryMs at 1000, half a second gives back 2 pings, while a side with the same interval
  // uses half of one. The max keeps an interval of 0 from dividing by zero.
  const double perMs = 4.0 / std::max(1, limits.pingEveryMs);
  const double elapsedMs = std::chrono::duration<double, std::milli>(now - pingsCounted).count();
  pingsCounted = now;
  pingTokens = std::min<double>(limits.pingBurst, pingTokens + elapsedMs * perMs);
  pingTokens -= static_cast<double>(pings);
  return pingTokens >= 0;
}

void Link::Impl::StartRead() {
  // One read is under way at a time: the handler starts the next as its last step, so each return
  // before that ends the reading.
  const uint64_t g = generation;
  socket.async_read_some(
      asio::buffer(readBuffer), [this, g](const std::error_code& ec, std::size_t size) {
        if (g != generation) return;
        if (ec) {
          End(ec == asio::error::eof ? "the other side closed the connection"
                                     : "the connection dropped (" + ec.message() + ")");
          return;
        }
        std::vector<Message> got;
        std::string error;
        const bool ok = reader.Feed(readBuffer.data(), size, got, error);
        // Only a whole message shows the other side alive: a frame trickled in a
        // byte at a time, never finished, must not hold the connection open.
        if (!got.empty()) lastHeard = LinkClock::now();
        std::size_t pings = 0;
        bool beginning = false;
        {
          // Messages decoded ahead of a bad frame are still put in the inbox, which End does not
          // clear; the error is acted on after this block.
          std::lock_guard<std::mutex> lock(mutex);
          for (Message& message : got) {
            if (message.kind == MessageKind::Ping) {
              ++pings;
              continue;
            }
            if (message.kind == MessageKind::Begin) beginning = true;
            inbox.push_back(std::move(message));
          }
          // Pings never reach the inbox, so a read that held nothing else does not wake the game
          // thread.
          if (pings < got.size()) Changed();
        }
        if (!ok) {
          End(error);
          return;
        }
        if (!PingsWithinRate(pings)) {
          End("the other side sends pings far too often");
          return;
        }
        if (InboxSize() > limits.maxInbox) {
          End("the other side sends faster than the game reads");
          return;
        }
        if (beginning) MatchBegun();
        StartRead();
      });
}

// Takes the mutex itself, so it must not be called with it held.
std::size_t Link::Impl::InboxSize() {
  std::lock_guard<std::mutex> lock(mutex);
  return inbox.size();
}

void Link::Impl::StartPing() {
  const uint64_t g = generation;
  pingTimer.expires_after(std::chrono::milliseconds(limits.pingEveryMs));
  pingTimer.async_wait([this, g](const std::error_code& ec) {
    if (ec || g != generation || closing) return;
    // Silence is looked at once per ping interval, so the cut can come later than the limit: with
    // silenceMs 5000 and pingEveryMs 2000, a side silent from the start is dropped at 6 s.
    if (LinkClock::now() - lastHeard > std::chrono::milliseconds(limits.silenceMs)) {
      End("nothing heard from the other side for " + LinkDuration(limits.silenceMs));
      return;
    }
    Queue(EncodeMessage(MessageOf(MessageKind::Ping)));
    StartPing();
  });
}

void Link::Impl::Queue(std::string frame) {
  // After Close, or without a socket, a frame is dropped without a word; the sender learns of it
  // from the state.
  if (closing || !socket.is_open()) return;
  outBytes += frame.size();
  outbox.push_back(std::move(frame));
  // outBytes includes the frame being written, which is subtracted once it has left.
  if (outBytes > limits.maxOutBytes) {
    End("the other side does not read what this side sends");
    return;
  }
  Write();
}

void Link::Impl::Write() {
  // One write at a time, or the bytes of two frames could mix on the stream. The handler calls
  // Write again until the outbox is empty, and if Close was asked for, the stream is then shut
  // down.
  if (writing) return;
  if (outbox.empty()) {
    if (closing) ShutDown();
    return;
  }
  writing = true;
  const uint64_t g = generation;
  asio::async_write(socket, asio::buffer(outbox.front()),
                    [this, g](const std::error_code& ec, std::size_t) {
                      if (g != generation) return;
                      writing = false;
                      if (ec) {
                        End("the connection dropped (" + ec.message() + ")");
                        return;
                      }
                      outBytes -= outbox.front().size();
                      // Popped only now, since the write was reading from this very string.
                      outbox.pop_front();
                      Write();
                    });
}

// Everything queued has left: the other side gets an orderly end of the
// stream, and reading goes on until it closes its side too.
void Link::Impl::ShutDown() {
  std::error_code ignored;
  // The state stays Open until the other side closes and the read ends with eof; AcceptPlayer
  // waits for that after a refusal, for up to 20 slices.
  socket.shutdown(tcp::socket::shutdown_send, ignored);
}

void Link::Impl::Close() {
  if (!socket.is_open()) {
    End("closed");
    return;
  }
  // Set before Write, so that an empty outbox leads straight to the shutdown, and a full one is
  // sent first while Queue takes nothing more.
  closing = true;
  pingTimer.cancel();
  Write();
}

Link::Link(LinkLimits limits) : impl_(std::make_unique<Impl>(std::move(limits))) {
  impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

Link::~Link() {
  Impl& impl = *impl_;
  // The order matters: ask for an orderly close, give an open connection up to closeMs to finish,
  // take away the caller's hook, then stop and join the network thread. A link that is not Open is
  // not waited for.
  asio::post(impl.io, [&impl] { impl.Close(); });
  {
    std::unique_lock<std::mutex> lock(impl.mutex);
    impl.changed.wait_for(lock, std::chrono::milliseconds(impl.limits.closeMs),
                          [&impl] { return impl.state != LinkState::Open; });
    impl.wake = nullptr;
  }
  impl.work.reset();
  impl.io.stop();
  impl.thread.join();
  // A lookup still under way finds nobody to tell.
  if (impl.lookup) {
    // Waits out a delivery in progress, which still uses this Link; it has to come before the Impl
    // is freed.
    std::lock_guard<std::mutex> lock(impl.lookup->mutex);
    impl.lookup->wanted = false;
  }
}

bool Link::Listen(const std::string& address, uint16_t port, std::string& error) {
  Impl& impl = *impl_;
  std::error_code ec;
  // Bound before the network thread touches the acceptor, so no lock is needed.
  tcp::endpoint endpoint;
  if (address.empty()) {
    // Both IPv6 and IPv4 where the machine allows it.
    endpoint = tcp::endpoint(tcp::v6(), port);
  } else {
    const asio::ip::address parsed = asio::ip::make_address(address, ec);
    if (ec) {
      error = "--bind needs an IP address of this machine, not '" + address + "'";
      return false;
    }
    endpoint = tcp::endpoint(parsed, port);
  }
  // The second round is for an empty address whose IPv6 attempt failed, and it tries IPv4.
  for (int attempt = 0; attempt < 2; ++attempt) {
    impl.acceptor.close(ec);
    ec.clear();
    impl.acceptor.open(endpoint.protocol(), ec);
    // Each step runs only if those before it succeeded, so ec keeps the first failure for the
    // message. The options have to be set before bind to take effect.
    if (!ec && endpoint.address().is_v6()) impl.acceptor.set_option(asio::ip::v6_only(false), ec);
    if (!ec) impl.acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) impl.acceptor.bind(endpoint, ec);
    if (!ec) impl.acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (!ec) break;
    // No IPv6 here: every IPv4 interface instead.
    if (!address.empty() || attempt == 1) break;
    endpoint = tcp::endpoint(tcp::v4(), port);
  }
  if (ec) {
    error = "cannot listen on " +
            (address.empty() ? "port " + std::to_string(port) : AddressAndPort(address, port)) +
            ": " + ec.message();
    return false;
  }
  // Asked of the socket, because port 0 lets the system choose one.
  impl.listeningPort = impl.acceptor.local_endpoint(ec).port();
  return true;
}

uint16_t Link::ListeningPort() const { return impl_->listeningPort; }

// Runs work on the network thread and returns once it has run, so that the
// state the game thread reads next already shows it.
void Link::OnNetwork(std::function<void()> work) {
  // work and done can be captured by reference because the caller waits here. Called from the
  // network thread, this would wait for itself for ever.
  std::promise<void> done;
  std::future<void> ran = done.get_future();
  asio::post(impl_->io, [&work, &done] {
    work();
    done.set_value();
  });
  ran.wait();
}

void Link::OpenDoor(const Hello& ours, const std::string& code) {
  // Replaces an earlier door along with its record of wrong codes.
  OnNetwork(
      [impl = impl_.get(), &ours, &code] { impl->door.emplace(ours, code, impl->limits.door); });
}

void Link::Accept() {
  OnNetwork([impl = impl_.get()] { impl->StartAccept(); });
}

void Link::Connect(const std::string& host, uint16_t port) {
  // Once this returns, Fresh has run, so State no longer shows how the previous connection ended.
  OnNetwork([impl = impl_.get(), &host, port] { impl->StartConnect(host, port); });
}

void Link::Send(const Message& message) {
  // Encoded on the caller's thread and posted without waiting. Posted work runs in order, so a
  // Drop right after a Send still lets that message out first.
  asio::post(impl_->io, [impl = impl_.get(), frame = EncodeMessage(message)]() mutable {
    impl->Queue(std::move(frame));
  });
}

void Link::Drop() {
  // Returns when the closing has begun, not when it is done: the state may still be Open.
  OnNetwork([impl = impl_.get()] { impl->Close(); });
}

LinkState Link::TakeAll(std::vector<Message>& out) { return impl_->TakeAll(out); }

bool Link::Receive(Message& message, int timeoutMs) { return impl_->Receive(message, timeoutMs); }

void Link::WaitChange(int timeoutMs) {
  Impl& impl = *impl_;
  std::unique_lock<std::mutex> lock(impl.mutex);
  const LinkState before = impl.state;
  // Compared by count, so notes already waiting do not end the wait, while a message already in
  // the inbox ends it at once.
  const std::size_t notes = impl.notes.size();
  impl.WaitUntil(lock, timeoutMs, [&impl, before, notes] {
    return !impl.inbox.empty() || impl.state != before || impl.notes.size() != notes;
  });
}

LinkState Link::State() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->state;
}

std::string Link::EndReason() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->endReason;
}

std::string Link::Peer() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->peer;
}

std::vector<std::string> Link::TakeNotes() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  std::vector<std::string> out;
  // The swap hands each note over once and leaves the list empty.
  out.swap(impl_->notes);
  return out;
}

bool Link::NotifyChanges(const std::function<void()>& wake) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  // Replaces the hook set before; an empty function turns the calls off, since Changed tests it.
  impl_->wake = wake;
  return true;
}
