// A replay in the window at its pace: each key handed when its recorded wait
// has passed since the game began waiting for it, Space pausing it (the game's
// delays and its sound too), Tab or the right arrow skipping to the next key
// wait, and a host going away ending the waiting. The window is a stand-in
// with a clock that moves only when the game waits, so times are exact.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "hosts/key_script.h"
#include "machine/machine.h"
#include "machine/program_exit.h"
#include "record/replay_host.h"
#include "support/key_codes.h"

namespace {

// The player's keys, each pressed at a time on the clock.
struct Press {
  uint64_t atMs;
  std::string keys;
};

class StandInWindow : public Backend {
 public:
  StandInWindow(const std::vector<Press>& presses, uint64_t interruptAtMs)
      : interruptAtMs_(interruptAtMs) {
    for (const Press& press : presses) {
      for (const HostKey& key : ScriptKeys(press.keys)) presses_.push_back({press.atMs, key});
    }
  }

  std::vector<std::string> sounds;

  bool HasDisplay() override { return true; }
  void Present(const Display&) override {}
  bool PollKey(HostKey& key) override {
    if (next_ == presses_.size() || presses_[next_].first > clockMs_) return false;
    key = presses_[next_++].second;
    return true;
  }
  bool WaitKey(int timeoutMs) override {
    if (Interrupted() != HostInterrupt::Nothing) return false;
    uint64_t until = timeoutMs < 0 ? UINT64_MAX : clockMs_ + static_cast<uint64_t>(timeoutMs);
    if (next_ < presses_.size()) until = std::min(until, std::max(clockMs_, presses_[next_].first));
    until = std::min(until, std::max(clockMs_, interruptAtMs_));
    if (until == UINT64_MAX) throw std::runtime_error("waits for ever with nothing to come");
    clockMs_ = until;
    return next_ < presses_.size() && presses_[next_].first <= clockMs_;
  }
  void Sleep(int ms) override { clockMs_ += static_cast<uint64_t>(ms); }
  HostInterrupt Interrupted() override {
    return clockMs_ >= interruptAtMs_ ? HostInterrupt::Quit : HostInterrupt::Nothing;
  }
  uint64_t NowMs() override { return clockMs_; }
  void ToneOn(int hz) override {
    sounds.push_back(std::to_string(clockMs_) + " on " + std::to_string(hz));
  }
  void ToneOff() override { sounds.push_back(std::to_string(clockMs_) + " off"); }
  void Beep() override {}

 private:
  std::vector<std::pair<uint64_t, HostKey>> presses_;
  std::size_t next_ = 0;
  uint64_t interruptAtMs_;
  uint64_t clockMs_ = 0;
};

struct Paced {
  std::string read;
  std::vector<uint64_t> atMs;  // when each key was read
  int code = -1;               // how the run ended, -1 when the game went on
};

// The replay "abc" with waits 0, 400 and 1000, read by a game that waits 300 ms
// after the first key and 200 ms after the second (both Delays).
// Without waits (a file of version 1) the keys are there at once.
Paced Play(const std::vector<Press>& presses, uint64_t interruptAtMs = UINT64_MAX,
           const std::vector<uint32_t>& waits = {0, 400, 1000}) {
  auto window = std::make_unique<StandInWindow>(presses, interruptAtMs);
  ReplayHost host(std::move(window), ScriptKeys("abc"), waits, true, nullptr);
  MachineOptions options;
  options.console.observers = {host.Pace()};
  Machine machine(host, std::move(options));
  Paced paced;
  try {
    for (const int delay : {300, 200, 0}) {
      paced.read += static_cast<char>(machine.console.ReadKey());
      paced.atMs.push_back(host.NowMs());
      if (delay != 0) machine.console.Delay(static_cast<uint16_t>(delay));
    }
  } catch (const ProgramExit& exit) {
    paced.code = exit.code;
  }
  return paced;
}

TEST(ReplayPace, EachKeyComesAsLongAfterItsWaitBeganAsRecorded) {
  struct Case {
    const char* what;
    std::vector<Press> presses;
    std::vector<uint64_t> atMs;
  };
  const std::vector<Case> cases = {
      {"left alone", {}, {0, 700, 1900}},
      {"other keys are ignored", {{350, "xy\\r5\\x00\\x48"}}, {0, 700, 1900}},
      {"paused for 100 ms while waiting", {{350, " "}, {450, " "}}, {0, 800, 2000}},
      // Space seen as the delay ends: the wait had not begun, so it counts from the resume.
      {"paused during a delay", {{100, " "}, {900, " "}}, {0, 1300, 2500}},
      {"Tab skips the rest of a wait and the delay after it", {{400, "\\t"}}, {0, 400, 1400}},
      {"so does the right arrow", {{400, "\\x00\\x4D"}}, {0, 400, 1400}},
      // While paused, Tab steps to the next key wait, which stays paused.
      {"Tab while paused", {{350, " "}, {360, "\\t"}, {3000, " "}}, {0, 360, 4000}},
  };
  for (const Case& c : cases) {
    const Paced paced = Play(c.presses);
    EXPECT_EQ(paced.code, -1) << c.what;
    EXPECT_EQ(paced.read, "abc") << c.what;
    EXPECT_EQ(paced.atMs, c.atMs) << c.what;
  }
}

TEST(ReplayPace, AReplayWithoutWaitsRunsThroughButAPauseHoldsIt) {
  EXPECT_EQ(Play({}, UINT64_MAX, {}).atMs, (std::vector<uint64_t>{0, 300, 500}));
  EXPECT_EQ(Play({{100, " "}, {900, " "}}, UINT64_MAX, {}).atMs,
            (std::vector<uint64_t>{0, 900, 1100}));
}

TEST(ReplayPace, EscEndsTheReplayAndAHostGoingAwayStopsTheWaiting) {
  const Paced esc = Play({{400, "\\e"}});
  EXPECT_EQ(esc.code, 1);
  EXPECT_EQ(esc.read, "a") << "the key due at 700 never came";

  // The window closes at 350: the run ends there as its host ends it, never
  // waiting on the replay's pace for the key due at 700.
  const Paced closed = Play({}, 350);
  EXPECT_EQ(closed.code, 255);
  EXPECT_EQ(closed.read, "a");
}

TEST(ReplayPace, APauseSilencesTheSpeakerUntilItEnds) {
  auto window =
      std::make_unique<StandInWindow>(std::vector<Press>{{20, " "}, {500, " "}}, UINT64_MAX);
  StandInWindow& seen = *window;
  ReplayHost host(std::move(window), ScriptKeys("a"), {0}, true, nullptr);
  host.ToneOn(440);
  host.Sleep(30);  // the pause is seen at 30, and the tone stops
  host.Sleep(10);  // held until 500, then 10 ms
  EXPECT_EQ(host.NowMs(), 510u);
  host.ToneOff();
  EXPECT_EQ(seen.sounds, (std::vector<std::string>{"0 on 440", "30 off", "500 on 440", "510 off"}));
}

}  // namespace
