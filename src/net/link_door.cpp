// The waiting host's door, on the network thread: every connection is read side
// by side with the others, each within its own short limit, and judged by its
// first message; the door lets in one sound joiner at a time, answers refusals
// before closing, and holds back an address that keeps giving wrong codes. Once
// a joiner begins the match, everyone who comes after is refused at once.
#include <algorithm>
#include <utility>

#include "net/link_impl.h"

using asio::ip::tcp;

namespace {

constexpr const char* kBusy = "a match is already being played here";
// Notes no one has taken yet beyond this are dropped: a flood must not grow them.
constexpr std::size_t kMaxNotes = 256;

}  // namespace

int64_t Link::Impl::NowMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(LinkClock::now() - start).count();
}

void Link::Impl::Note(const std::string& line) {
  std::lock_guard<std::mutex> lock(mutex);
  if (notes.size() < kMaxNotes) notes.push_back(line);
  Changed();
}

void Link::Impl::StartAccept() {
  Fresh();
  wanting = true;
  if (!doorOpen) {
    doorOpen = true;
    AcceptNext();
  }
  // A joiner let in while the one before was still being greeted comes next.
  while (wanting && !admitted.empty()) {
    const std::shared_ptr<Caller> caller = admitted.front();
    admitted.pop_front();
    if (!caller->gone) LetIn(caller);
  }
}

void Link::Impl::AcceptNext() {
  auto caller = std::make_shared<Caller>(io);
  acceptor.async_accept(caller->socket, [this, caller](const std::error_code& ec) {
    if (ec == asio::error::operation_aborted) return;
    if (ec) {
      // Out of descriptors, most likely: the door stays shut a moment, then opens again.
      Note("cannot take a connection: " + ec.message());
      acceptRetry.expires_after(std::chrono::milliseconds(200));
      acceptRetry.async_wait([this](const std::error_code& error) {
        if (!error) AcceptNext();
      });
      return;
    }
    Arrived(caller);
    AcceptNext();
  });
}

void Link::Impl::Arrived(const std::shared_ptr<Caller>& caller) {
  std::error_code ec;
  const tcp::endpoint remote = caller->socket.remote_endpoint(ec);
  if (ec) {
    caller->socket.close(ec);
    return;
  }
  asio::ip::address address = remote.address();
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
  }
  caller->address = address.to_string();
  caller->peer = AddressAndPort(caller->address, remote.port());
  MakeRoomFor(caller->address);
  callers.push_back(caller);
  if (begun) {
    SendAway(caller, kBusy);
    return;
  }
  caller->timer.expires_after(std::chrono::milliseconds(limits.greetingMs));
  caller->timer.async_wait([this, caller](const std::error_code& error) {
    if (error || caller->gone || caller->judged) return;
    Note("turned away " + caller->peer + ": it said nothing sound within " +
         LinkDuration(limits.greetingMs));
    Forget(caller);
  });
  ReadCaller(caller);
}

// The oldest give way: a flood of connections pushes out its own first, and a
// joiner who greets at once is judged long before anyone can push it out.
void Link::Impl::MakeRoomFor(const std::string& address) {
  const auto evict = [this](const std::shared_ptr<Caller>& caller) {
    if (!caller->leaving)
      Note("turned away " + caller->peer + ": too many connections are waiting");
    Forget(caller);
  };
  std::size_t same = 0;
  for (const auto& caller : callers) {
    if (caller->address == address) ++same;
  }
  while (same >= std::max<std::size_t>(1, limits.maxWaitingPerAddress)) {
    const std::shared_ptr<Caller> oldest =
        *std::find_if(callers.begin(), callers.end(),
                      [&address](const auto& caller) { return caller->address == address; });
    evict(oldest);
    --same;
  }
  while (!callers.empty() && callers.size() >= std::max<std::size_t>(1, limits.maxWaiting)) {
    const std::shared_ptr<Caller> oldest = callers.front();
    evict(oldest);
  }
}

