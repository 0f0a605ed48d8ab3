// The typed-ahead keys in front of the window's keyboard, and the text screen
// echoed to the terminal.
#include "app/player_host.h"

#include <utility>

#include "hosts/screenshot.h"

PlayerHost::PlayerHost(std::unique_ptr<Backend> window, const std::vector<HostKey>& typedAhead,
                       std::ostream& terminal)
    : ForwardingHost(std::move(window)), typedAhead_(typedAhead), terminal_(terminal) {}

void PlayerHost::Present(const Display& display) {
  Inner().Present(display);
  if (display.text != nullptr && !Inner().HasDisplay()) EchoToTerminal(*display.text);
}

// The real keyboard waits until every typed-ahead key has been taken.
bool PlayerHost::PollKey(HostKey& key) { return typedAhead_.PollAhead(Inner(), key); }

bool PlayerHost::WaitKey(int timeoutMs) { return typedAhead_.WaitAhead(Inner(), timeoutMs); }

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
