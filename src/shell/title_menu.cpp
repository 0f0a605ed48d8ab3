// The title screen with its menu, and the points prompt that follows it.
#include <array>
#include <string>
#include <string_view>

#include "machine/concat.h"
#include "shell/shell.h"

namespace {

struct TitleRow {
  int x;
  int y;
  int color;
  int font;
  int size;
  std::string_view text;
};

// The menu rows; the light blue capitals are the menu keys.
constexpr std::array<TitleRow, 10> kMenuRows = {{
    {128, 360, kWhite, SansSerifFont, 1, "Play With "},
    {220, 360, kLightBlue, SansSerifFont, 1, "C"},
    {232, 360, kWhite, SansSerifFont, 1, "omputer or"},
    {339, 360, kLightBlue, SansSerifFont, 1, "T"},
    {348, 360, kWhite, SansSerifFont, 1, "wo Players or"},
    {473, 360, kLightBlue, SansSerifFont, 1, "D"},
    {483, 360, kWhite, SansSerifFont, 1, "emo"},
    {148, 390, kWhite, SansSerifFont, 1, "or See "},
    {220, 390, kLightBlue, SansSerifFont, 1, "I"},
    {225, 390, kWhite, SansSerifFont, 1, "nstructions?"},
}};

void DrawRow(Game& game, const TitleRow& row) {
  game.graph.SetColor(row.color);
  game.graph.SetTextStyle(row.font, HorizDir, row.size);
  game.graph.MoveTo(row.x, row.y);
  game.graph.OutText(row.text);
}

// The title, the version and the credit line, then the menu. By design the title
// and the credit line are placed from GetMaxY, not GetMaxX.
void DrawTitleTexts(Game& game) {
  const int maxY = game.graph.GetMaxY();
  DrawRow(game, {100, maxY / 8, kWhite, SansSerifFont, 7, "DisketteDuel"});
  DrawRow(game, {250, 130, kWhite, DefaultFont, 1, "Version 1.0"});
  DrawRow(game, {maxY / 4, maxY / 3 + 10, kWhite, SansSerifFont, 3, "By The DisketteDuel Team"});
  for (const TitleRow& row : kMenuRows) DrawRow(game, row);
}

// What the menu key chose, as the match will play it: only the lower-case t and
// d have modes of their own.
std::string ChosenMode(uint8_t key, char echo) {
  std::string words = KeyName(static_cast<uint8_t>(echo)) + ": ";
  if (echo == 'I') return words + "instructions.";
  if (key == 't') return words + "two players, the IBM on the left and the Mac on the right.";
  if (key == 'd') return words + "demo, the computer plays both sides.";
  return words +
         "play with the computer. You are the IBM, on the left; the computer plays the Mac.";
}

char UpCase(uint8_t key) {
  return static_cast<char>(key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key);
}

}  // namespace

uint8_t RunTitleMenu(Game& game) {
  for (;;) {
    DrawTitleTexts(game);
    Say(game, "DisketteDuel, version 1.0, by The DisketteDuel Team.");
    Say(game, "Play with Computer: C, Two players: T, Demo: D, or see Instructions: I?");
    const uint8_t key = game.console.ReadKey();
    QuitOnEscape(game, key);
    // The echo lands right after "nstructions?", in the white sans serif the last row left.
    const char echo = UpCase(key);
    game.graph.OutText(std::string_view(&echo, 1));
    Say(game, ChosenMode(key, echo));
    if (echo != 'I') return key;
    ShowInstructions(game);
    game.graph.ClearDevice();
  }
}

uint16_t AskPointsToPlay(Game& game) {
  game.graph.MoveTo(130, 440);
  game.graph.OutText("Play Game to How Many Points?");
  Say(game, "Play game to how many points?");

  const uint8_t first = game.console.ReadKey();
  QuitOnEscape(game, first);
  const char echo = static_cast<char>(first);
  game.graph.OutText(std::string_view(&echo, 1));
  Say(game, KeyName(first));

  // The second key only closes the entry: it is neither tested for Esc nor echoed.
  game.console.ReadKey();

  // Anything but a digit, a blank or a sign included, counts as no points at all.
  const uint16_t points = first >= '0' && first <= '9' ? static_cast<uint16_t>(first - '0') : 0;
  Say(game, Concat("A match to ", std::to_string(points), points == 1 ? " point." : " points."));
  return points;
}
