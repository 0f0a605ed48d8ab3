// Start-up and the first screens: the display check, the title menu and its
// mode keys, the instructions screen and the points prompt.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "playfield/playfield.h"
#include "shell/screen_helpers.h"
#include "shell/shell.h"
#include "support/golden.h"
#include "support/test_rig.h"

namespace {

TEST(StartGraphics, OpensABlackVgaScreenAndSetsTheScale) {
  TestRig rig;
  ASSERT_EQ(TestRig::ExitCodeOf([&] { StartGraphics(rig.game); }), -1);
  EXPECT_TRUE(rig.machine.graph.IsOpen());
  EXPECT_EQ(rig.game.maxColor, 15);
  EXPECT_DOUBLE_EQ(rig.game.pixelsPerMetre, 639 / 573.2);
  EXPECT_NEAR(rig.game.pixelsPerMetre, 1.114794, 1e-6);
  const std::vector<uint8_t> frame = FrameOf(rig.machine.graph);
  EXPECT_EQ(std::count(frame.begin(), frame.end(), 0), static_cast<long>(frame.size()));
}

// Without a display the program says so in three lines on the text screen,
// waits for a key it leaves unread, and ends with 1. Ctrl-Break ends that wait too.
TEST(StartGraphics, WithoutADisplayAsksForVgaAndLeavesTheKeyUnread) {
  const struct {
    const char* keys;
    int unreadKey;  // -1: nothing to read afterwards is checked
  } cases[] = {{"q", 'q'}, {"\\B", -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    TestRig rig(c.keys, {}, 1, /*hasDisplay=*/false);
    EXPECT_EQ(rig.Play(), 1);
    EXPECT_FALSE(rig.machine.graph.IsOpen());
    const TextScreen& screen = rig.machine.console.Screen();
    EXPECT_EQ(RowText(screen, 1), "Color VGA is required for this program to execute.");
    EXPECT_EQ(RowText(screen, 2), "Please purchase one at your earliest convenience.");
    EXPECT_EQ(RowText(screen, 3), "Press Any Key To Continue...");
    EXPECT_EQ(RowText(screen, 4), "");
    EXPECT_EQ(screen.cursorRow, 3) << "the last line has no line end";
    EXPECT_EQ(screen.cursorCol, 29);
    if (c.unreadKey >= 0) {
      EXPECT_EQ(rig.machine.console.ReadKey(), c.unreadKey);
    }
  }
}

// A rig with graphics open and, optionally, the sprites on the screen as the
// first title finds them.
struct TitleRig {
  explicit TitleRig(const std::string& keys, bool withSprites = true) : rig(keys) {
    rig.OpenGraphics();
    if (withSprites) BuildSpriteSet(rig.game);
  }
  uint8_t Menu() { return RunTitleMenu(rig.game); }
  std::vector<uint8_t> Frame() const { return FrameOf(rig.machine.graph); }
  TestRig rig;
};

TEST(TitleMenu, ReturnsTheKeyAsTypedAndEchoesItsUpperCase) {
  struct Case {
    std::string key;
    std::string sameEchoAs;
  };
  const std::vector<Case> cases = {{"t", "T"}, {"d", "D"}, {"c", "C"}, {"x", "X"}, {"1", "1"}};
  for (const Case& c : cases) {
    TitleRig typed(c.key + "#");
    TitleRig upper(c.sameEchoAs + "#");
    EXPECT_EQ(typed.Menu(), static_cast<uint8_t>(c.key[0]));
    EXPECT_EQ(upper.Menu(), static_cast<uint8_t>(c.sameEchoAs[0]));
    EXPECT_EQ(FrameDifference(typed.Frame(), upper.Frame()), "") << "key " << c.key;
    EXPECT_EQ(typed.rig.game.console.ReadKey(), '#') << "key " << c.key;
  }
  TitleRig t("t");
  TitleRig c("c");
  t.Menu();
  c.Menu();
  EXPECT_NE(t.Frame(), c.Frame()) << "the echo shows which key was typed";
}

TEST(TitleMenu, FirstShowingGolden) {
  TitleRig title("c");
  title.Menu();
  EXPECT_TRUE(
      MatchesGolden("title_first", title.rig.machine.graph.Pixels(), kScreenWidth, kScreenHeight));
}

TEST(TitleMenu, EscEndsWithCode1BeforeAnyEcho) {
  TitleRig esc(
      "\x1b"
      "c");
  EXPECT_EQ(TestRig::ExitCodeOf([&] { esc.Menu(); }), 1);
  EXPECT_FALSE(esc.rig.machine.graph.IsOpen());
  EXPECT_EQ(esc.rig.game.console.ReadKey(), 'c') << "nothing is read after Esc";

  // Nothing lies right of "nstructions?" on its row.
  Graph& graph = esc.rig.game.graph;
  graph.SetTextStyle(SansSerifFont, HorizDir, 1);
  const int echoX = 225 + graph.TextWidth("nstructions?");
  for (int y = 380; y < 420; ++y) {
    for (int x = echoX + 2; x < kScreenWidth; ++x)
      ASSERT_EQ(esc.rig.Pixel(x, y), 0) << x << "," << y;
  }
}

// After the instructions the title comes back with its texts only: the pictures
// drawn before the first showing are never drawn again.
TEST(TitleMenu, InstructionsThenTitleWithoutThePictures) {
  TitleRig plain("c", /*withSprites=*/false);
  plain.Menu();
  TitleRig first("c");
  first.Menu();
  ASSERT_NE(first.Frame(), plain.Frame()) << "the first title shows the pictures";

  for (const char* keys : {"ixc", "Ixc",
                           "i\x1b"
                           "c",
                           "ixixc"}) {
    TitleRig visit(keys);
    EXPECT_EQ(visit.Menu(), 'c') << keys;
    EXPECT_EQ(FrameDifference(visit.Frame(), plain.Frame()), "") << keys;
  }
}

TEST(TitleMenu, AfterInstructionsGolden) {
  TitleRig visit("ixc");
  visit.Menu();
  EXPECT_TRUE(
      MatchesGolden("title_again", visit.rig.machine.graph.Pixels(), kScreenWidth, kScreenHeight));
}

TEST(Instructions, ScreenGolden) {
  TestRig rig("x#");
  rig.OpenGraphics();
  ShowInstructions(rig.game);
  EXPECT_EQ(rig.game.console.ReadKey(), '#') << "the instructions take exactly one key";
  EXPECT_TRUE(
      MatchesGolden("instructions", rig.machine.graph.Pixels(), kScreenWidth, kScreenHeight));
}

TEST(Instructions, EveryLineFitsOnTheScreen) {
  TestRig rig("x");
  rig.OpenGraphics();
  ShowInstructions(rig.game);
  const std::vector<uint8_t> frame = FrameOf(rig.machine.graph);
  for (int y = 0; y < kScreenHeight; ++y) {
    EXPECT_EQ(frame[static_cast<std::size_t>(y * kScreenWidth + kScreenWidth - 1)], 0)
        << "row " << y << " reaches the right edge";
  }
}

// A points prompt as the menu leaves it: white sans serif at size 1.
struct PointsRig {
  explicit PointsRig(const std::string& keys) : rig(keys) {
    rig.OpenGraphics();
    rig.game.graph.SetColor(15);
    rig.game.graph.SetTextStyle(SansSerifFont, HorizDir, 1);
  }
  TestRig rig;
};

std::vector<uint8_t> PromptWithEcho(const std::string& echo) {
  PointsRig expected("");
  expected.rig.game.graph.MoveTo(130, 440);
  expected.rig.game.graph.OutText("Play Game to How Many Points?");
  expected.rig.game.graph.OutText(echo);
  return FrameOf(expected.rig.machine.graph);
}

TEST(PointsPrompt, TakesTheFirstKeyAsADigitAndEchoesItAsTyped) {
  struct Case {
    std::string keys;
    uint16_t points;
    std::string echo;
  };
  const std::vector<Case> cases = {
      {"5\r", 5, "5"}, {"0\r", 0, "0"}, {"9\r", 9, "9"},   {"a\r", 0, "a"},
      {"A\r", 0, "A"}, {" \r", 0, " "}, {"+\r", 0, "+"},   {"-\r", 0, "-"},
      {"$\r", 0, "$"}, {"7x", 7, "7"},  {"5\x1b", 5, "5"}, {"3\b", 3, "3"},
  };
  for (const Case& c : cases) {
    PointsRig p(c.keys + "#");
    EXPECT_EQ(AskPointsToPlay(p.rig.game), c.points) << "keys " << c.keys;
    EXPECT_EQ(FrameDifference(FrameOf(p.rig.machine.graph), PromptWithEcho(c.echo)), "")
        << "keys " << c.keys;
    EXPECT_EQ(p.rig.game.console.ReadKey(), '#') << "keys " << c.keys;
  }
}

TEST(PointsPrompt, EscAsTheFirstKeyEndsWithCode1Unechoed) {
  PointsRig p("\x1b\r");
  EXPECT_EQ(TestRig::ExitCodeOf([&] { AskPointsToPlay(p.rig.game); }), 1);
  EXPECT_FALSE(p.rig.machine.graph.IsOpen());
  EXPECT_EQ(FrameDifference(FrameOf(p.rig.machine.graph), PromptWithEcho("")), "");
}

// An extended key at the menu gives 0 as the mode key; its scan code is then
// taken at once as the first key of the points prompt.
TEST(PointsPrompt, TakesTheSecondCodeOfAnExtendedMenuKey) {
  TitleRig title(std::string("\0\x35\r#", 4));
  EXPECT_EQ(title.Menu(), 0);
  EXPECT_EQ(AskPointsToPlay(title.rig.game), 5);  // scan code 0x35 reads as the digit 5
  EXPECT_EQ(title.rig.game.console.ReadKey(), '#');
}

}  // namespace
