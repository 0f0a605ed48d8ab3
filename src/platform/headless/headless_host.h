// The host for tests and --headless runs: keys come from a script, time is
// virtual (sleeping advances a clock and returns at once) and nothing is shown.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend.h"

// Turns a key script into key events: a character stands for its own code;
// \r Enter, \b Backspace, \e Esc, \t Tab, \\ a backslash, \xHH the code HH,
// \B Ctrl-Break. Returns false with a message in error when it is malformed.
bool ParseKeyScript(std::string_view script, std::vector<HostKey>& keys, std::string& error);

// The keys of a script, handed out in order. A Ctrl-Break among them is pressed
// only once the game waits for a key with every key before it read, so that it
// stops the run at that wait.
class ScriptedKeys {
 public:
  explicit ScriptedKeys(const std::vector<HostKey>& keys = {}) : keys_(keys.begin(), keys.end()) {}

  void Add(const std::vector<HostKey>& keys) { keys_.insert(keys_.end(), keys.begin(), keys.end()); }
  bool Empty() const { return keys_.empty(); }

  // The next key, unless it is a Ctrl-Break the game has not waited for yet.
  bool Take(HostKey& key) {
    if (keys_.empty()) return false;
    if (keys_.front().kind == HostKey::Kind::Break && !breakReleased_) return false;
    key = keys_.front();
    keys_.pop_front();
    breakReleased_ = false;
    return true;
  }

  // The game waits for a key: a Ctrl-Break next in line is pressed now.
  void Wait() {
    if (!keys_.empty() && keys_.front().kind == HostKey::Kind::Break) breakReleased_ = true;
  }

 private:
  std::deque<HostKey> keys_;
  bool breakReleased_ = false;
};

class HeadlessHost : public Backend {
 public:
  explicit HeadlessHost(std::vector<HostKey> script = {}, bool hasDisplay = true);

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
