// The console services over a recording host: type-ahead and Ctrl-Break, the
// text screen, the speaker and its log, the random generator, the words and
// the heap.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <initializer_list>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "hosts/headless/headless_host.h"
#include "hosts/screenshot.h"
#include "machine/console.h"
#include "machine/graph.h"
#include "machine/machine.h"
#include "machine/program_exit.h"
#include "support/test_rig.h"

namespace {

// Checks the console by running it against a host that scripts the keyboard and writes down each
// call that reaches it. Keys flow from the host's queues into the console through PollKey and
// WaitKey; pictures, sleeps, tones and beeps flow back and are compared as an ordered list of
// strings. Time is simulated, since only Sleep moves the host's clock, so logged times are exact
// sums of the delays. Most tests share the fixture's host, graph, sound log and console, which are
// built afresh for each test. Calls that end the run are observed as exit codes through
// TestRig::ExitCodeOf.
HostKey Key(uint8_t code) { return HostKey{HostKey::Kind::Char, code}; }
HostKey Break() { return HostKey{HostKey::Kind::Break, 0}; }

// A host that behaves like a real keyboard: every key in `keys` has already
// been pressed; each wait lets one key of `arriving` come in. It records what
// the console asks of it.
class RecordingHost : public Backend {
 public:
  std::deque<HostKey> keys;
  std::deque<HostKey> arriving;
  std::vector<std::string> calls;
  // Tests compare its text and pixels pointers with the console's screen and the graph's buffer,
  // so it shows which surface was presented, not what was on it at that moment.
  Display lastPresented;
  // Moves only in Sleep. WaitKey leaves it alone, so a timed-out wait costs no time here.
  uint64_t clock = 0;
  HostInterrupt interrupt = HostInterrupt::Nothing;  // what Interrupted reports
  int sleeps = 0;

  bool HasDisplay() override { return true; }
  HostInterrupt Interrupted() override { return interrupt; }
  void Present(const Display& display) override {
    calls.push_back(display.pixels != nullptr ? "present pixels" : "present text");
    lastPresented = display;
  }
  bool PollKey(HostKey& key) override {
    if (keys.empty()) return false;
    key = keys.front();
    keys.pop_front();
    return true;
  }
  // Lets in at most one arriving key and reports whether one is queued, without taking it; the
  // caller still has to call PollKey. A negative timeout means waiting without limit, so with
  // nothing left to arrive it throws, turning what would be a hang into a test failure.
  bool WaitKey(int timeoutMs) override {
    calls.push_back("wait " + std::to_string(timeoutMs));
    if (!arriving.empty()) {
      keys.push_back(arriving.front());
      arriving.pop_front();
    } else if (timeoutMs < 0) {
      throw std::runtime_error("the console waits for a key that never comes");
    }
    return !keys.empty();
  }
  void Sleep(int ms) override {
    calls.push_back("sleep " + std::to_string(ms));
    clock += static_cast<uint64_t>(ms);
    ++sleeps;
  }
  uint64_t NowMs() override { return clock; }
  void ToneOn(int hz) override { calls.push_back("tone " + std::to_string(hz)); }
  void ToneOff() override { calls.push_back("off"); }
  void Beep() override { calls.push_back("beep"); }
};

class ConsoleTest : public ::testing::Test {
 protected:
  RecordingHost host;
  Graph graph;
  std::ostringstream soundLog;
  // Members are initialised in the order they are declared, so host, graph and soundLog must stay
  // above the console that is built from them. The options are no command-line words, random seed
  // 7 and the sound log.
  Console console{host, graph, ConsoleOptions{{}, 7u, &soundLog}};

  int ExitCodeOf(const std::function<void()>& fn) { return TestRig::ExitCodeOf(fn); }

