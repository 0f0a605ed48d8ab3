// The page's WebSocket to the relay: the browser calls back here as messages
// come, and the game's waits sleep in short steps so that it can.
#include "hosts/web/page_link.h"

#include <emscripten/emscripten.h>
#include <emscripten/websocket.h>

#include <random>
#include <utility>

#include "machine/concat.h"

namespace {

// Keeps one seat in a relay's room through dropped sockets and page reloads. Sit opens a socket,
// and the relay plays the room's log over it before saying live; OnBinary sorts that log into this
// side's own words, counted or adopted into sent_, and the peer's, skipped as far as already
// taken. The browser's callbacks fill inbox_ and move state_, while the game drains the inbox
// through TakeAll or Receive. A one-second tick pings, watches for silence and sits again after a
// drop.
constexpr int kRejoinMs = 55000;
constexpr int kCodeTries = 5;
constexpr std::string_view kCodeAlphabet = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";

// The host's page names its room itself; another room with the code is refused
// by the relay, and the page tries another.
std::string FreshCode() {
  std::random_device entropy;
  std::string code;
  for (int i = 0; i < 6; ++i) code += kCodeAlphabet[entropy() % kCodeAlphabet.size()];
  return code;
}

PageLink& Of(void* user) { return *static_cast<PageLink*>(user); }

EM_BOOL Opened(int, const EmscriptenWebSocketOpenEvent*, void* user) {
  Of(user).OnOpen();
  return EM_TRUE;
}

EM_BOOL Got(int, const EmscriptenWebSocketMessageEvent* event, void* user) {
  if (event->isText) {
    // A text frame arrives with its terminating zero counted.
    std::string text(reinterpret_cast<const char*>(event->data), event->numBytes);
    while (!text.empty() && text.back() == '\0') text.pop_back();
    Of(user).OnText(text);
  } else {
    Of(user).OnBinary(event->data, event->numBytes);
  }
  return EM_TRUE;
}

EM_BOOL Closed(int, const EmscriptenWebSocketCloseEvent* event, void* user) {
  Of(user).OnClose(event->code, event->reason);
  return EM_TRUE;
}

void Tick(void* user) { Of(user).OnTick(); }

}  // namespace

PageLink::PageLink(std::string relay, bool host, std::string code, int silenceMs, std::string token)
    : relay_(std::move(relay)),
      host_(host),
      code_(std::move(code)),
      token_(std::move(token)),
      silenceMs_(silenceMs) {
  resuming_ = !token_.empty();
  if (host_ && !resuming_) code_ = FreshCode();
  lastHeardMs_ = emscripten_get_now();
  ticker_ = emscripten_set_interval(Tick, 1000, this);
  Sit();
}

PageLink::PageLink(std::string relay, std::string code, Watching)
    : relay_(std::move(relay)),
      host_(false),
      watching_(true),
      code_(std::move(code)),
      silenceMs_(30000) {
  lastHeardMs_ = emscripten_get_now();
  ticker_ = emscripten_set_interval(Tick, 1000, this);
  Sit();
}

PageLink::~PageLink() {
  emscripten_clear_interval(ticker_);
  if (socket_ > 0) {
    emscripten_websocket_close(socket_, 1000, "");
    emscripten_websocket_delete(socket_);
  }
}

void PageLink::Sit() {
  if (socket_ > 0) emscripten_websocket_delete(socket_);
  std::string url = Concat(relay_, "/room/", code_, "?seat=",
                           watching_ ? "watch"
                           : host_   ? "host"
                                     : "join",
                           token_.empty() ? "" : "&token=", token_);
  live_ = false;
  // The log comes from its start on a new socket: with 7 peer messages already taken, its first 7
  // peer frames are skipped, while own frames are counted afresh from 0.
  peerSkip_ = peerReceived_;
  ownInLog_ = 0;
  EmscriptenWebSocketCreateAttributes attributes;
  emscripten_websocket_init_create_attributes(&attributes);
  attributes.url = url.c_str();
  attributes.createOnMainThread = EM_TRUE;
  socket_ = emscripten_websocket_new(&attributes);
  if (socket_ <= 0) {
    End("the browser cannot open a WebSocket to " + relay_);
    return;
  }
  emscripten_websocket_set_onopen_callback(socket_, this, Opened);
  emscripten_websocket_set_onmessage_callback(socket_, this, Got);
  emscripten_websocket_set_onclose_callback(socket_, this, Closed);
}

