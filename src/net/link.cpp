// The connection's network thread: Asio's io_context runs there and owns the
// socket, the reading, the queue of frames to send, the keep-alive and the
// silence limit. The game thread talks to it by posting work and by reading
// what the thread leaves under the mutex.
#include "net/link.h"

#ifndef ASIO_STANDALONE
#define ASIO_STANDALONE
#endif
#include <asio.hpp>

#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <utility>

namespace {

using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// A listener that serves both families sees an IPv4 caller as a mapped IPv6 address, which is
// turned back into the plain form here. Real IPv6 addresses get brackets so that their colons
// cannot run into the port.
std::string Describe(const tcp::endpoint& endpoint) {
  const asio::ip::address address = endpoint.address();
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).to_string() + ":" +
           std::to_string(endpoint.port());
  }
  if (address.is_v6()) return "[" + address.to_string() + "]:" + std::to_string(endpoint.port());
  return address.to_string() + ":" + std::to_string(endpoint.port());
}

// "30 s", or "500 ms" for the short limits of the tests.
std::string Duration(int ms) {
  // Only whole seconds are shortened: 1500 stays "1500 ms", while 2000 becomes "2 s".
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

}  // namespace

// Everything the network thread works with. Methods here run on that thread, so the connection's
// own fields need no lock; only what the game thread also reads is guarded by the mutex. The mutex
// is not recursive, so End, Fresh and InboxSize must not be called while it is held.
struct Link::Impl {
  explicit Impl(LinkLimits limitsIn)
      : limits(limitsIn),
        work(asio::make_work_guard(io)),
        acceptor(io),
        socket(io),
        resolver(io),
        pingTimer(io),
        connectTimer(io) {}

  // --- Network thread ---

  void SetState(LinkState next) {
    std::lock_guard<std::mutex> lock(mutex);
    state = next;
    changed.notify_all();
  }

  // Every connection has a number; handlers left over from an older one do nothing.
  void Fresh() {
    // The number goes up before anything is cancelled. Cancelled operations still run their
    // handlers later, with an error, and the old number they captured keeps that error from ending
    // the new connection.
    ++generation;
    std::error_code ignored;
    socket.close(ignored);
    pingTimer.cancel();
    connectTimer.cancel();
    // A new reader, so that half a frame from the old connection is not joined to the first bytes
    // of the new one.
    reader = MessageReader{};
    outbox.clear();
    outBytes = 0;
    writing = false;
    closing = false;
    std::lock_guard<std::mutex> lock(mutex);
    inbox.clear();
    endReason.clear();
    peer.clear();
    state = LinkState::Opening;
    changed.notify_all();
  }

