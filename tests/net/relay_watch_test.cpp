// Watching a match through a relay in this process: a headless watcher that
// comes after some shots catches up from the room's log and follows the rest
// as it is played, ending on what one keyboard with the merged keys gives;
// its own keys never reach the players or its game.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hosts/forwarding_host.h"
#include "hosts/headless/headless_host.h"
#include "net/net_side.h"
#include "relay/running_relay.h"

namespace {

// A key script whose keys past the first few are held back until the test
// lets them go: the game waits at the gate as it waits for a player.
class GatedKeys final : public ForwardingHost {
 public:
  GatedKeys(const std::string& keys, std::size_t gateAt)
      : ForwardingHost(Headless(keys)), gateAt_(gateAt) {}

  // Whether the game came to the gate within timeoutMs.
  bool AtGate(int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [this] { return waiting_; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

  bool PollKey(HostKey& key) override {
    if (Held() || !Inner().PollKey(key)) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    ++handed_;
    return true;
  }
  bool WaitKey(int timeoutMs) override {
    if (Held()) {
      std::unique_lock<std::mutex> lock(mutex_);
      waiting_ = true;
      changed_.notify_all();
      changed_.wait_for(lock, std::chrono::seconds(20), [this] { return open_; });
    }
    return Inner().WaitKey(timeoutMs);
  }

 private:
  static std::unique_ptr<Backend> Headless(const std::string& keys) {
    std::vector<HostKey> parsed;
    std::string error;
    EXPECT_TRUE(ParseKeyScript(keys, parsed, error)) << error;
    auto host = std::make_unique<HeadlessHost>(parsed);
    host->SetQuiet(true);
    return host;
  }
  bool Held() {
    std::lock_guard<std::mutex> lock(mutex_);
    return !open_ && handed_ >= gateAt_;
  }

  const std::size_t gateAt_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t handed_ = 0;
  bool waiting_ = false;
  bool open_ = false;
};

// Ten shots on this skyline, the last one a hit by the Mac.
const std::string kIbm = "45\\r60\\r50\\r55\\r55\\r50\\r40\\r70\\r60\\r45\\r";
const std::string kMac = "30\\r70\\r40\\r65\\r35\\r75\\r45\\r60\\r50\\r55\\r";
constexpr uint32_t kSeed = 10;

std::string Merged() {
  std::string merged = "t1\\r";
  for (std::size_t i = 0; i < 5; ++i) merged += kIbm.substr(i * 8, 8) + kMac.substr(i * 8, 8);
  return merged + "xx";
}

// A two-player match through a relay whose Mac holds its third shot back
// until the test lets it go: five shots have flown by then.
class WatchedMatch {
 public:
  explicit WatchedMatch(const std::string& url) : macKeys_(kMac + "xx", 12) {
    host_ = NetSide::HostViaRelay(url, "t1\\r" + kIbm + "xx", kSeed);
    EXPECT_EQ(host_->Code().size(), 6u);
    joiner_ = NetSide::JoinViaRelayWith(url, host_->Code(), macKeys_);
  }
  const std::string& Code() const { return host_->Code(); }
  bool AtGate() { return macKeys_.AtGate(20000); }
  // What the players said, for a test that failed before they ended.
  std::string Said() {
    return "host: " + host_->Wait(1000).err + "\njoiner: " + joiner_->Wait(1000).err;
  }
  void Open() { macKeys_.Open(); }
  // Both players end on the one-keyboard run's screen.
  void PlayersEndAs(const RunResult& one) {
    const SideRun h = host_->Wait();
    const SideRun j = joiner_->Wait();
    EXPECT_EQ(h.code, 0) << h.err;
    EXPECT_EQ(j.code, 0) << j.err;
    EXPECT_TRUE(SameScreens(h.screen, one)) << "host";
    EXPECT_TRUE(SameScreens(j.screen, one)) << "joiner";
  }

 private:
  GatedKeys macKeys_;  // before the sides: they use it until they are waited for
  std::unique_ptr<NetSide> host_;
  std::unique_ptr<NetSide> joiner_;
};

TEST(RelayWatch, AWatcherWhoComesAfterSomeShotsEndsOnTheOneKeyboardScreen) {
  RunningRelay relay({});
  const std::string url = "ws://127.0.0.1:" + std::to_string(relay.Port());
  const RunResult one = PlayHeadless(Merged(), {}, kSeed);
  ASSERT_EQ(one.exitCode, 0);
  ASSERT_EQ(one.match.macScore, 1) << "the match lasts its ten shots";
  WatchedMatch match(url);
  ASSERT_TRUE(match.AtGate()) << "the Mac never came to its third shot: " << match.Said();
  // The game-over wait and the closing screen are the watcher's own.
  auto watcher = NetSide::WatchViaRelay(url, match.Code(), "xx");
  // Caught up by now, or nearly: the rest it follows as it is played.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  match.Open();
  match.PlayersEndAs(one);
  const SideRun w = watcher->Wait();
  EXPECT_EQ(w.code, 0) << w.err;
  EXPECT_TRUE(SameScreens(w.screen, one)) << "watcher";
  EXPECT_NE(w.err.find("dskduel: watching room " + match.Code()), std::string::npos) << w.err;
}

TEST(RelayWatch, AWatchersTypedKeysChangeNothingAndItsEscLeavesAlone) {
  RunningRelay relay({});
  const std::string url = "ws://127.0.0.1:" + std::to_string(relay.Port());
  const RunResult one = PlayHeadless(Merged(), {}, kSeed);
  WatchedMatch match(url);
  ASSERT_TRUE(match.AtGate()) << match.Said();
  // Typed at the watcher's keyboard while the players play: angles, Enter,
  // a mode letter. Its --keys wait for the end of the match.
  auto typist = NetSide::WatchViaRelay(url, match.Code(), "xx", "99\\r45\\rd\\x00\\x1b7\\r");
  // Esc at another watcher's keyboard: that watcher leaves, and only it.
  auto leaver = NetSide::WatchViaRelay(url, match.Code(), "", "3\\e");
  const SideRun left = leaver->Wait();
  EXPECT_EQ(left.code, 1) << left.err;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  match.Open();
  match.PlayersEndAs(one);
  const SideRun w = typist->Wait();
  EXPECT_EQ(w.code, 0) << w.err;
  EXPECT_TRUE(SameScreens(w.screen, one)) << "watcher";
}

TEST(RelayWatch, AWatcherOfAnUnknownRoomIsToldAndEndsWith3) {
  RunningRelay relay({});
  auto watcher =
      NetSide::WatchViaRelay("ws://127.0.0.1:" + std::to_string(relay.Port()), "ZZZZZZ", "");
  const SideRun w = watcher->Wait();
  EXPECT_EQ(w.code, 3);
  EXPECT_EQ(w.err, "dskduel: no such room\n");
}

}  // namespace