// The first reason stands: a Drop after a lost connection changes nothing here. The bump of
// serial_ releases WaitChange.
void PageLink::End(std::string_view reason) {
  if (state_ == LinkState::Ended) return;
  state_ = LinkState::Ended;
  endReason_ = reason;
  ++serial_;
}

void PageLink::OnOpen() { ++serial_; }

void PageLink::OnText(const std::string& text) {
  if (text.rfind("seat ", 0) == 0) {
    token_ = text.substr(text.rfind(' ') + 1);
  } else if (text == "watching") {
    watchingSeated_ = true;
    if (state_ == LinkState::Opening) state_ = LinkState::Open;
  } else if (text == "live") {
    live_ = true;
    rejoining_ = false;
    // Resends what a drop lost: with 5 frames in sent_ and 3 met in the log, indexes 3 and 4 go
    // out again, in order.
    for (std::size_t i = ownInLog_; i < sent_.size(); ++i) Write(sent_[i]);
    ownInLog_ = sent_.size();
  } else if (text == "peer here" || text == "peer joined" || text == "peer back") {
    peerAway_ = false;
    lastHeardMs_ = emscripten_get_now();
    if (state_ == LinkState::Opening) state_ = LinkState::Open;
  } else if (text == "peer left") {
    peerAway_ = true;
    lastHeardMs_ = emscripten_get_now();
  }
  // Word from the relay during a rejoin starts the 55 s again; without it the deadline of the
  // first drop holds through failed tries.
  rejoinUntilMs_ = emscripten_get_now() + kRejoinMs;
  ++serial_;
}

void PageLink::OnBinary(const uint8_t* data, uint32_t size) {
  if (size < 2 || state_ == LinkState::Ended) return;
  const bool fromHost = data[0] == 'H';
  // The first byte names the speaker's seat, so this is an own frame coming back. A watcher has no
  // own side and takes both.
  if (!watching_ && fromHost == host_) {
    // A page taking its seat back has sent nothing yet: its words in the log are its own.
    if (resuming_ && !live_ && ownInLog_ == sent_.size()) {
      sent_.emplace_back(reinterpret_cast<const char*>(data) + 1, size - 1);
      logged_ = sent_.size();
    }
    ++ownInLog_;
    return;
  }
  lastHeardMs_ = emscripten_get_now();
  // Tested before Feed, so that a repeated frame does not reach the game twice.
  if (peerSkip_ > 0 && !live_) {
    --peerSkip_;
    return;
  }
  std::vector<Message> got;
  std::string error;
  if (!reader_.Feed(data + 1, size - 1, got, error)) {
    End(error);
    return;
  }
  for (Message& message : got) {
    if (message.kind == MessageKind::Ping) continue;
    ++peerReceived_;
    if (watching_) message.seat = static_cast<char>(data[0]);
    inbox_.push_back(std::move(message));
  }
  ++serial_;
}

void PageLink::OnClose(unsigned short code, const std::string& reason) {
  if (closing_ || state_ == LinkState::Ended) return;
  // Refused before a seat was given. The count goes up before the test, so five codes are tried in
  // all, the first included.
  if (code == 4009 && host_ && token_.empty() && ++codeTries_ < kCodeTries) {
    code_ = FreshCode();
    Sit();
    return;
  }
  // The relay keeps a seat for a minute from the drop.
  if (!rejoining_) rejoinUntilMs_ = emscripten_get_now() + kRejoinMs;
  // These closes are final, and without a seat there is nothing to take back. Otherwise a plain
  // drop, 1006 say, falls through to the rejoin until its deadline.
  if (code >= 4000 || code == 1008 || code == 1009 || code == 1002 || code == 1013 ||
      (token_.empty() && !watchingSeated_) || emscripten_get_now() > rejoinUntilMs_) {
    End(reason.empty() ? Concat("the connection to the relay ended (", std::to_string(code), ")")
                       : reason);
    return;
  }
  // Taken back on the next tick, as long as the relay keeps the seat.
  rejoining_ = true;
  ++serial_;
  // The negative handle marks a dropped socket: Write keeps quiet on it, and OnTick deletes it and
  // sits again.
  socket_ = -socket_;
}