  // Columns and rows count from 1. Trailing blanks are cut; on an all-blank row find_last_not_of
  // returns npos, and adding 1 wraps it to 0, which gives an empty string.
  std::string Row(int row) const {
    std::string text;
    for (int col = 1; col <= kTextCols; ++col) {
      text += static_cast<char>(console.Screen().At(col, row).ch);
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  uint8_t Attr(int col, int row) const { return console.Screen().At(col, row).attr; }
  std::pair<int, int> Cursor() const {
    return {console.Screen().cursorCol, console.Screen().cursorRow};
  }
};

// --- Keyboard ---

TEST_F(ConsoleTest, KeysComeInTheOrderTypedWithExtendedKeysAsTwoCodes) {
  // An extended key is two entries, a 0 and then its scan code, here 0x48. The four queued keys
  // need no wait; 'c' can only come in through WaitKey.
  host.keys = {Key('a'), Key(0), Key(0x48), Key('b')};
  host.arriving = {Key('c')};
  EXPECT_EQ(console.ReadKey(), 'a');
  EXPECT_EQ(console.ReadKey(), 0);
  EXPECT_TRUE(console.KeyPressed()) << "the scan code is still pending";
  EXPECT_EQ(console.ReadKey(), 0x48);
  EXPECT_EQ(console.ReadKey(), 'b');
  EXPECT_EQ(console.ReadKey(), 'c') << "a key typed while the game waited";
}

TEST_F(ConsoleTest, KeyPressedDoesNotTakeTheKey) {
  host.keys = {Key('x')};
  EXPECT_TRUE(console.KeyPressed());
  EXPECT_TRUE(console.KeyPressed());
  EXPECT_EQ(console.ReadKey(), 'x');
}

TEST_F(ConsoleTest, ReadKeyShowsThePictureBeforeItBlocks) {
  host.arriving = {Key('k')};
  EXPECT_EQ(console.ReadKey(), 'k');
  // The order matters: a picture presented after the wait would leave the player looking at an old
  // screen. The timeout of -1 is the wait without limit.
  ASSERT_EQ(host.calls, (std::vector<std::string>{"present text", "wait -1"}));
  EXPECT_EQ(host.lastPresented.text, &console.Screen());

  int16_t driver = Detect;
  int16_t mode = 0;
  // Once graphics is open the same blocking read must present the graph's pixels instead of the
  // text screen.
  graph.InitGraph(driver, mode, "");
  ASSERT_TRUE(graph.IsOpen());
  host.calls.clear();
  host.arriving = {Key('m')};
  EXPECT_EQ(console.ReadKey(), 'm');
  EXPECT_EQ(host.calls, (std::vector<std::string>{"present pixels", "wait -1"}));
  EXPECT_EQ(host.lastPresented.pixels, graph.Pixels());
}

TEST_F(ConsoleTest, KeyPressedWithNothingWaitingBlocksBrieflyInsteadOfSpinning) {
  EXPECT_FALSE(console.KeyPressed());
  ASSERT_EQ(host.calls.size(), 2u);
  EXPECT_EQ(host.calls[0], "present text");
  // Skips the five characters of "wait " to get at the number.
  const int timeout = std::stoi(host.calls[1].substr(5));
  EXPECT_GT(timeout, 0);
  EXPECT_LE(timeout, 50);

  host.calls.clear();
  host.keys = {Key('q')};
  EXPECT_TRUE(console.KeyPressed());
  EXPECT_TRUE(host.calls.empty()) << "a waiting key is answered at once";
}

// An idle poll loop wakes less and less often (down to once a second), and is
// quick again once it finds a key or does something between its polls.
TEST_F(ConsoleTest, APollLoopThatKeepsFindingNothingBlocksLongerUpToASecond) {
  // Clears the call list first, so only the waits of this batch are returned. The growing timeout
  // is kept by the console, not here, so one batch carries on where the last one stopped unless
  // something resets it.
  auto waits = [this](int polls) {
    host.calls.clear();
    for (int i = 0; i < polls; ++i) EXPECT_FALSE(console.KeyPressed());
    std::vector<int> timeouts;
    for (const std::string& call : host.calls) {
      // rfind with position 0 is a prefix test; it passes over the "present text" entries.
      if (call.rfind("wait ", 0) == 0) timeouts.push_back(std::stoi(call.substr(5)));
    }
    return timeouts;
  };
  // The timeout doubles from 15 to 960; the next doubling would be 1920 and is held at 1000.
  EXPECT_EQ(waits(9), (std::vector<int>{15, 30, 60, 120, 240, 480, 960, 1000, 1000}));

  host.arriving = {Key('k')};
  EXPECT_TRUE(console.KeyPressed());
  EXPECT_EQ(console.ReadKey(), 'k');
  EXPECT_EQ(waits(2), (std::vector<int>{15, 30})) << "after a key";

  // Without a reset by Delay, the next wait would go on from 30 to 60.
  console.Delay(1);
  EXPECT_EQ(waits(1), (std::vector<int>{15})) << "after a Delay between polls";
}

TEST_F(ConsoleTest, CtrlBreakAtReadKeyWritesCaretCAndEndsWith255) {
  console.GotoXY(5, 3);
  host.keys = {Key('a'), Key('b'), Break(), Key('c')};
  EXPECT_TRUE(console.KeyPressed());
  // The break takes precedence over the 'a' and 'b' queued ahead of it, so ReadKey ends the run
  // instead of returning 'a'. The ^C goes in at the cursor, column 5, hence the four blanks in
  // front.
  EXPECT_EQ(ExitCodeOf([&] { console.ReadKey(); }), 255);
  EXPECT_EQ(Row(3), "    ^C");
  EXPECT_EQ(Cursor(), std::make_pair(1, 4)) << "a line end follows the ^C";
  // The keys typed before the break went with it.
  EXPECT_EQ(host.keys.size(), 0u);
  // Reading 'z' next shows that 'c', typed after the break, was dropped as well, and that the
  // console still works after the ending was caught.
  host.arriving = {Key('z')};
  EXPECT_EQ(console.ReadKey(), 'z');
}

// An interruption the host reports (a live Ctrl-Break, a closed window, a
// signal) ends the run at the console's next call into the host, also in the
// middle of a run of delays, with no key wait near; Ctrl-Break leaves its ^C.
TEST_F(ConsoleTest, AnInterruptedHostEndsTheRunAtTheNextDelayOrKeyCall) {
  const struct {
    HostInterrupt interrupt;
    std::string row;
  } cases[] = {{HostInterrupt::Break, "^C"}, {HostInterrupt::Quit, ""}};
  const std::function<void(Console&)> calls[] = {[](Console& c) { c.Delay(5); },
                                                 [](Console& c) { c.KeyPressed(); },
                                                 [](Console& c) { c.ReadKey(); }};
  // Each of the six pairs of interruption and call gets its own host and console, so no pending
  // break or leftover text carries over.
  for (const auto& c : cases) {
    for (const auto& call : calls) {
      RecordingHost flying;
      flying.keys = {Key('a')};  // typed before it, and never read
      Graph screen;
      Console crt(flying, screen, ConsoleOptions{});
      crt.Delay(5);
      crt.Delay(5);
      flying.interrupt = c.interrupt;
      // Drops what the two earlier delays recorded, so the list must stay empty from here on.
      flying.calls.clear();
      EXPECT_EQ(ExitCodeOf([&] { call(crt); }), 255);
      EXPECT_EQ(flying.sleeps, 2) << "no more sleeping";
      // The streamed message is evaluated only when the expectation fails, which is when the list
      // has an entry, so front() is not called on an empty vector.
      EXPECT_TRUE(flying.calls.empty()) << "no wait, no picture: " << flying.calls.front();
      EXPECT_EQ(TextScreenLine(crt.Screen(), 1), c.row);
    }
  }
}

// The break counts as a key here, so a loop that polls KeyPressed before reading gets as far as
// ReadKey, where the run ends.
TEST_F(ConsoleTest, KeyPressedIsTrueOnAPendingBreak) {
  host.arriving = {Break()};
  EXPECT_TRUE(console.KeyPressed());
  EXPECT_TRUE(console.KeyPressed()) << "KeyPressed leaves the break pending";
  EXPECT_EQ(ExitCodeOf([&] { console.ReadKey(); }), 255);
}

TEST(ConsoleKeys, AHostWhoseKeysNeverRunDryCannotHoldTheGameUp) {
  class EndlessEnter : public RecordingHost {
   public:
    // Never returns false, so a console that emptied the host's queue before going on would loop
    // forever. The test finishes only if each intake of keys is bounded.
    bool PollKey(HostKey& key) override {
      key = Key(13);
      return true;
    }
  } host;
  Graph graph;
  Console console(host, graph, ConsoleOptions{});
  EXPECT_TRUE(console.KeyPressed());
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(console.ReadKey(), 13);
}

TEST(ConsoleKeys, ALongScriptKeepsItsOrderThroughManyPumps) {
  std::vector<HostKey> script;
  // The codes repeat every 251 keys, not every 256, so a buffer slip by a power of two shows up:
  // key 256 has code 5, not 0.
  for (int i = 0; i < 1000; ++i) script.push_back(Key(static_cast<uint8_t>(i % 251)));
  script.push_back(Break());
  HeadlessHost host(script);
  Graph graph;
  Console console(host, graph, ConsoleOptions{});
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(console.ReadKey(), i % 251) << "key " << i;
  EXPECT_EQ(TestRig::ExitCodeOf([&] { console.ReadKey(); }), 255);
}

// --- Text screen ---

TEST_F(ConsoleTest, WritePutsCharactersAtTheCursorInTheCurrentColours) {
  console.GotoXY(10, 5);
  console.TextColor(14);
  console.TextBackground(1);
  console.Write("Hi");
  EXPECT_EQ(Row(5), std::string(9, ' ') + "Hi");
  // The attribute holds the background in the high four bits and the foreground in the low four: 1
  // * 16 + 14 = 0x1E.
  EXPECT_EQ(Attr(10, 5), 0x1E);
  EXPECT_EQ(Attr(11, 5), 0x1E);
  EXPECT_EQ(Attr(12, 5), 0x07) << "cells not written keep their colours";
  EXPECT_EQ(Cursor(), std::make_pair(12, 5));

  console.TextColor(0x1F);       // only the low four bits count
  console.TextBackground(0x0A);  // only the low three bits count
  console.Write("!");
  // 0x1F keeps 15 and 0x0A keeps 2, giving 0x2F.
  EXPECT_EQ(Attr(12, 5), 0x2F);
}

TEST_F(ConsoleTest, LineEndsAndGotoXY) {
  console.WriteLn("one");
  console.Write("two\r\nthree");
  // A carriage return goes to column 1 of the same row and erases nothing, so 'T' replaces only
  // the 't' and the cursor ends in column 2.
  console.Write("\rT");
  EXPECT_EQ(Row(1), "one");
  EXPECT_EQ(Row(2), "two");
  EXPECT_EQ(Row(3), "Three");
  EXPECT_EQ(Cursor(), std::make_pair(2, 3));

  console.GotoXY(80, 25);
  EXPECT_EQ(Cursor(), std::make_pair(80, 25));
  for (const auto& [col, row] :
       std::vector<std::pair<int, int>>{{0, 1}, {81, 1}, {1, 0}, {1, 26}}) {
    // A position off the screen is ignored as a whole, not clamped: clamping (81, 1) would move
    // the cursor to (80, 1).
    console.GotoXY(col, row);
    EXPECT_EQ(Cursor(), std::make_pair(80, 25)) << col << "," << row << " is off the screen";
  }
}

TEST_F(ConsoleTest, WritingPastColumn80ContinuesOnTheNextRow) {
  console.GotoXY(79, 2);
  console.Write("abc");
  EXPECT_EQ(Row(2), std::string(78, ' ') + "ab");
  EXPECT_EQ(Row(3), "c");
  EXPECT_EQ(Cursor(), std::make_pair(2, 3));
}

TEST_F(ConsoleTest, WritingTheLastCellDoesNotScroll) {
  console.Write("top");
  console.GotoXY(1, 25);
  console.Write(std::string(80, '='));
  EXPECT_EQ(Row(1), "top");
  EXPECT_EQ(Row(25), std::string(80, '='));
  // After 80 characters the cursor rests on column 80; the wrap, and the scroll it brings, waits
  // for the next character.
  EXPECT_EQ(Cursor(), std::make_pair(80, 25));

  // Only what comes after the last cell moves the screen up.
  console.Write("x");
  EXPECT_EQ(Row(1), "");
  EXPECT_EQ(Row(24), std::string(80, '='));
  EXPECT_EQ(Row(25), "x");
}

TEST_F(ConsoleTest, ALineFeedOnTheLastRowScrollsOneRow) {
  console.Write("first");
  console.GotoXY(1, 2);
  console.Write("second");
  console.TextBackground(4);
  console.GotoXY(1, 25);
  console.WriteLn("last");
  EXPECT_EQ(Row(1), "second");
  EXPECT_EQ(Row(24), "last");
  EXPECT_EQ(Row(25), "");
  // Background 4 and the default foreground 7 give 0x47. The scroll fills the new row with the
  // colours in force now, not those of the row that moved up.
  EXPECT_EQ(Attr(1, 25), 0x47) << "the new row is blank in the current colours";
  EXPECT_EQ(Cursor(), std::make_pair(1, 25));
}

TEST_F(ConsoleTest, ClrScrBlanksInTheBackgroundColourAndHomesTheCursor) {
  console.Write("something");
  console.TextColor(15);
  console.TextBackground(1);
  console.GotoXY(40, 12);
  console.ClrScr();
  EXPECT_EQ(Cursor(), std::make_pair(1, 1));
  for (const TextCell& cell : console.Screen().cells) {
    ASSERT_EQ(cell.ch, ' ');
    ASSERT_EQ(cell.attr, 0x1F);
  }
}

TEST_F(ConsoleTest, TheBellSoundsAndTakesNoCell) {
  console.Write("a\ab");
  EXPECT_EQ(Row(1), "ab");
  EXPECT_EQ(Cursor(), std::make_pair(3, 1));
  EXPECT_EQ(host.calls, (std::vector<std::string>{"beep"}));
  EXPECT_EQ(soundLog.str(), "0 beep\n");
}

TEST_F(ConsoleTest, TheBellRingsWhileGraphicsIsOpenToo) {
  int16_t driver = Detect;
  int16_t mode = 0;
  graph.InitGraph(driver, mode, "");
  console.Write("\a");
  EXPECT_EQ(host.calls, (std::vector<std::string>{"beep"}));
  EXPECT_EQ(Row(1), "");
}

// --- Speaker and clock ---

TEST_F(ConsoleTest, SoundLogsEveryEventWithTheHostTime) {
  console.Sound(18);  // too low for the speaker: ignored
  console.Sound(19);
  console.Delay(40);
  console.Sound(440);
  console.Delay(5);
  console.NoSound();
  console.Write("\a");
  console.EndSoundLog();
  // Sound(18) leaves no entry. Times are the sums of the delays so far: 0, then 40, then 40 + 5 =
  // 45.
  EXPECT_EQ(soundLog.str(), "0 tone 19\n40 tone 440\n45 off\n45 beep\n45 end\n");
  // Each Delay presents the picture before it sleeps. EndSoundLog adds its line to the log but
  // asks nothing of the host.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"tone 19", "present text", "sleep 40", "tone 440",
                                                  "present text", "sleep 5", "off", "beep"}));
  EXPECT_EQ(console.NowMs(), 45u);
}

