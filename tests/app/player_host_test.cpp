// The window host as the player meets it: typed-ahead keys before the
// keyboard, and the text screen kept on the terminal.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/player_host.h"

namespace {

HostKey Key(uint8_t code) { return HostKey{HostKey::Kind::Char, code}; }
// The code is 0, so a reader has to look at the kind to tell a break from a key, as Drain does.
HostKey Break() { return HostKey{HostKey::Kind::Break, 0}; }

// A stand-in for the window: keys already pressed on its keyboard, and a
// count of the waits it was asked for.
class FakeWindow : public Backend {
 public:
  // The flag is what HasDisplay answers, and it decides how PlayerHost treats the terminal: with
  // true the text comes at the end, with false as it is shown.
  explicit FakeWindow(bool display) : display_(display) {}
  std::deque<HostKey> keys;
  int waits = 0;
  int presents = 0;
  // One log for three calls: the pitch for ToneOn, 0 for ToneOff and -1 for Beep, so a test checks
  // their order too.
  std::vector<int> tones;
  HostInterrupt interrupt = HostInterrupt::Nothing;

  bool HasDisplay() override { return display_; }
  void Present(const Display&) override { ++presents; }
  bool PollKey(HostKey& key) override {
    if (keys.empty()) return false;
    key = keys.front();
    keys.pop_front();
    return true;
  }
  // Returns at once whatever the timeout, so a wait of -1 on an empty queue gives false instead of
  // hanging the test.
  bool WaitKey(int) override {
    ++waits;
    return !keys.empty();
  }
  // Time moves only here, by the amount asked for, so clock checks are exact and take no real
  // time.
  void Sleep(int ms) override { clock += static_cast<uint64_t>(ms); }
  HostInterrupt Interrupted() override { return interrupt; }
  uint64_t NowMs() override { return clock; }
  void ToneOn(int hz) override { tones.push_back(hz); }
  void ToneOff() override { tones.push_back(0); }
  void Beep() override { tones.push_back(-1); }
  uint64_t clock = 0;

 private:
  bool display_;
};

// Reads until PollKey says no, with a break shown as '!'. The string therefore also shows where
// polling stopped, even if keys are still queued behind that point.
std::string Drain(Backend& host) {
  std::string got;
  HostKey key;
  while (host.PollKey(key))
    got += key.kind == HostKey::Kind::Break ? '!' : static_cast<char>(key.code);
  return got;
}

TEST(PlayerHost, TypedAheadKeysComeBeforeTheKeyboard) {
  auto window = std::make_unique<FakeWindow>(true);
  // Taken before the move, which leaves the pointer empty. The reference is good for as long as
  // the host keeps the window.
  FakeWindow& fake = *window;
  fake.keys = {Key('k')};
  std::ostringstream terminal;
  PlayerHost host(std::move(window), {Key('a'), Key('b')}, terminal);
  EXPECT_TRUE(host.WaitKey(-1));
  EXPECT_EQ(fake.waits, 0) << "typed-ahead keys need no wait";
  EXPECT_EQ(Drain(host), "abk");
  // The three keys have been read, so this wait does reach the window, whose empty queue answers
  // false.
  EXPECT_FALSE(host.WaitKey(15));
  EXPECT_EQ(fake.waits, 1);
}

TEST(PlayerHost, ATypedAheadBreakIsPressedWhenTheGameWaits) {
  auto window = std::make_unique<FakeWindow>(true);
  window->keys = {Key('k')};
  std::ostringstream terminal;
  PlayerHost host(std::move(window), {Key('a'), Break(), Key('b')}, terminal);
  // Polling stops in front of the break, though 'b' and 'k' are still to come.
  EXPECT_EQ(Drain(host), "a") << "neither the break nor the keyboard goes ahead of it";
  // The wait releases the break. Polling then gives it first, followed by the rest of the
  // typed-ahead keys and the window's own.
  EXPECT_TRUE(host.WaitKey(-1));
  EXPECT_EQ(Drain(host), "!bk");
}

TEST(PlayerHost, EverythingElseIsTheWindowsBusiness) {
  auto window = std::make_unique<FakeWindow>(true);
  FakeWindow& fake = *window;
  std::ostringstream terminal;
  PlayerHost host(std::move(window), {}, terminal);
  host.Sleep(30);
  EXPECT_EQ(host.NowMs(), 30u);
  host.ToneOn(440);
  host.ToneOff();
  host.Beep();
  EXPECT_EQ(fake.tones, (std::vector<int>{440, 0, -1}));
  EXPECT_TRUE(host.HasDisplay());
}

TextScreen ScreenWith(const std::vector<std::string>& rows) {
  TextScreen screen;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t i = 0; i < rows[r].size(); ++i) {
      // At takes the column first and counts from 1, so rows[0][0] lands in At(1, 1). The rows
      // must fit the screen, as nothing here checks their length.
      screen.At(static_cast<int>(i) + 1, static_cast<int>(r) + 1).ch =
          static_cast<uint8_t>(rows[r][i]);
    }
  }
  return screen;
}

TEST(PlayerHost, WithAWindowTheTerminalGetsTheTextScreenOnlyAtTheEnd) {
  auto window = std::make_unique<FakeWindow>(true);
  FakeWindow& fake = *window;
  std::ostringstream terminal;
  PlayerHost host(std::move(window), {}, terminal);
  const TextScreen screen = ScreenWith({"Have a nice day!"});
  Display display;
  display.text = &screen;
  host.Present(display);
  EXPECT_EQ(fake.presents, 1);
  EXPECT_EQ(terminal.str(), "");
  host.EchoToTerminal(screen);
  // The blank cells after the text and the empty rows below it are not written.
  EXPECT_EQ(terminal.str(), "Have a nice day!\n");
}

TEST(PlayerHost, WithoutAWindowTheTextScreenIsOnTheTerminalAsItIsShown) {
  auto window = std::make_unique<FakeWindow>(false);
  std::ostringstream terminal;
  PlayerHost host(std::move(window), {}, terminal);
  Display display;

  const TextScreen first = ScreenWith({"Color VGA is required", "Please", "Press Any Key"});
  display.text = &first;
  host.Present(display);
  host.Present(display);  // a poll loop shows the same screen again and again
  EXPECT_EQ(terminal.str(), "Color VGA is required\nPlease\nPress Any Key\n");

  const TextScreen grown = ScreenWith({"Color VGA is required", "Please", "Press Any Key", "^C"});
  // The first three rows match what the terminal already has, so just "^C" follows.
  host.EchoToTerminal(grown);
  EXPECT_EQ(terminal.str(), "Color VGA is required\nPlease\nPress Any Key\n^C\n")
      << "only the new row is added";

  const TextScreen other = ScreenWith({"Bye"});
  display.text = &other;
  // Here the first row differs, so the screen counts as a new one and is written whole below the
  // old text.
  host.Present(display);
  EXPECT_EQ(terminal.str(), "Color VGA is required\nPlease\nPress Any Key\n^C\nBye\n");

  std::vector<uint8_t> pixels(640 * 480);
  // Clearing the display drops the text pointer, leaving a picture without text.
  display = Display{};
  display.pixels = pixels.data();
  host.Present(display);
  // The picture in between does not make the host forget "Bye", so the echo adds nothing.
  host.EchoToTerminal(other);
  EXPECT_EQ(terminal.str(), "Color VGA is required\nPlease\nPress Any Key\n^C\nBye\n");
}

}  // namespace
