// A replay's keys in front of any host: the game reads the replay's keys and
// nothing else. A replay that keeps its keys' waits hands each key when its
// wait has passed: in real time in the window, on the virtual clock headless
// (which only moves the clock). The host's own keyboard only steers the
// replay: Esc ends it with exit code 1, Ctrl-Break with 255, Space pauses and
// resumes it, Tab or the right arrow skips to the next key wait; every other
// key is ignored. When the replay's keys run out while the game waits for one,
// the run ends there with 255, as a used-up --keys does.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include "app/replay_pace.h"
#include "platform/backend.h"
#include "platform/key_script.h"

class ReplayHost : public Backend {
 public:
  // waits holds each key's wait in ms, or nothing for a replay without times,
  // whose keys are all there at once. realTime waits on the host's clock and
  // keyboard; otherwise waiting is the host's Sleep.
  ReplayHost(std::unique_ptr<Backend> host, const std::vector<HostKey>& keys,
             const std::vector<uint32_t>& waits, bool realTime, std::ostream& err);

  Backend& Inner() { return *host_; }

  // The console must tell this of its key waits and reads, for the pacing.
  RunObserver* Pace() { return &pace_; }
  // Whether the run was ended from outside the replay: the player's Esc or
  // Ctrl-Break, or the host interrupted (the window closed, a signal).
  bool EndedFromOutside();

  bool HasDisplay() override { return host_->HasDisplay(); }
  void Present(const Display& display) override { host_->Present(display); }
  bool PollKey(HostKey& key) override;
  bool WaitKey(int timeoutMs) override;
  void Sleep(int ms) override;
  uint64_t NowMs() override { return host_->NowMs(); }
  void ToneOn(int hz) override;
  void ToneOff() override;
  void Beep() override { host_->Beep(); }

 private:
  // Reads the host's keyboard: ends the run on Esc or Ctrl-Break, pauses and
  // skips, drops the rest.
  void WatchKeyboard();
  // Whether the host is going away; the replay then stops pacing, so that the
  // run reaches its end without waiting.
  bool HostGone();
  // Holds the game while the replay is paused.
  void HoldWhilePaused();

  std::unique_ptr<Backend> host_;
  ScriptedKeys keys_;
  bool timed_;
  bool realTime_;
  ReplayPace pace_;
  std::ostream& err_;
  bool stoppedByPlayer_ = false;
  int toneHz_ = 0;  // the tone sounding, silenced while paused
};
