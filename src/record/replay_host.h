// A replay's keys in front of any host: the game reads the replay's keys and
// nothing else. A replay that keeps its keys' waits hands each key when its
// wait has passed: in real time in the window, on the virtual clock headless
// (which only moves the clock). The host's own keyboard only steers the
// replay: Esc ends it with exit code 1, Ctrl-Break with 255, both through
// Interrupted as any ending of the host behind it is; Space pauses and resumes
// it, Tab or the right arrow skips to the next key wait; every other key is
// ignored. When the replay's keys run out while the game waits for one, the
// run ends there with 255, as a used-up --keys does.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hosts/forwarding_host.h"
#include "hosts/key_script.h"
#include "record/replay_pace.h"

class ReplayHost : public ForwardingHost {
 public:
  // waits holds each key's wait in ms, or nothing for a replay without times,
  // whose keys are all there at once. realTime waits on the host's clock and
  // keyboard; otherwise waiting is the host's Sleep. note is told, as a sentence
  // without the program's name, that the keys ran out (empty: nobody is told).
  ReplayHost(std::unique_ptr<Backend> host, const std::vector<HostKey>& keys,
             const std::vector<uint32_t>& waits, bool realTime,
             std::function<void(const std::string&)> note);

  // The console must tell this of its key waits and reads, for the pacing.
  RunObserver* Pace() { return &pace_; }
  // Whether the run was ended from outside the replay: the player's Esc or
  // Ctrl-Break, or the host interrupted (the window closed, a signal).
  bool EndedFromOutside();

  bool PollKey(HostKey& key) override;
  bool WaitKey(int timeoutMs) override;
  void Sleep(int ms) override;
  HostInterrupt Interrupted() override;
  void ToneOn(int hz) override;
  void ToneOff() override;

 private:
  // Reads the host's keyboard: notes Esc or Ctrl-Break as the replay's ending,
  // pauses and skips, drops the rest.
  void WatchKeyboard();
  // Holds the game while the replay is paused.
  void HoldWhilePaused();

  ScriptedKeys keys_;
  bool timed_;
  bool realTime_;
  ReplayPace pace_;
  std::function<void(const std::string&)> note_;
  HostInterrupt ending_ = HostInterrupt::Nothing;
  int toneHz_ = 0;  // the tone sounding, silenced while paused
};