TEST(ConsoleSoundLog, NoLogNoWrites) {
  RecordingHost host;
  Graph graph;
  Console console(host, graph, ConsoleOptions{});
  console.Sound(1000);
  console.NoSound();
  console.EndSoundLog();
  EXPECT_EQ(host.calls, (std::vector<std::string>{"tone 1000", "off"}));
}

// --- Random source ---

TEST_F(ConsoleTest, RandomStaysInItsRanges) {
  console.Randomize();
  for (const uint16_t n : std::initializer_list<uint16_t>{1, 2, 11, 209, 65535}) {
    std::set<uint16_t> seen;
    for (int i = 0; i < 20000; ++i) {
      const uint16_t r = console.Random(n);
      ASSERT_LT(r, n);
      seen.insert(r);
    }
    // 20000 draws give each of 209 values about 96 chances, so a missing one means a fault. They
    // cannot cover 65535 values, so that range is checked only for its bound.
    if (n <= 209) {
      EXPECT_EQ(seen.size(), n) << "every value of Random(" << n << ") turns up";
    }
  }
  EXPECT_EQ(console.Random(0), 0);
  double low = 1.0;
  double high = 0.0;
  for (int i = 0; i < 20000; ++i) {
    const double r = console.Random();
    ASSERT_GE(r, 0.0);
    ASSERT_LT(r, 1.0);
    low = std::min(low, r);
    high = std::max(high, r);
  }
  EXPECT_LT(low, 0.01);
  EXPECT_GT(high, 0.99);
}

