// The program order: start-up, the first screens, the points prompt and the match.
#include "shell/shell.h"

#include "playfield/playfield.h"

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