  // Ends the connection and keeps the first reason given. Closing the socket makes pending reads
  // and writes fail, and their handlers call End again; the test at the top turns those calls into
  // nothing. The inbox is left alone, so messages already received can still be read.
  void End(const std::string& reason) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (state == LinkState::Ended) return;
    }
    pingTimer.cancel();
    connectTimer.cancel();
    resolver.cancel();
    std::error_code ignored;
    socket.close(ignored);
    std::lock_guard<std::mutex> lock(mutex);
    state = LinkState::Ended;
    endReason = reason;
    changed.notify_all();
  }

  // Takes one connection from the listening acceptor, which stays open for the next call. Listen
  // must have succeeded first.
  void StartAccept() {
    Fresh();
    const uint64_t g = generation;
    acceptor.async_accept(socket, [this, g](const std::error_code& ec) {
      if (g != generation) return;
      if (ec) {
        End("no player could connect: " + ec.message());
        return;
      }
      Opened();
    });
  }

  void StartConnect(const std::string& host, uint16_t port) {
    Fresh();
    const uint64_t g = generation;
    const std::string where = host + ":" + std::to_string(port);
    // One timer covers both the name lookup and the connection attempts, so connectMs limits the
    // two together.
    connectTimer.expires_after(std::chrono::milliseconds(limits.connectMs));
    connectTimer.async_wait([this, g, where](const std::error_code& ec) {
      // An error here means the timer was cancelled, because the connection opened, ended or was
      // replaced.
      if (ec || g != generation) return;
      End("no answer from " + where + " within " + Duration(limits.connectMs));
    });
    resolver.async_resolve(
        host, std::to_string(port),
        [this, g, where](const std::error_code& ec, const tcp::resolver::results_type& results) {
          if (g != generation) return;
          if (ec) {
            End("cannot find " + where + ": " + ec.message());
            return;
          }
          // Tries the resolved addresses one after another until one connects; the error is set
          // only when none did.
          asio::async_connect(socket, results,
                              [this, g, where](const std::error_code& error, const tcp::endpoint&) {
                                if (g != generation) return;
                                if (error) {
                                  End("cannot connect to " + where + ": " + error.message());
                                  return;
                                }
                                Opened();
                              });
        });
  }

  void Opened() {
    connectTimer.cancel();
    std::error_code ec;
    const tcp::endpoint remote = socket.remote_endpoint(ec);
    // Small frames go out at once instead of being held back to be merged with later ones.
    socket.set_option(tcp::no_delay(true), ec);
    // The silence limit counts from the opening, not from an earlier connection's last bytes.
    lastHeard = Clock::now();
    {
      std::lock_guard<std::mutex> lock(mutex);
      peer = ec ? std::string("?") : Describe(remote);
      state = LinkState::Open;
      changed.notify_all();
    }
    StartRead();
    StartPing();
  }

  // Reads whatever has arrived, up to the 4096 bytes of readBuffer, and starts itself again at the
  // end. Only one read is pending at a time, which is what lets them all share the buffer.
  void StartRead() {
    const uint64_t g = generation;
    socket.async_read_some(asio::buffer(readBuffer), [this, g](const std::error_code& ec,
                                                               std::size_t size) {
      if (g != generation) return;
      if (ec) {
        End(ec == asio::error::eof ? "the other side closed the connection"
                                   : "the connection dropped (" + ec.message() + ")");
        return;
      }
      // Any bytes count as a sign of life, even part of a frame.
      lastHeard = Clock::now();
      std::vector<Message> got;
      std::string error;
      const bool ok = reader.Feed(readBuffer.data(), size, got, error);
      {
        std::lock_guard<std::mutex> lock(mutex);
        for (Message& message : got) {
          // Pings have done their work by arriving, so the game never sees them.
          if (message.kind != MessageKind::Ping) inbox.push_back(std::move(message));
        }
        if (!got.empty()) changed.notify_all();
      }
      // Checked after the messages are handed over, so whatever Feed produced before the error
      // still reaches the game.
      if (!ok) {
        End(error);
        return;
      }
      // Keeps a fast sender from filling memory: the connection ends once more than maxInbox
      // messages lie unread.
      if (InboxSize() > limits.maxInbox) {
        End("the other side sends faster than the game reads");
        return;
      }
      StartRead();
    });
  }

  std::size_t InboxSize() {
    std::lock_guard<std::mutex> lock(mutex);
    return inbox.size();
  }

  // Sends a ping at every tick and checks the silence limit at the same time, so an end by silence
  // can come up to one interval late. With pings every 5000 ms and a limit of 12000 ms, a silent
  // peer is dropped at the tick at 15000 ms.
  void StartPing() {
    const uint64_t g = generation;
    pingTimer.expires_after(std::chrono::milliseconds(limits.pingEveryMs));
    pingTimer.async_wait([this, g](const std::error_code& ec) {
      if (ec || g != generation || closing) return;
      if (Clock::now() - lastHeard > std::chrono::milliseconds(limits.silenceMs)) {
        End("nothing heard from the other side for " + Duration(limits.silenceMs));
        return;
      }
      Queue(EncodeMessage(MessageOf(MessageKind::Ping)));
      StartPing();
    });
  }

  // Adds a frame to the outbox and starts writing if nothing is under way. Frames that come after
  // Close, or without an open socket, are dropped silently.
  void Queue(std::string frame) {
    if (closing || !socket.is_open()) return;
    outBytes += frame.size();
    outbox.push_back(std::move(frame));
    // outBytes includes the frame now being written, so it grows when the peer stops reading and
    // its writes no longer complete.
    if (outBytes > limits.maxOutBytes) {
      End("the other side does not read what this side sends");
      return;
    }
    Write();
  }

  // Sends the outbox one frame at a time, since overlapping writes on one socket could mix their
  // bytes. Each completed write calls this again until the queue is empty; if the link is closing,
  // that is the moment to shut down.
  void Write() {
    if (writing) return;
    if (outbox.empty()) {
      if (closing) ShutDown();
      return;
    }
    writing = true;
    const uint64_t g = generation;
    // The buffer points into the front string, which must stay in the queue until the handler
    // runs. Appending to a deque does not move its elements, so Queue may add frames meanwhile.
    asio::async_write(socket, asio::buffer(outbox.front()),
                      [this, g](const std::error_code& ec, std::size_t) {
                        if (g != generation) return;
                        writing = false;
                        if (ec) {
                          End("the connection dropped (" + ec.message() + ")");
                          return;
                        }
                        outBytes -= outbox.front().size();
                        outbox.pop_front();
                        Write();
                      });
  }

  // Everything queued has left: the other side gets an orderly end of the
  // stream, and reading goes on until it closes its side too.
  void ShutDown() {
    std::error_code ignored;
    socket.shutdown(tcp::socket::shutdown_send, ignored);
  }

  // Begins an orderly close: new frames are refused, queued ones still go out, and the state stays
  // Open until the peer closes its side or an error ends the link. Without an open socket there is
  // nothing to send, so the link ends at once.
  void Close() {
    if (!socket.is_open()) {
      End("closed");
      return;
    }
    closing = true;
    pingTimer.cancel();
    Write();
  }

  LinkLimits limits;
  // Declared before the acceptor, socket, resolver and timers, which are built on it and must be
  // destroyed before it.
  asio::io_context io;
  // Keeps io.run() from returning while no operation is pending, as before the first Accept or
  // Connect.
  asio::executor_work_guard<asio::io_context::executor_type> work;
  tcp::acceptor acceptor;
  tcp::socket socket;
  tcp::resolver resolver;
  asio::steady_timer pingTimer;
  asio::steady_timer connectTimer;
  uint16_t listeningPort = 0;

  // Touched by the network thread alone once it runs.
  std::array<uint8_t, 4096> readBuffer{};
  MessageReader reader;
  std::deque<std::string> outbox;
  // Total size of the frames in outbox, kept in step by Queue, Write and Fresh.
  std::size_t outBytes = 0;
  bool writing = false;
  bool closing = false;
  // Number of the current connection; handlers compare the copy they captured with it.
  uint64_t generation = 0;
  Clock::time_point lastHeard{};

  // Shared with the game thread.
  mutable std::mutex mutex;
  // Signalled when the state changes and when messages arrive; waiters test their own condition
  // again after each wake.
  std::condition_variable changed;
  std::deque<Message> inbox;
  LinkState state = LinkState::Idle;
  std::string endReason;
  // Set on opening and kept after the end, so the caller can still name who was there; the next
  // Accept or Connect clears it.
  std::string peer;

  // Last: started when everything above exists, joined before any of it goes.
  std::thread thread;
};