TEST_F(ConsoleTest, RandomIsALinearCongruentialGenerator) {
  // A double holds 32-bit integers exactly, so multiplying the fraction by 2^32 recovers the seed
  // without rounding.
  console.Randomize();
  // Random() shows the whole new seed, seed / 2^32.
  uint32_t seed = static_cast<uint32_t>(console.Random() * 4294967296.0);
  for (const uint16_t n : std::initializer_list<uint16_t>{2, 100, 209, 65535}) {
    seed = seed * 134775813u + 1u;
    // Takes the high half of a 64-bit product, which is always below n: a seed of 0x80000000 with
    // n = 100 gives 50. Without the widening cast the product would wrap at 32 bits. The seed step
    // above relies on that wrap.
    const auto expected = static_cast<uint16_t>((static_cast<uint64_t>(seed) * n) >> 32);
    EXPECT_EQ(console.Random(n), expected) << "n = " << n;
  }
}

TEST(ConsoleRandomize, AFixedSeedReplaysAndEachRandomizeStartsAfresh) {
  const auto draws = [](std::optional<uint32_t> seed, int randomizes) {
    RecordingHost host;
    Graph graph;
    Console console(host, graph, ConsoleOptions{{}, seed, nullptr});
    std::vector<uint16_t> out;
    for (int i = 0; i < randomizes; ++i) {
      console.Randomize();
      for (int k = 0; k < 8; ++k) out.push_back(console.Random(1000));
    }
    // Returns only the eight draws after the last Randomize, so draws(3, 1) and draws(3, 2)
    // compare the first start with the second. At least one round is needed, or there would be no
    // eight values to return.
    return std::vector<uint16_t>(out.end() - 8, out.end());
  };
  EXPECT_EQ(draws(3, 1), draws(3, 1)) << "same seed, same draws";
  EXPECT_EQ(draws(3, 2), draws(3, 2));
  EXPECT_NE(draws(3, 1), draws(4, 1)) << "another seed, other draws";
  EXPECT_NE(draws(3, 1), draws(3, 2)) << "the second Randomize does not repeat the first";
  EXPECT_NE(draws(3, 2), draws(3, 3));
  EXPECT_NE(draws(std::nullopt, 1), draws(std::nullopt, 2));
}

