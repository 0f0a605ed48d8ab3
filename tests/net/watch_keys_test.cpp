// The watcher's key source on its own, fed a room's log by a stand-in for the
// relay's link: the log is played at virtual speed (pauses cut but counted,
// nothing shown or sounded until caught up), the watcher says nothing to the
// room, and a player's Esc, a screen out of step and a relay gone each end the
// watched match with their own line.
#include "net/watch_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/game_watch.h"
#include "game.h"
#include "hosts/headless/headless_host.h"
#include "machine/program_exit.h"
#include "net/net_side.h"
#include "shell/shell.h"

namespace {

// The room as a watcher's link gives it: messages with their seats, all at once.
class LogLink final : public MessageLink {
 public:
  void Say(char seat, Message message) {
    message.seat = seat;
    inbox_.push_back(std::move(message));
  }
  void Keys(char seat, const std::string& script) {
    std::vector<HostKey> keys;
    std::string error;
    EXPECT_TRUE(ParseKeyScript(script, keys, error)) << error;
    for (const HostKey& key : keys) {
      Message message = MessageOf(MessageKind::Key);
      message.key = key;
      Say(seat, message);
    }
  }
  void EndWith(const std::string& reason) {
    ended_ = true;
    reason_ = reason;
  }

  void Accept() override {}
  void Send(const Message&) override { ++sent; }
  void Drop() override { dropped = true; }
  LinkState TakeAll(std::vector<Message>& out) override {
    out.insert(out.end(), inbox_.begin(), inbox_.end());
    inbox_.clear();
    return State();
  }
  bool Receive(Message&, int) override { return false; }
  void WaitChange(int) override {}
  LinkState State() const override { return ended_ ? LinkState::Ended : LinkState::Open; }
  std::string EndReason() const override { return reason_; }
  std::string Peer() const override { return "the log"; }

  int sent = 0;
  bool dropped = false;

 private:
  std::deque<Message> inbox_;
  bool ended_ = false;
  std::string reason_;
};

// The host behind the watcher, counting what reaches it.
class CountingHost final : public ForwardingHost {
 public:
  explicit CountingHost(const std::string& keys) : ForwardingHost(Headless(keys)) {}
  void Present(const Display& display) override {
    ++presents;
    ForwardingHost::Present(display);
  }
  void Sleep(int ms) override {
    sleptMs += static_cast<uint64_t>(std::max(ms, 0));
    ForwardingHost::Sleep(ms);
  }
  void ToneOn(int hz) override {
    ++tones;
    ForwardingHost::ToneOn(hz);
  }
  void ShowStatus(std::string_view text) override { said.emplace_back(text); }

  int presents = 0;
  int tones = 0;
  uint64_t sleptMs = 0;
  std::vector<std::string> said;

 private:
  static std::unique_ptr<Backend> Headless(const std::string& keys) {
    std::vector<HostKey> parsed;
    std::string error;
    EXPECT_TRUE(ParseKeyScript(keys, parsed, error)) << error;
    auto host = std::make_unique<HeadlessHost>(parsed);
    host->SetQuiet(true);
    return host;
  }
};

// The hashes the host's game sends: its screen at the first look after each
// shot, from a one-keyboard run of the merged keys.
class HashingHost final : public ForwardingHost {
 public:
  explicit HashingHost(Backend& inner) : ForwardingHost(inner) {}
  void Present(const Display& display) override {
    ForwardingHost::Present(display);
    Look();
  }
  bool PollKey(HostKey& key) override {
    Look();
    return ForwardingHost::PollKey(key);
  }
  bool WaitKey(int timeoutMs) override {
    Look();
    return ForwardingHost::WaitKey(timeoutMs);
  }
  Game* game = nullptr;
  std::vector<std::pair<uint32_t, uint64_t>> hashes;

