// The instructions screen: the rules and the two command-line words.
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

void ShowInstructions(Game& game) {
  game.graph.ClearDevice();
  game.graph.SetColor(kGreen);
  game.graph.SetTextStyle(TriplexFont, HorizDir, 1);
  for (const InstructionLine& line : kInstructionLines) {
    game.graph.MoveTo(kInstructionsLeft, line.y);
    game.graph.OutText(line.text);
  }
  // Any key goes back to the title, Esc included.
  WaitForAnyKey(game);
  game.console.ReadKey();
}
