// A replay's keys in front of any host: the game reads the replay's keys and
// nothing else. The host's own keyboard only ends the replay: Esc with exit
// code 1, Ctrl-Break with 255; every other key is ignored. When the replay's
// keys run out while the game waits for one, the run ends there with 255, as
// a used-up --keys does.
#pragma once

#include <memory>
#include <ostream>
#include <vector>

#include "platform/backend.h"
#include "platform/key_script.h"

class ReplayHost : public Backend {
 public:
  ReplayHost(std::unique_ptr<Backend> host, const std::vector<HostKey>& keys, std::ostream& err);

  Backend& Inner() { return *host_; }

  bool HasDisplay() override { return host_->HasDisplay(); }
  void Present(const Display& display) override { host_->Present(display); }
  bool PollKey(HostKey& key) override;
  bool WaitKey(int timeoutMs) override;
  void Sleep(int ms) override;
  uint64_t NowMs() override { return host_->NowMs(); }
  void ToneOn(int hz) override { host_->ToneOn(hz); }
  void ToneOff() override { host_->ToneOff(); }
  void Beep() override { host_->Beep(); }

 private:
  // Reads the host's keyboard: ends the run on Esc or Ctrl-Break, drops the rest.
  void WatchKeyboard();

  std::unique_ptr<Backend> host_;
  ScriptedKeys keys_;
  std::ostream& err_;
};