// --- Command line and ending ---

TEST(ConsoleParamStr, WordsSplitAtBlanksAndControlCharacters) {
  RecordingHost host;
  Graph graph;
  Console console(host, graph,
                  ConsoleOptions{{"trace", "", "a b", "x\ty", "-z"}, std::nullopt, nullptr});
  // The empty argument yields no word, while "a b" and "x\ty" yield two each, so five arguments
  // become six words. They are numbered from 1, and 0, negative and too large numbers give an
  // empty string.
  const std::vector<std::string> expected = {"trace", "a", "b", "x", "y", "-z"};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(console.ParamStr(static_cast<int>(i + 1)), expected[i]) << "word " << i + 1;
  }
  EXPECT_EQ(console.ParamStr(7), "");
  EXPECT_EQ(console.ParamStr(0), "");
  EXPECT_EQ(console.ParamStr(-1), "");
}

TEST_F(ConsoleTest, HaltEndsWithItsCode) {
  for (const int code : {0, 1, 203, 255}) {
    EXPECT_EQ(ExitCodeOf([&] { console.Halt(code); }), code);
  }
}

// --- The heap ---

TEST(ConsoleHeap, PictureBuffersComeFromTheHeapUntilItRunsOut) {
  RecordingHost host;
  MachineOptions options;
  options.console.heapLimit = 100;
  Machine machine(host, options);
  Console& console = machine.console;
  console.GetMem(60);
  EXPECT_EQ(console.HeapLeft(), 40u);
  // One byte more than is left ends the run with 203 and takes nothing, so 40 bytes remain and a
  // request for exactly 40 still succeeds.
  EXPECT_EQ(TestRig::ExitCodeOf([&] { console.GetMem(41); }), 203);
  EXPECT_EQ(console.HeapLeft(), 40u);
  console.GetMem(40);
  EXPECT_EQ(console.HeapLeft(), 0u);
  EXPECT_EQ(TestRig::ExitCodeOf([&] { console.GetMem(1); }), 203);
}

}  // namespace
