// Opens the graphics surface, refuses anything but a VGA screen, and works out
// the two values the rest of the game reads: maxColor and pixelsPerMetre.
#include "shell/shell.h"

namespace {

// The screen's width stands for this many metres.
constexpr double kScreenWidthMetres = 573.2;

}  // namespace

void StartGraphics(Game& game) {
  int16_t driver = Detect;
  int16_t mode = 0;
  game.graph.InitGraph(driver, mode, "");

  if (driver != VGA) {
    // A failed start-up reports itself through the driver number too, so it gets
    // the same message as a missing VGA adapter.
    game.graph.CloseGraph();
    game.console.WriteLn("Color VGA is required for this program to execute.");
    game.console.WriteLn("Please purchase one at your earliest convenience.");
    game.console.Write("Press Any Key To Continue...");
    Say(game,
        "Color VGA is required for this program to execute. Please purchase one at your "
        "earliest convenience. Press Any Key To Continue...");
    // By design the key is left unread: it is for whatever reads the keyboard next.
    WaitForAnyKey(game);
    game.console.Halt(1);
  }

  // The surface is left open on this path: the program ends without a word.
  if (game.graph.GraphResult() != grOk) game.console.Halt(1);

  game.maxColor = static_cast<int16_t>(game.graph.GetMaxColor());
  game.pixelsPerMetre = static_cast<double>(game.graph.GetMaxX()) / kScreenWidthMetres;
  game.graph.SetGraphMode(mode);
}
