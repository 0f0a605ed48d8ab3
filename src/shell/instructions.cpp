// The instructions screen: the rules and the two command-line words.
#include <string>

#include "shell/shell.h"

// The blanks are part of the layout: two after each full stop, and the
// continuation rows of "maccheat" line up under its explanation.
const std::array<InstructionLine, 12> kInstructionLines = {{
    {10, "The object of the game is to hit the other computer with"},
    {30, "the flying diskette.  The disk is aimed by giving an angle"},
    {50, "in degrees and a velocity in meters per second.  Zero degrees"},
    {70, "is horizontally toward your opponent and ninety degrees will"},
    {90, "shoot the disk straight up.  To spice up the action, wind is"},
    {110, "added with random velocities.  The direction of the wind is"},
    {130, "indicated by the arrow below the score box."},
    {300, "Command Line  Parameters       DSKDUEL %1 %2"},
    {320, " \"trace\"    :  the path of the projectile  is left on the screen."},
    {340, " \"maccheat\" :  the Mac will aim directly at the IBM if the"},
    {360, "               Mac is lower than the IBM (only works for games"},
    {380, "               against the computer or the demo)"},
}};

namespace {

// The rows from first to last as one paragraph, each run of blanks said as one.
std::string Paragraph(std::size_t first, std::size_t last) {
  std::string text;
  for (std::size_t i = first; i <= last; ++i) {
    for (const char c : kInstructionLines[i].text) {
      if (c == ' ' && (text.empty() || text.back() == ' ')) continue;
      text += c;
    }
    if (!text.empty() && text.back() != ' ') text += ' ';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

void ShowInstructions(Game& game) {
  game.graph.ClearDevice();
  game.graph.SetColor(kGreen);
  game.graph.SetTextStyle(TriplexFont, HorizDir, 1);
  for (const InstructionLine& line : kInstructionLines) {
    game.graph.MoveTo(kInstructionsLeft, line.y);
    game.graph.OutText(line.text);
  }
  // The rules, then the command-line words: the screen's two blocks.
  Say(game, Paragraph(0, 6));
  Say(game, Paragraph(7, kInstructionLines.size() - 1));
  Say(game, "Any key goes back to the title.");
  // Any key goes back to the title, Esc included.
  WaitForAnyKey(game);
  game.console.ReadKey();
}
