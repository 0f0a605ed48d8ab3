// The typed-ahead keys in front of the window's keyboard, and the text screen
// echoed to the terminal.
#include "app/player_host.h"

#include <utility>

#include "platform/screenshot.h"

PlayerHost::PlayerHost(std::unique_ptr<Backend> window, std::vector<HostKey> typedAhead,
                       std::ostream& terminal)
    : window_(std::move(window)),
      typedAhead_(typedAhead.begin(), typedAhead.end()),
      terminal_(terminal) {}

void PlayerHost::Present(const Display& display) {
  window_->Present(display);
  if (display.text != nullptr && !window_->HasDisplay()) EchoToTerminal(*display.text);
}

bool PlayerHost::PollKey(HostKey& key) {
  if (typedAhead_.empty()) return window_->PollKey(key);
  // The real keyboard waits until every typed-ahead key has been taken.
  if (typedAhead_.front().kind == HostKey::Kind::Break && !breakReleased_) return false;
  key = typedAhead_.front();
  typedAhead_.pop_front();
  breakReleased_ = false;
  return true;
}

bool PlayerHost::WaitKey(int timeoutMs) {
  if (typedAhead_.empty()) return window_->WaitKey(timeoutMs);
  if (typedAhead_.front().kind == HostKey::Kind::Break) breakReleased_ = true;
  return true;
}

void PlayerHost::EchoToTerminal(const TextScreen& screen) {
  const std::string rows = TextScreenRows(screen);
  if (rows == echoed_) return;
  // When the screen has only grown below what is shown, only the new part is
  // written; any other change writes the screen again.
  if (rows.compare(0, echoed_.size(), echoed_) == 0) {
    terminal_ << rows.substr(echoed_.size());
  } else {
    terminal_ << rows;
  }
  terminal_.flush();
  echoed_ = rows;
}
