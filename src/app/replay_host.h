// A replay's keys in front of any host: the game reads the replay's keys and
// nothing else. The host's own keyboard only ends the replay: Esc with exit
// code 1, Ctrl-Break with 255, both through Interrupted as any ending of the
// host behind it is; every other key is ignored. When the replay's keys run
// out while the game waits for one, the run ends there with 255, as a used-up
// --keys does.
#pragma once

#include <memory>
#include <ostream>
#include <vector>

#include "platform/forwarding_host.h"
#include "platform/key_script.h"

class ReplayHost : public ForwardingHost {
 public:
  ReplayHost(std::unique_ptr<Backend> host, const std::vector<HostKey>& keys, std::ostream& err);

  bool PollKey(HostKey& key) override;
  bool WaitKey(int timeoutMs) override;
  void Sleep(int ms) override;
  HostInterrupt Interrupted() override;

 private:
  // Reads the host's keyboard: notes Esc or Ctrl-Break as the replay's ending,
  // drops the rest.
  void WatchKeyboard();

  ScriptedKeys keys_;
  std::ostream& err_;
  HostInterrupt ending_ = HostInterrupt::Nothing;
};
