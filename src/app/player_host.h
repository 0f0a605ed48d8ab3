// The window host as the player meets it: the --keys script is typed ahead of
// the real keyboard, and the text screen is kept on the terminal the way the
// DOS screen stayed behind after a program ended.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/key_script.h"

class PlayerHost : public Backend {
 public:
  PlayerHost(std::unique_ptr<Backend> window, const std::vector<HostKey>& typedAhead,
             std::ostream& terminal);

  // Writes the rows of the text screen to the terminal, leaving out what is
  // already there; the run calls it when it ends in text mode.
  void EchoToTerminal(const TextScreen& screen);

  bool HasDisplay() override { return window_->HasDisplay(); }
  // Without a window the text screen goes to the terminal as the game shows it,
  // so that a message is there to read while the game waits for a key.
  void Present(const Display& display) override;
  bool PollKey(HostKey& key) override;
  bool WaitKey(int timeoutMs) override;
  void Sleep(int ms) override { window_->Sleep(ms); }
  HostInterrupt Interrupted() override { return window_->Interrupted(); }
  uint64_t NowMs() override { return window_->NowMs(); }
  void ToneOn(int hz) override { window_->ToneOn(hz); }
  void ToneOff() override { window_->ToneOff(); }
  void Beep() override { window_->Beep(); }

 private:
  std::unique_ptr<Backend> window_;
  ScriptedKeys typedAhead_;
  std::ostream& terminal_;
  std::string echoed_;
};
