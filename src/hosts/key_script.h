// Key scripts: the text form of a run of keys (--keys, and any other source of
// keys typed ahead), and the queue that hands them to the game in order.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "machine/backend.h"

// Turns a key script into key events: a character stands for its own code;
// \r Enter, \b Backspace, \e Esc, \t Tab, \\ a backslash, \xHH the code HH,
// \B Ctrl-Break. Returns false with a message in error when it is malformed.
bool ParseKeyScript(std::string_view script, std::vector<HostKey>& keys, std::string& error);

// The script that ParseKeyScript turns back into exactly these keys: printable
// ASCII as itself, the named escapes where they exist, a code page 437 character
// as its UTF-8 form, any other code as \xHH. A blank at the end is written
// \x20, so that no editor can lose it.
std::string EncodeKeyScript(const std::vector<HostKey>& keys);

// The keys of a script, handed out in order. A Ctrl-Break among them is pressed
// only once the game waits for a key with every key before it read, so that it
// stops the run at that wait.
class ScriptedKeys {
 public:
  explicit ScriptedKeys(const std::vector<HostKey>& keys = {}) : keys_(keys.begin(), keys.end()) {}

  void Add(const std::vector<HostKey>& keys) {
    keys_.insert(keys_.end(), keys.begin(), keys.end());
  }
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

  // These keys typed ahead of host's own: the host's keyboard is asked only once
  // every one of them is taken.
  bool PollAhead(Backend& host, HostKey& key) { return Empty() ? host.PollKey(key) : Take(key); }
  bool WaitAhead(Backend& host, int timeoutMs) {
    if (Empty()) return host.WaitKey(timeoutMs);
    Wait();
    return true;
  }

 private:
  std::deque<HostKey> keys_;
  bool breakReleased_ = false;
};
