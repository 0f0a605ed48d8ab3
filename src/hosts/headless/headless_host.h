// The host for tests and --headless runs: keys come from a script, time is
// virtual (sleeping advances a clock and returns at once) and nothing is shown.
#pragma once

#include <cstdint>
#include <vector>

#include "hosts/key_script.h"
#include "machine/backend.h"

class HeadlessHost : public Backend {
 public:
  explicit HeadlessHost(const std::vector<HostKey>& script = {}, bool hasDisplay = true);

  // Adds keys behind those still waiting.
  void AddKeys(const std::vector<HostKey>& keys);
  // The picture last handed over by Present, for tests: its pixels and text.
  const Display& LastPresented() const { return last_; }
  // Whether running out of keys is reported on stderr (it is by default); runs
  // played by the thousand in one process turn it off.
  void SetQuiet(bool quiet) { quiet_ = quiet; }

  bool HasDisplay() override { return hasDisplay_; }
  void Present(const Display& display) override { last_ = display; }
  bool PollKey(HostKey& key) override;
  // With no key left in the script the run cannot go on: says so on stderr and
  // ends with exit code 255, as Ctrl-Break would.
  bool WaitKey(int timeoutMs) override;
  void Sleep(int ms) override { clockMs_ += static_cast<uint64_t>(ms < 0 ? 0 : ms); }
  // Nothing from outside reaches a scripted run: it ends when its keys do.
  HostInterrupt Interrupted() override { return HostInterrupt::Nothing; }
  uint64_t NowMs() override { return clockMs_; }
  void ToneOn(int) override {}
  void ToneOff() override {}
  void Beep() override {}

 private:
  ScriptedKeys script_;
  bool quiet_ = false;
  bool hasDisplay_;
  Display last_;
  uint64_t clockMs_ = 0;
};