Link::Link(LinkLimits limits) : impl_(std::make_unique<Impl>(limits)) {
  impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

Link::~Link() {
  Impl& impl = *impl_;
  // Close is posted because the socket belongs to the network thread.
  asio::post(impl.io, [&impl] { impl.Close(); });
  {
    std::unique_lock<std::mutex> lock(impl.mutex);
    // Gives queued frames and the peer's own close up to closeMs. A link that is not open passes
    // at once.
    impl.changed.wait_for(lock, std::chrono::milliseconds(impl.limits.closeMs),
                          [&impl] { return impl.state != LinkState::Open; });
  }
  impl.work.reset();
  // Stops run() even with operations pending; the join then makes sure no handler is running when
  // Impl is destroyed.
  impl.io.stop();
  impl.thread.join();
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
  for (int attempt = 0; attempt < 2; ++attempt) {
    impl.acceptor.close(ec);
    ec.clear();
    impl.acceptor.open(endpoint.protocol(), ec);
    // Must come before bind: with v6_only off, the IPv6 socket takes IPv4 callers as well.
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
    error = "cannot listen on " + (address.empty() ? std::string("port ") : address + " port ") +
            std::to_string(port) + ": " + ec.message();
    return false;
  }
  // Asked of the socket rather than copied from port, because port 0 lets the system choose a free
  // one.
  impl.listeningPort = impl.acceptor.local_endpoint(ec).port();
  return true;
}

uint16_t Link::ListeningPort() const { return impl_->listeningPort; }

// Runs work on the network thread and returns once it has run, so that the
// state the game thread reads next already shows it.
void Link::OnNetwork(std::function<void()> work) {
  std::promise<void> done;
  std::future<void> ran = done.get_future();
  asio::post(impl_->io, [&work, &done] {
    work();
    done.set_value();
  });
  ran.wait();
}

void Link::Accept() {
  // On return the previous connection's state, reason and messages are gone, so a caller looping
  // on State cannot mistake an old end for a new one.
  OnNetwork([impl = impl_.get()] { impl->StartAccept(); });
}

void Link::Connect(const std::string& host, uint16_t port) {
  OnNetwork([impl = impl_.get(), &host, port] { impl->StartConnect(host, port); });
}

void Link::Send(const Message& message) {
  // Encoded on the calling thread, so the message need not outlive the call. Nothing is reported
  // back: a failed write shows later as the Ended state and its reason.
  asio::post(impl_->io, [impl = impl_.get(), frame = EncodeMessage(message)]() mutable {
    impl->Queue(std::move(frame));
  });
}

void Link::Drop() {
  // Returns once the close has begun, not once it is complete; callers who need the end must wait
  // for the state to leave Open.
  OnNetwork([impl = impl_.get()] { impl->Close(); });
}

// Appends all waiting messages to out and reads the state under the same lock. When it returns
// Ended, no further message of that connection can follow.
LinkState Link::TakeAll(std::vector<Message>& out) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  for (Message& message : impl_->inbox) out.push_back(std::move(message));
  impl_->inbox.clear();
  return impl_->state;
}

