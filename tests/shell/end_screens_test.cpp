// The end of a match: the game-over box and its winner line, the text frame,
// and the closing screen with its farewell line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/screen_helpers.h"
#include "shell/shell.h"
#include "support/golden.h"
#include "support/test_rig.h"

namespace {

// The winner line as the box should show it, drawn the way any text is.
std::vector<uint8_t> BoxReading(const std::string& winner) {
  // A fresh rig keeps all outside the box black, so the result can be compared with a whole
  // game-over frame, not just the box. The bar has to be drawn before the text, or it would cover
  // both lines.
  TestRig rig;
  rig.OpenGraphics();
  Graph& graph = rig.game.graph;
  graph.SetFillStyle(SolidFill, 3);
  graph.Bar(200, 200, 360, 300);
  graph.SetColor(0);
  graph.SetTextStyle(SansSerifFont, HorizDir, 1);
  graph.MoveTo(220, 220);
  graph.OutText("GAME OVER!");
  graph.MoveTo(220, 240);
  graph.OutText(winner);
  return FrameOf(rig.machine.graph);
}

// The stored image guards what the next test can't: there both sides are drawn by the same
// graphics code, so a fault in the font or fill would change both alike and still compare equal.
TEST(GameOver, TieOnABlackScreenGolden) {
  const std::vector<uint8_t> frame = GameOverFrame(0, 0);
  EXPECT_TRUE(MatchesGolden("game_over_tie", frame.data(), kScreenWidth, kScreenHeight));
}

TEST(GameOver, NamesTheWinnerComparingUnsignedScores) {
  struct Case {
    uint16_t ibm, mac;
    const char* winner;
  };
  // The last two cases tell unsigned from signed: read as a signed 16-bit number, 65535 is -1,
  // which would lose to 0 and name the wrong winner.
  const std::vector<Case> cases = {
      {0, 0, "It's A Tie!"}, {1, 1, "It's A Tie!"}, {3, 2, "Ibm Wins"},     {2, 3, "Mac Wins"},
      {1, 0, "Ibm Wins"},    {0, 1, "Mac Wins"},    {65535, 0, "Ibm Wins"}, {0, 65535, "Mac Wins"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FrameDifference(GameOverFrame(c.ibm, c.mac), BoxReading(c.winner)), "")
        << c.ibm << " to " << c.mac;
  }
}

// The box covers only its own rectangle; the last scene stays around it.
TEST(GameOver, IsDrawnOverTheLastScreen) {
  TestRig rig;
  rig.OpenGraphics();
  Graph& graph = rig.game.graph;
  // Colour 13 is neither the box's fill (3) nor its text (0), so each pixel read below shows
  // whether the box reached it.
  graph.SetFillStyle(SolidFill, 13);
  graph.Bar(0, 0, 639, 479);
  ShowGameOver(rig.game);
  // One pixel beyond each edge keeps the scene, while the corners (200, 200) and (360, 300) belong
  // to the box: its bounds are inclusive.
  EXPECT_EQ(rig.Pixel(199, 250), 13);
  EXPECT_EQ(rig.Pixel(361, 250), 13);
  EXPECT_EQ(rig.Pixel(250, 199), 13);
  EXPECT_EQ(rig.Pixel(250, 301), 13);
  EXPECT_EQ(rig.Pixel(200, 200), 3);
  EXPECT_EQ(rig.Pixel(360, 300), 3);
  EXPECT_EQ(graph.GetColor(), 0);
}

// The cursor ends just right of the bottom corner: col + width + 2, row + height + 1, with a
// negative size counted as 0. For {3, 2, 4, 2} that is column 9, row 5.
struct FrameCase {
  int16_t col, row, width, height;
  std::vector<std::string> rows;  // from row `row` down
  int cursorCol, cursorRow;
};

TEST(DrawTextFrame, DrawsADoubleLineFrameFilledWithBlanks) {
  const std::vector<FrameCase> cases = {
      {3, 2, 4, 2, {"  ╔════╗", "  ║    ║", "  ║    ║", "  ╚════╝"}, 9, 5},
      {1, 1, 1, 1, {"╔═╗", "║ ║", "╚═╝"}, 4, 3},
      {1, 1, 0, 1, {"╔╗", "║║", "╚╝"}, 3, 3},
      {1, 1, 2, 0, {"╔══╗", "╚══╝"}, 5, 2},
      {1, 1, -3, -1, {"╔╗", "╚╝"}, 3, 2},
  };
  for (const FrameCase& c : cases) {
    // A new rig for each case, since a larger frame left from the case before would show in the
    // rows read here.
    TestRig rig;
    rig.game.console.TextBackground(1);
    rig.game.console.TextColor(14);
    DrawTextFrame(rig.game, c.col, c.row, c.width, c.height);
    const TextScreen& screen = rig.machine.console.Screen();
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      EXPECT_EQ(RowText(screen, c.row + static_cast<int>(i)), c.rows[i])
          << "frame " << c.width << "x" << c.height;
    }
    // RowText drops trailing blanks, so an untouched row reads as empty.
    EXPECT_EQ(RowText(screen, c.row + static_cast<int>(c.rows.size())), "");
    EXPECT_EQ(screen.cursorCol, c.cursorCol);
    EXPECT_EQ(screen.cursorRow, c.cursorRow);
    // The inside blanks take the frame's colours too.
    if (c.width > 0 && c.height > 0) {
      // 0x1E is background 1 in the high four bits and colour 14 in the low. A frame with no width
      // or height has no inside cell to read.
      EXPECT_EQ(AttrAt(screen, c.col + 1, c.row + 1), 0x1E);
    }
  }
}

