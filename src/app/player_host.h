// The window host as the player meets it: the --keys script is typed ahead of
// the real keyboard, and the text screen is kept on the terminal the way the
// DOS screen stayed behind after a program ended.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "hosts/forwarding_host.h"
#include "hosts/key_script.h"

class PlayerHost : public ForwardingHost {
 public:
  PlayerHost(std::unique_ptr<Backend> window, const std::vector<HostKey>& typedAhead,
             std::ostream& terminal);

  // Writes the rows of the text screen to the terminal, leaving out what is
  // already there; the run calls it when it ends in text mode.
  void EchoToTerminal(const TextScreen& screen);

  // Without a window the text screen goes to the terminal as the game shows it,
  // so that a message is there to read while the game waits for a key.
  void Present(const Display& display) override;
  bool PollKey(HostKey& key) override;
  bool WaitKey(int timeoutMs) override;

 private:
  ScriptedKeys typedAhead_;
  std::ostream& terminal_;
  std::string echoed_;
};
