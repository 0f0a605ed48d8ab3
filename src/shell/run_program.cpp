// The program order: start-up, the first screens, the points prompt and the match,
// and the Esc test shared by every key that may end the program.
#include "shell/shell.h"

#include "playfield/playfield.h"

void QuitOnEscape(Game& game, uint8_t key) {
  constexpr uint8_t kEsc = 27;
  if (key != kEsc) return;
  game.graph.CloseGraph();
  game.console.Halt(1);
}

void RunProgram(Game& game) {
  StartGraphics(game);
  BuildSpriteSet(game);
  game.match.playMode = RunTitleMenu(game);
  game.match.pointsToPlay = AskPointsToPlay(game);
  game.match.ibmScore = 0;
  game.match.macScore = 0;
  CaptureBuildingTile(game);
  RunMatch(game);
}