// The line-drawing characters take several bytes in UTF-8, so std::string's count-and-char
// constructor can't repeat them.
std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// One inside row of the closing panel: text starting at the given column.
std::string PanelRow(int col, const std::string& text) {
  // Column 1 is the border, so text at column 4 follows 2 blanks. A col below 2 would wrap to a
  // huge count.
  const std::string inside = std::string(static_cast<std::size_t>(col - 2), ' ') + text;
  // The padding counts bytes, so the text must be ASCII and fit the 77 inside columns.
  return "║" + inside + std::string(77 - inside.size(), ' ') + "║";
}

// With no key to end its wait the run stops there, and the panel can be read.
TEST(ClosingScreen, ShowsTheBluePanelWithItsTexts) {
  TestRig rig;
  // Marks in row 1 and column 80, just outside the panel, show whether drawing it clears or
  // scrolls the screen.
  rig.game.console.GotoXY(1, 1);
  rig.game.console.Write("top row");
  rig.game.console.GotoXY(80, 10);
  rig.game.console.Write("Z");
  EXPECT_EQ(TestRig::ExitCodeOf([&] { ShowClosingScreen(rig.game); }), 255);

  const TextScreen& screen = rig.machine.console.Screen();
  EXPECT_EQ(RowText(screen, 1), "top row") << "row 1 is left as it was";
  EXPECT_EQ(RowText(screen, 2), "╔" + Repeat("═", 77) + "╗");
  EXPECT_EQ(RowText(screen, 3), PanelRow(2, ""));
  EXPECT_EQ(RowText(screen, 4), PanelRow(4, "If you enjoyed DISKETTEDUEL, please send $10 to"));
  EXPECT_EQ(RowText(screen, 5), PanelRow(2, ""));
  EXPECT_EQ(RowText(screen, 6), PanelRow(8, "The DisketteDuel Team"));
  EXPECT_EQ(RowText(screen, 7), PanelRow(8, "RE: DisketteDuel"));
  EXPECT_EQ(RowText(screen, 8), PanelRow(2, "")) << "no postal address is given";
  EXPECT_EQ(RowText(screen, 9), PanelRow(2, ""));
  EXPECT_EQ(RowText(screen, 10), PanelRow(2, "") + "Z") << "column 80 is left as it was";
  EXPECT_EQ(RowText(screen, 11), PanelRow(15, "or to"));
  EXPECT_EQ(RowText(screen, 12), PanelRow(2, ""));
  EXPECT_EQ(RowText(screen, 13), PanelRow(8, "The DisketteDuel Team"));
  EXPECT_EQ(RowText(screen, 14), PanelRow(8, "RE: DisketteDuel"));
  for (int row = 15; row <= 24; ++row)
    EXPECT_EQ(RowText(screen, row), PanelRow(2, "")) << "row " << row;
  // The last corner sits in column 79. A scroll would have moved every row up and lost "top row".
  EXPECT_EQ(RowText(screen, 25), "╚" + Repeat("═", 77) + "╝") << "the screen does not scroll";
  EXPECT_EQ(AttrAt(screen, 1, 2), 0x1F);
  EXPECT_EQ(AttrAt(screen, 40, 20), 0x1F);
  EXPECT_EQ(AttrAt(screen, 79, 25), 0x1F);
  EXPECT_EQ(AttrAt(screen, 80, 25), 0x07);
}

TEST(ClosingScreen, LeavesTheKeyUnreadAndSaysGoodbye) {
  TestRig rig("k");
  // -1, not the 255 of a run stopped for want of a key: the waiting key let the call finish.
  EXPECT_EQ(TestRig::ExitCodeOf([&] { ShowClosingScreen(rig.game); }), -1);
  const TextScreen& screen = rig.machine.console.Screen();
  EXPECT_EQ(RowText(screen, 1), "Have a nice day!");
  for (int row = 2; row <= 25; ++row) EXPECT_EQ(RowText(screen, row), "") << "row " << row;
  EXPECT_EQ(AttrAt(screen, 1, 1), 0x0F);
  // No text reaches this corner, so its colour shows that the whole screen was cleared in 0x0F.
  EXPECT_EQ(AttrAt(screen, 80, 25), 0x0F);
  EXPECT_EQ(screen.cursorCol, 1);
  EXPECT_EQ(screen.cursorRow, 2);
  EXPECT_EQ(rig.game.console.ReadKey(), 'k');
}

}  // namespace