void PageLink::OnTick() {
  if (closing_ || state_ == LinkState::Ended) return;
  if (socket_ < 0) {
    emscripten_websocket_delete(-socket_);
    socket_ = 0;
    Sit();
    return;
  }
  // A watcher hears no pings and may send none: a quiet room is no fault.
  if (watching_) return;
  // With the other side known to be away, the allowance is its 55 s for coming back plus the usual
  // silence: 85 s at the default 30.
  const double allowed = peerAway_ ? kRejoinMs + silenceMs_ : silenceMs_;
  if (state_ == LinkState::Open && emscripten_get_now() - lastHeardMs_ > allowed) {
    End(peerAway_ ? "the other player left"
                  : Concat("nothing heard from the other side for ",
                           std::to_string(silenceMs_ / 1000), " s"));
    return;
  }
  if (live_) Write(EncodeMessage(MessageOf(MessageKind::Ping)));
}

void PageLink::Write(const std::string& frame) {
  if (socket_ <= 0) return;
  std::string copy = frame;
  emscripten_websocket_send_binary(socket_, copy.data(), static_cast<uint32_t>(copy.size()));
}

void PageLink::Send(const Message& message) {
  if (closing_ || watching_) return;
  std::string frame = EncodeMessage(message);
  // With 3 logged frames, sends 1 to 3 are only compared and the fourth goes out. A resuming game
  // has to wait for Live: a frame sent before the log came would enter sent_ and keep the logged
  // ones from being adopted.
  if (replayed_ < logged_) {
    // The relay has it already: the replayed game must say exactly what was said.
    if (frame != sent_[replayed_]) {
      End("this page's match went otherwise than the room's log: the games are out of step");
    }
    ++replayed_;
    return;
  }
  // Emptied before it is called, so a callback that itself sends cannot set it off again.
  if (logged_ > 0 && pastLog_) std::exchange(pastLog_, nullptr)();
  // Kept whether or not it can be written now: what a dropped or not yet live socket misses is
  // resent on live.
  sent_.push_back(frame);
  if (live_) Write(frame);
}

void PageLink::Drop() {
  // Set first, so that OnClose and OnTick return at once instead of sitting again.
  closing_ = true;
  if (socket_ > 0) emscripten_websocket_close(socket_, 1000, "");
  End("closed");
}

std::vector<Message> PageLink::Logged() const {
  std::vector<Message> out;
  MessageReader reader;
  std::string error;
  for (std::size_t i = 0; i < logged_; ++i) {
    if (!reader.Feed(reinterpret_cast<const uint8_t*>(sent_[i].data()), sent_[i].size(), out,
                     error))
      break;
  }
  return out;
}

LinkState PageLink::TakeAll(std::vector<Message>& out) {
  for (Message& message : inbox_) out.push_back(std::move(message));
  inbox_.clear();
  return state_;
}

bool PageLink::Receive(Message& message, int timeoutMs) {
  const double until = emscripten_get_now() + timeoutMs;
  while (inbox_.empty() && state_ != LinkState::Ended &&
         (timeoutMs < 0 || emscripten_get_now() < until)) {
    emscripten_sleep(5);
  }
  if (inbox_.empty()) return false;
  message = std::move(inbox_.front());
  inbox_.pop_front();
  return true;
}

// Waits for a change from now on, not one already made. Callbacks run only when the game yields,
// so TakeAll followed at once by WaitChange misses nothing.
void PageLink::WaitChange(int timeoutMs) {
  const uint64_t before = serial_;
  const double until = emscripten_get_now() + timeoutMs;
  while (serial_ == before && (timeoutMs < 0 || emscripten_get_now() < until)) emscripten_sleep(5);
}
