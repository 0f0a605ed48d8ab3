// The two screens that close a match: the game-over box naming the winner, and
// the blue framed panel on the text screen with its farewell line.
#include <array>
#include <string>
#include <string_view>

#include "machine/concat.h"
#include "shell/shell.h"

namespace {

// Code page 437 double-line frame characters.
constexpr char kTopLeft = static_cast<char>(201);
constexpr char kHorizontal = static_cast<char>(205);
constexpr char kTopRight = static_cast<char>(187);
constexpr char kVertical = static_cast<char>(186);
constexpr char kBottomLeft = static_cast<char>(200);
constexpr char kBottomRight = static_cast<char>(188);

struct PanelText {
  int col;
  int row;
  std::string_view text;
};

// By design rows 8 and 9 and rows 15 and 16 stay blank: the panel gives no
// postal address.
constexpr std::array<PanelText, 6> kPanelTexts = {{
    {4, 4, "If you enjoyed DISKETTEDUEL, please send $10 to"},
    {8, 6, "The DisketteDuel Team"},
    {8, 7, "RE: DisketteDuel"},
    {15, 11, "or to"},
    {8, 13, "The DisketteDuel Team"},
    {8, 14, "RE: DisketteDuel"},
}};

// The panel's texts read in order as one sentence.
std::string PanelWords() {
  std::string words;
  for (const PanelText& text : kPanelTexts) {
    if (!words.empty()) words += words.ends_with(" to") ? " " : ", ";
    words += text.text;
  }
  return words + ".";
}

std::string Repeated(char ch, int16_t count) {
  return count > 0 ? std::string(static_cast<std::size_t>(count), ch) : std::string();
}

}  // namespace

void ShowGameOver(Game& game) {
  game.graph.SetFillStyle(SolidFill, kCyan);
  game.graph.Bar(200, 200, 360, 300);
  game.graph.SetColor(kBlack);
  game.graph.MoveTo(220, 220);
  game.graph.SetTextStyle(SansSerifFont, HorizDir, 1);
  game.graph.OutText("GAME OVER!");
  game.graph.MoveTo(220, 240);
  const MatchState& match = game.match;
  std::string result;
  if (match.ibmScore > match.macScore) {
    game.graph.OutText("Ibm Wins");
    result = "the IBM wins";
  } else if (match.macScore > match.ibmScore) {
    game.graph.OutText("Mac Wins");
    result = "the Mac wins";
  } else {
    game.graph.OutText("It's A Tie!");
    result = "it's a tie";
  }
  Say(game,
      Concat("Game over: ", result, ", IBM ", std::to_string(match.ibmScore), ", Mac ",
             std::to_string(match.macScore), ". Any key goes on."),
      Urgency::Assertive);
}

// With a width of 0 or less only the corners and side edges appear; with a
// height of 0 or less the bottom edge lands on the row below the top edge.
void DrawTextFrame(Game& game, int16_t col, int16_t row, int16_t width, int16_t height) {
  game.console.GotoXY(col, row);
  game.console.Write(kTopLeft + Repeated(kHorizontal, width) + kTopRight);
  game.console.GotoXY(col, row + 1);
  for (int i = 1; i <= height; ++i) {
    game.console.Write(kVertical + Repeated(' ', width) + kVertical);
    game.console.GotoXY(col, row + 1 + i);
  }
  game.console.Write(kBottomLeft + Repeated(kHorizontal, width) + kBottomRight);
}

void ShowClosingScreen(Game& game) {
  game.console.TextBackground(kBlue);
  game.console.TextColor(kWhite);
  // Columns 1 to 79 and rows 2 to 25: row 1 and column 80 keep what they showed.
  DrawTextFrame(game, 1, 2, 77, 22);
  for (const PanelText& text : kPanelTexts) {
    game.console.GotoXY(text.col, text.row);
    game.console.Write(text.text);
  }
  Say(game, PanelWords());
  // By design the key is left unread: it is for whatever reads the keyboard next.
  WaitForAnyKey(game);
  game.console.TextBackground(kBlack);
  game.console.ClrScr();
  game.console.WriteLn("Have a nice day!");
  Say(game, "Have a nice day!");
}
