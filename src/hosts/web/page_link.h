// The page's connection to the other player: a WebSocket to the relay the page
// came from, through the browser's own WebSocket. The same seat, token and
// catching up as the desktop's RelayLink, so the two play each other.
//
// DEPENDENCIES: emscripten's websocket.h (-lwebsocket.js) and -sASYNCIFY: the
//   waits below hand the browser its turn, which is when messages arrive.
// LIMITATIONS: one thread; a dropped connection is taken up again with the
//   seat's token while the relay keeps the seat. A page that was reloaded
//   takes its seat back with the token it kept: the room's log then gives it
//   everything both seats said, and its own words in the log count as sent,
//   so that the game, replayed from the start, says nothing twice.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "net/message.h"
#include "net/message_link.h"

class PageLink final : public MessageLink {
 public:
  // relay: "ws://HOST:PORT" or "wss://HOST"; code "" for a new room (the host).
  // With a token, the seat of that room is taken back (a reloaded page).
  PageLink(std::string relay, bool host, std::string code, int silenceMs = 30000,
           std::string token = "");
  // A watcher of the room: read-only, each message with its seat.
  struct Watching {};
  PageLink(std::string relay, std::string code, Watching);
  ~PageLink() override;
  PageLink(const PageLink&) = delete;
  PageLink& operator=(const PageLink&) = delete;

  // The room's code; Seated once the relay has given the seat under it.
  const std::string& Code() const { return code_; }
  bool Seated() const { return !token_.empty(); }
  const std::string& Token() const { return token_; }
  // How long a silent other side is given before the link ends.
  int SilenceMs() const { return silenceMs_; }
  // Taking a seat back: this side's own messages in the room's log, in order.
  // Each of them counts as sent; the game, replaying, sends them again, and
  // they are only checked against the log.
  std::vector<Message> Logged() const;
  // Called once, when the game sends the first message the log did not hold.
  void WhenPastLog(std::function<void()> past) { pastLog_ = std::move(past); }

  void Accept() override {}
  void Send(const Message& message) override;
  void Drop() override;
  LinkState TakeAll(std::vector<Message>& out) override;
  bool Receive(Message& message, int timeoutMs) override;
  void WaitChange(int timeoutMs) override;
  LinkState State() const override { return state_; }
  std::string EndReason() const override { return endReason_; }
  std::string Peer() const override { return "room " + code_; }
  // The room's log has been received whole: what follows is said as it is said.
  bool Live() const override { return live_; }
  Rejoin Rejoining() const override {
    return rejoining_ ? Rejoin::Ours : peerAway_ ? Rejoin::Theirs : Rejoin::None;
  }

  // Called from the browser's events; public for the callbacks only.
  void OnOpen();
  void OnText(const std::string& text);
  void OnBinary(const uint8_t* data, uint32_t size);
  void OnClose(unsigned short code, const std::string& reason);
  void OnTick();

 private:
  void Sit();
  void End(std::string_view reason);
  void Write(const std::string& frame);
  uint64_t Serial() const { return serial_; }

  std::string relay_;
  bool host_;
  bool watching_ = false;
  bool watchingSeated_ = false;  // the relay let this watcher in
  bool rejoining_ = false;       // dropped, taking the seat back
  std::string code_;
  std::string token_;
  int silenceMs_;
  int socket_ = 0;
  int ticker_ = 0;
  bool live_ = false;
  bool closing_ = false;
  bool peerAway_ = false;
  int codeTries_ = 0;
  double lastHeardMs_ = 0;
  double rejoinUntilMs_ = 0;
  MessageReader reader_;
  std::vector<std::string> sent_;
  bool resuming_ = false;     // the seat was taken back by a page that had lost it
  std::size_t logged_ = 0;    // of sent_, how many came from the room's log
  std::size_t replayed_ = 0;  // of those, how many the game has sent again
  std::function<void()> pastLog_;
  std::size_t ownInLog_ = 0;
  std::size_t peerReceived_ = 0;
  std::size_t peerSkip_ = 0;
  std::deque<Message> inbox_;
  LinkState state_ = LinkState::Opening;
  std::string endReason_;
  uint64_t serial_ = 0;  // counts every change a wait may be waiting for
};
