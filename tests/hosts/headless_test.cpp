// The headless host: the virtual clock, the end of the run when
// the script ends, and the machine it hands to the game.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/headless/headless_host.h"
#include "machine/program_exit.h"
#include "support/key_codes.h"
#include "support/test_rig.h"

namespace {

TEST(HeadlessHost, KeysComeInOrderAndAddedKeysFollow) {
  HeadlessHost host(ScriptKeys("ab"));
  host.AddKeys(ScriptKeys("c"));
  HostKey key;
  std::string got;
  while (host.PollKey(key)) got += static_cast<char>(key.code);
  EXPECT_EQ(got, "abc");
  // Polling past the end of the script just returns false; it is a wait there that ends the run.
  EXPECT_FALSE(host.PollKey(key));
}

TEST(HeadlessHost, AScriptedBreakIsPressedOnlyWhenTheGameWaits) {
  // The script holds three keys: a, the break written as \B, and b.
  HeadlessHost host(ScriptKeys("a\\Bb"));
  HostKey key;
  ASSERT_TRUE(host.PollKey(key));
  EXPECT_EQ(key.code, 'a');
  EXPECT_FALSE(host.PollKey(key)) << "the break waits for the game to wait";
  // The wait finds the break and releases it; PollKey then hands it over, and b follows without a
  // second wait.
  EXPECT_TRUE(host.WaitKey(15));
  ASSERT_TRUE(host.PollKey(key));
  EXPECT_EQ(key.kind, HostKey::Kind::Break);
  ASSERT_TRUE(host.PollKey(key));
  EXPECT_EQ(key.code, 'b');
}

TEST(HeadlessHost, TimeIsVirtual) {
  HeadlessHost host;
  EXPECT_EQ(host.NowMs(), 0u);
  host.Sleep(5);
  host.Sleep(500);
  // A negative sleep must not turn the clock back: 5 + 500 + 0 gives 505.
  host.Sleep(-3);
  EXPECT_EQ(host.NowMs(), 505u);
  HeadlessHost keyed(ScriptKeys("k"));
  EXPECT_TRUE(keyed.WaitKey(-1));
  // WaitKey leaves the key in the queue, so this second wait finds the same k.
  EXPECT_TRUE(keyed.WaitKey(15));
  EXPECT_EQ(keyed.NowMs(), 0u) << "a wait with a key at hand takes no time";
}

TEST(HeadlessHost, WaitingWithTheScriptUsedUpEndsTheRunWith255) {
  // With no key left to come, a wait with a time limit ends the run just as one with -1 does.
  for (const int timeout : {-1, 15}) {
    HeadlessHost host;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(TestRig::ExitCodeOf([&] { host.WaitKey(timeout); }), 255);
    // Ends the capture as well as reading it, which has to happen before the next round starts
    // another.
    const std::string message = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(message, "dskduel: the key script ends here, at a key wait (exit code 255)\n");
  }
  HeadlessHost quiet;
  // Quiet drops the message only; the exit code stays 255.
  quiet.SetQuiet(true);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(TestRig::ExitCodeOf([&] { quiet.WaitKey(-1); }), 255);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// The console on the headless host, as a run sees it.

TEST(HeadlessConsole, AScriptedBreakStopsTheRunAtTheWaitWhereItComesUp) {
  TestRig rig("ab\\Bc");
  Console& console = rig.machine.console;
  EXPECT_EQ(console.ReadKey(), 'a');
  EXPECT_EQ(console.ReadKey(), 'b');
  // The break is next in line and counts as a key pressed, but the run goes on until ReadKey takes
  // it.
  EXPECT_TRUE(console.KeyPressed());
  EXPECT_EQ(TestRig::ExitCodeOf([&] { console.ReadKey(); }), 255);
  // The break is echoed as ^C, in the first two cells because nothing was written before it.
  EXPECT_EQ(console.Screen().cells[0].ch, '^');
  EXPECT_EQ(console.Screen().cells[1].ch, 'C');
}

TEST(HeadlessConsole, APollLoopEndsWhenTheScriptIsUsedUp) {
  TestRig rig("x");
  rig.host.SetQuiet(true);
  Console& console = rig.machine.console;
  EXPECT_EQ(console.ReadKey(), 'x');
  // The loop has no other way out: KeyPressed itself must end the run once the script is used up,
  // or this would spin forever.
  EXPECT_EQ(TestRig::ExitCodeOf([&] {
              while (!console.KeyPressed()) {
              }
            }),
            255);
}

TEST(HeadlessConsole, ThePictureShownIsTheOneOnTheScreen) {
  TestRig rig("kk");
  rig.machine.console.Delay(1);
  // Compares addresses: the host is shown the console's own screen, and after OpenGraphics the
  // graphics pixels.
  EXPECT_EQ(rig.host.LastPresented().text, &rig.machine.console.Screen());
  rig.OpenGraphics();
  rig.machine.console.Delay(1);
  EXPECT_EQ(rig.host.LastPresented().pixels, rig.machine.graph.Pixels());
  // Two delays of 1 ms each on the virtual clock.
  EXPECT_EQ(rig.host.NowMs(), 2u);
}

TEST(HeadlessMachine, TheRigOpensGraphicsAsTheStartUpDoes) {
  TestRig rig("", {"trace", "maccheat"}, 9);
  rig.OpenGraphics();
  EXPECT_TRUE(rig.machine.graph.IsOpen());
  EXPECT_EQ(rig.game.maxColor, 15);
  EXPECT_DOUBLE_EQ(rig.game.pixelsPerMetre, 639 / 573.2);
  EXPECT_EQ(rig.machine.console.ParamStr(1), "trace");
  EXPECT_EQ(rig.machine.console.ParamStr(2), "maccheat");
}

TEST(HeadlessMachine, AHostWithoutDisplayGivesNoVga) {
  // The second argument takes the display away; left out, as further down, the host has one.
  HeadlessHost host({}, false);
  Machine machine(host, MachineOptions{});
  int16_t driver = Detect;
  int16_t mode = 0;
  machine.graph.InitGraph(driver, mode, "");
  EXPECT_NE(driver, VGA);

  HeadlessHost withDisplay;
  Machine vga(withDisplay, MachineOptions{});
  // InitGraph writes its result into driver, so detection has to be asked for again.
  driver = Detect;
  vga.graph.InitGraph(driver, mode, "");
  EXPECT_EQ(driver, VGA);
}

}  // namespace