void Link::Impl::ReadCaller(const std::shared_ptr<Caller>& caller) {
  caller->reading = true;
  caller->socket.async_read_some(
      asio::buffer(caller->buffer), [this, caller](const std::error_code& ec, std::size_t size) {
        caller->reading = false;
        if (caller->gone) return;
        if (caller->leaving) {
          // Answered: what it still sends is read and dropped until it closes, so
          // that the answer is not lost to a reset.
          if (ec) {
            Forget(caller);
          } else {
            ReadCaller(caller);
          }
          return;
        }
        if (ec) {
          Note("turned away " + caller->peer + ": " +
               (ec == asio::error::eof ? std::string("it closed the connection before greeting")
                                       : "the connection dropped (" + ec.message() + ")"));
          Forget(caller);
          return;
        }
        std::string error;
        if (!caller->reader.Feed(caller->buffer.data(), size, caller->got, error)) {
          Note("turned away " + caller->peer + ": " + error);
          Forget(caller);
          return;
        }
        if (caller->got.empty()) {
          ReadCaller(caller);
          return;
        }
        Heard(caller);
      });
}

void Link::Impl::Heard(const std::shared_ptr<Caller>& caller) {
  caller->judged = true;
  caller->timer.cancel();
  DoorAnswer answer;
  answer.verdict = Verdict::Admit;
  if (door) answer = door->Judge(caller->got.front(), caller->address, NowMs());
  const int64_t waitMs = answer.answerAtMs - NowMs();
  if (waitMs <= 0) {
    Apply(caller, answer);
    return;
  }
  // An address that gave wrong codes waits for every answer.
  caller->timer.expires_after(std::chrono::milliseconds(waitMs));
  caller->timer.async_wait([this, caller, answer](const std::error_code& ec) {
    if (ec || caller->gone) return;
    Apply(caller, answer);
  });
}

void Link::Impl::Apply(const std::shared_ptr<Caller>& caller, const DoorAnswer& answer) {
  if (begun) {
    SendAway(caller, kBusy);
    return;
  }
  switch (answer.verdict) {
    case Verdict::Admit:
      if (wanting) {
        LetIn(caller);
      } else {
        admitted.push_back(caller);
      }
      return;
    case Verdict::Refuse:
      Note("refused " + caller->peer + ": " + answer.note);
      SendAway(caller, answer.refusal);
      return;
    case Verdict::TurnAway:
      Note("turned away " + caller->peer + ": " + answer.note);
      Forget(caller);
      return;
  }
}

// The caller becomes the connection the game sees, its greeting the first message.
void Link::Impl::LetIn(const std::shared_ptr<Caller>& caller) {
  wanting = false;
  caller->gone = true;
  caller->timer.cancel();
  callers.remove(caller);
  socket = std::move(caller->socket);
  reader = std::move(caller->reader);
  {
    std::lock_guard<std::mutex> lock(mutex);
    for (Message& message : caller->got) {
      if (message.kind != MessageKind::Ping) inbox.push_back(std::move(message));
    }
  }
  Opened();
}

void Link::Impl::SendAway(const std::shared_ptr<Caller>& caller, const std::string& refusal) {
  caller->leaving = true;
  caller->timer.cancel();
  Message message = MessageOf(MessageKind::Refuse);
  message.text = refusal;
  caller->answer = EncodeMessage(message);
  asio::async_write(caller->socket, asio::buffer(caller->answer),
                    [this, caller](const std::error_code& ec, std::size_t) {
                      if (caller->gone) return;
                      if (ec) {
                        Forget(caller);
                        return;
                      }
                      std::error_code ignored;
                      caller->socket.shutdown(tcp::socket::shutdown_send, ignored);
                      caller->timer.expires_after(std::chrono::milliseconds(limits.closeMs));
                      caller->timer.async_wait([this, caller](const std::error_code& error) {
                        if (!error && !caller->gone) Forget(caller);
                      });
                      if (!caller->reading) ReadCaller(caller);
                    });
}

void Link::Impl::Forget(const std::shared_ptr<Caller>& caller) {
  caller->gone = true;
  std::error_code ignored;
  caller->socket.close(ignored);
  caller->timer.cancel();
  callers.remove(caller);
}

void Link::Impl::MatchBegun() {
  if (begun) return;
  begun = true;
  admitted.clear();
  const std::list<std::shared_ptr<Caller>> waiting = callers;
  for (const auto& caller : waiting) {
    if (!caller->leaving && !caller->gone) SendAway(caller, kBusy);
  }
}