 private:
  void Look() {
    if (game == nullptr || game->shotsFlown == shots_) return;
    shots_ = game->shotsFlown;
    hashes.emplace_back(shots_, HashDisplay(game->console.Shown()));
  }
  uint32_t shots_ = 0;
};

std::vector<std::pair<uint32_t, uint64_t>> HostHashes(const std::string& merged, uint32_t seed) {
  std::vector<HostKey> keys;
  std::string error;
  EXPECT_TRUE(ParseKeyScript(merged, keys, error)) << error;
  HeadlessHost headless(keys);
  headless.SetQuiet(true);
  HashingHost host(headless);
  MachineOptions machineOptions;
  machineOptions.console = ConsoleOptions{{}, seed, nullptr};
  machineOptions.fontDirs = {DD_BINARY_DIR, std::string(DD_SOURCE_DIR) + "/data/fonts"};
  Machine machine(host, std::move(machineOptions));
  Game game(machine);
  host.game = &game;
  try {
    RunProgram(game);
  } catch (const ProgramExit&) {
  }
  return host.hashes;
}

struct Watched {
  int code = -1;
  std::string note;
  RunResult screen;
  uint64_t cutMs = 0;
  std::vector<bool> catching;  // what WhenCatchingUp was told, in order
};

Watched WatchLog(LogLink& link, CountingHost& host, uint32_t seed) {
  WatchKeys keys(host, link, WatchKeysOptions{});
  std::ostringstream soundLog;
  MachineOptions machineOptions;
  machineOptions.console = ConsoleOptions{{}, seed, &soundLog};
  machineOptions.fontDirs = {DD_BINARY_DIR, std::string(DD_SOURCE_DIR) + "/data/fonts"};
  Machine machine(keys, std::move(machineOptions));
  Game game(machine);
  keys.Watch(WatchGame(game));
  Watched watched;
  keys.WhenCatchingUp([&watched](bool on) { watched.catching.push_back(on); });
  try {
    RunProgram(game);
  } catch (const ProgramExit& exit) {
    watched.code = exit.code;
  }
  watched.note = keys.EndNote();
  machine.console.EndSoundLog();
  const uint8_t* pixels = machine.graph.Pixels();
  watched.screen.exitCode = watched.code;
  watched.screen.pixels.assign(pixels, pixels + kScreenWidth * kScreenHeight);
  watched.screen.graphicsOpen = machine.graph.IsOpen();
  watched.screen.text = machine.console.Screen();
  watched.screen.soundLog = soundLog.str();
  watched.cutMs = keys.CutMs();
  return watched;
}

// Ten shots on this skyline, the last one a hit by the Mac.
constexpr uint32_t kSeed = 10;
const std::string kIbm = "45\\r60\\r50\\r55\\r55\\r50\\r40\\r70\\r60\\r45\\r";
const std::string kMac = "30\\r70\\r40\\r65\\r35\\r75\\r45\\r60\\r50\\r55\\r";
const std::string kMerged =
    "t1\\r45\\r60\\r30\\r70\\r50\\r55\\r40\\r65\\r55\\r50\\r35\\r75\\r40\\r70\\r45\\r60\\r60\\r45\\"
    "r50\\r55\\rxx";

TEST(WatchKeys, AWholeLogPlaysAtVirtualSpeedAndEndsAsOneKeyboard) {
  const RunResult one = PlayHeadless(kMerged, {}, kSeed);
  ASSERT_EQ(one.exitCode, 0);
  ASSERT_EQ(one.match.macScore, 1) << "the match lasts its ten shots";
  LogLink link;
  link.Keys('H', "t1\\r" + kIbm);
  link.Keys('J', kMac);
  for (const auto& [shot, screen] : HostHashes(kMerged, kSeed)) {
    Message hash = MessageOf(MessageKind::ScreenHash);
    hash.shot = shot;
    hash.hash = screen;
    link.Say('H', hash);
  }
  link.Say('H', MessageOf(MessageKind::Done));
  link.Say('J', MessageOf(MessageKind::Done));
  CountingHost host("xx");
  const Watched watched = WatchLog(link, host, kSeed);
  EXPECT_EQ(watched.code, 0) << watched.note;
  EXPECT_TRUE(SameScreens(watched.screen, one));
  // Every pause was cut (the host's hashes say how many shots were played),
  // and counted on the game's clock; only the end screens were shown.
  EXPECT_GT(watched.cutMs, 0u);
  EXPECT_EQ(watched.cutMs + host.sleptMs, one.virtualMs);
  EXPECT_EQ(host.tones, 0) << "nothing sounds while catching up";
  EXPECT_LT(host.presents, 10);
  EXPECT_EQ(link.sent, 0) << "a watcher says nothing to the room";
  EXPECT_TRUE(link.dropped);
  ASSERT_FALSE(host.said.empty());
  EXPECT_EQ(host.said.front(), "DisketteDuel - watching: catching up...");
  EXPECT_EQ(host.said.back(), "");
  // The game's words were held back just as long, and let go for the end screens.
  EXPECT_EQ(watched.catching, (std::vector<bool>{true, false}));
}

TEST(WatchKeys, APlayersEscOutOfTurnEndsTheWatchedMatchOnceTheKeysBeforeItArePlayed) {
  LogLink link;
  link.Keys('H', "t1\\r45\\r60\\r");
  link.Keys('J', "3");
  link.Say('J', MessageOf(MessageKind::Quit));
  CountingHost host("");
  const Watched watched = WatchLog(link, host, kSeed);
  EXPECT_EQ(watched.code, 1);
  EXPECT_EQ(watched.note, "the Mac player pressed Esc");
  const RunResult one = PlayHeadless("t1\\r45\\r60\\r3", {}, kSeed);
  EXPECT_EQ(watched.screen.pixels, one.pixels) << "the Mac's 3 is on the screen";
}

TEST(WatchKeys, AScreenOutOfStepWithTheHostsEndsWith3) {
  LogLink link;
  link.Keys('H', "t1\\r45\\r60\\r");
  Message hash = MessageOf(MessageKind::ScreenHash);
  hash.shot = 1;
  hash.hash = 12345;
  link.Say('H', hash);
  link.Keys('J', "30\\r70\\r");
  CountingHost host("");
  const Watched watched = WatchLog(link, host, kSeed);
  EXPECT_EQ(watched.code, 3);
  EXPECT_EQ(watched.note,
            "this screen differs from the players' after shot 1: the games are out of step");
}

TEST(WatchKeys, ARelayGoneWhileAPlayerIsAwaitedEndsWith3AndItsReason) {
  LogLink link;
  link.Keys('H', "t1\\r45\\r60\\r");
  link.EndWith("the room was idle too long");
  CountingHost host("");
  const Watched watched = WatchLog(link, host, kSeed);
  EXPECT_EQ(watched.code, 3);
  EXPECT_EQ(watched.note, "the connection to the relay ended: the room was idle too long");
}

}  // namespace
