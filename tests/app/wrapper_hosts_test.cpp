// The hosts that stand in front of the window (the typed-ahead keys, a replay,
// the other player's keys) each pass the window's ending on: a closed window
// or a signal ends the run through every one of them, and none waits on a
// window that has already gone.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/player_host.h"
#include "machine/console.h"
#include "machine/graph.h"
#include "machine/program_exit.h"
#include "net/link.h"
#include "net/net_keys.h"
#include "record/replay_host.h"

namespace {

// A window with no keys whose ending is set by the test; it counts the key
// waits it is asked for.
class StandInWindow final : public Backend {
 public:
  HostInterrupt interrupt = HostInterrupt::Nothing;
  int waits = 0;

  bool HasDisplay() override { return true; }
  void Present(const Display&) override {}
  bool PollKey(HostKey&) override { return false; }
  bool WaitKey(int) override {
    ++waits;
    return false;
  }
  void Sleep(int) override {}
  HostInterrupt Interrupted() override { return interrupt; }
  uint64_t NowMs() override { return 0; }
  void ToneOn(int) override {}
  void ToneOff() override {}
  void Beep() override {}
};

// One wrapper around a stand-in window, with whatever it needs kept alive.
struct Wrapped {
  StandInWindow* window = nullptr;
  std::unique_ptr<Link> link;
  std::unique_ptr<StandInWindow> borrowed;  // for a wrapper that does not own it
  std::unique_ptr<Backend> host;
};

HostKey Key(uint8_t code) { return HostKey{HostKey::Kind::Char, code}; }

Wrapped Typed() {
  Wrapped w;
  auto window = std::make_unique<StandInWindow>();
  w.window = window.get();
  static std::ostringstream terminal;
  w.host = std::make_unique<PlayerHost>(std::move(window), std::vector<HostKey>{}, terminal);
  return w;
}

Wrapped Replayed() {
  Wrapped w;
  auto window = std::make_unique<StandInWindow>();
  w.window = window.get();
  w.host = std::make_unique<ReplayHost>(std::move(window), std::vector<HostKey>{Key('1')},
                                        std::vector<uint32_t>{}, true, nullptr);
  return w;
}

// The other player's keys, on a link that never opens; whose turn it is decides
// which wait the game is in.
Wrapped Networked(KeysOf turn) {
  Wrapped w;
  w.borrowed = std::make_unique<StandInWindow>();
  w.window = w.borrowed.get();
  w.link = std::make_unique<Link>();
  NetKeysOptions options;
  options.side = Side::Host;
  options.liveKeyboard = true;
  auto keys = std::make_unique<NetKeys>(*w.window, *w.link, options);
  MatchWatch watch;
  watch.keysOf = [turn] { return turn; };
  watch.shotsFlown = [] { return 0u; };
  watch.shown = [] { return Display{}; };
  keys->Watch(std::move(watch));
  w.host = std::move(keys);
  return w;
}

TEST(WrapperHosts, TheWindowsEndingEndsTheRunThroughEachWrapper) {
  const std::vector<std::pair<const char*, std::function<Wrapped()>>> wrappers = {
      {"typed-ahead keys", Typed},
      {"replay", Replayed},
      {"network, own turn", [] { return Networked(KeysOf::Host); }},
      {"network, the other side's turn", [] { return Networked(KeysOf::Joiner); }},
  };
  for (const auto& [name, make] : wrappers) {
    SCOPED_TRACE(name);
    for (const HostInterrupt why : {HostInterrupt::Break, HostInterrupt::Quit}) {
      Wrapped w = make();
      EXPECT_EQ(w.host->Interrupted(), HostInterrupt::Nothing);
      w.window->interrupt = why;
      EXPECT_EQ(w.host->Interrupted(), why);
      // A key wait on a window that has gone returns at once rather than
      // asking it again and again until its time is up.
      EXPECT_FALSE(w.host->WaitKey(2000));
      EXPECT_LE(w.window->waits, 1);

      Graph graph;
      Console console(*w.host, graph, ConsoleOptions{});
      int code = -1;
      try {
        console.Delay(10);
      } catch (const ProgramExit& exit) {
        code = exit.code;
      }
      EXPECT_EQ(code, 255);
    }
  }
}

}  // namespace