bool Link::Receive(Message& message, int timeoutMs) {
  Impl& impl = *impl_;
  std::unique_lock<std::mutex> lock(impl.mutex);
  // The end of the link also wakes the wait, since no message would come to do so.
  const auto ready = [&impl] { return !impl.inbox.empty() || impl.state == LinkState::Ended; };
  if (timeoutMs < 0) {
    impl.changed.wait(lock, ready);
  } else {
    impl.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
  }
  // The inbox decides, not the state: messages left over from an ended link are still handed out
  // one by one, and false comes only when none remain.
  if (impl.inbox.empty()) return false;
  message = std::move(impl.inbox.front());
  impl.inbox.pop_front();
  return true;
}

void Link::WaitChange(int timeoutMs) {
  Impl& impl = *impl_;
  std::unique_lock<std::mutex> lock(impl.mutex);
  // Changes are measured from the state at the call, so one that happened earlier is not noticed;
  // callers look at State first.
  const LinkState before = impl.state;
  // Unread messages also satisfy the wait, so it returns at once while any are in the inbox.
  const auto ready = [&impl, before] { return !impl.inbox.empty() || impl.state != before; };
  if (timeoutMs < 0) {
    impl.changed.wait(lock, ready);
  } else {
    impl.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
  }
}

LinkState Link::State() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->state;
}

std::string Link::EndReason() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  // Returned as a copy made under the lock, since the network thread may clear or replace the
  // text; empty until the link has ended.
  return impl_->endReason;
}

std::string Link::Peer() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->peer;
}
