// The match loop: the IBM and the Mac take turns until the scores add up to the
// points chosen, then the game-over box, the closing screen and the end.
#include "flight/flight.h"
#include "playfield/playfield.h"
#include "shell/shell.h"
#include "shot/shot.h"

namespace {

constexpr double kGravity = 9.81;

uint16_t ScoreSum(const MatchState& match) {
  return static_cast<uint16_t>(match.ibmScore + match.macScore);
}

}  // namespace

void RunMatch(Game& game) {
  MatchState& match = game.match;
  ShotParams& shot = game.shot;
  // The Mac's prompts stand at GetMaxY - 150, right of the screen's middle.
  const auto macPromptX = static_cast<uint16_t>(game.graph.GetMaxY() - 150);

  match.newSceneNeeded = true;
  for (;;) {
    if (!(ScoreSum(match) < match.pointsToPlay)) break;
    if (match.newSceneNeeded) SetupScene(game);
    game.keysFrom = KeysFrom::IbmPlayer;
    EnterShot(game, 5, shot.velocity, shot.angle);
    match.newSceneNeeded = FlyDisk(game, shot.velocity, shot.angle, kGravity,
                                   game.playfield.ibmPos.x, game.playfield.ibmPos.y, +1);
    ++game.shotsFlown;

    // A hit by the IBM that completes the points ends the match before the Mac throws.
    if (ScoreSum(match) == match.pointsToPlay) break;
    if (match.newSceneNeeded) SetupScene(game);
    game.keysFrom = KeysFrom::MacPlayer;
    EnterShot(game, macPromptX, shot.velocity, shot.angle);
    match.newSceneNeeded = FlyDisk(game, shot.velocity, shot.angle, kGravity,
                                   game.playfield.macPos.x, game.playfield.macPos.y, -1);
    ++game.shotsFlown;
  }

  // The last scene, with the explosion of the final hit, stays under the box.
  game.keysFrom = KeysFrom::EachPlayer;
  ShowGameOver(game);
  // Any key ends the wait, Esc included.
  WaitForAnyKey(game);
  game.console.ReadKey();
  game.graph.CloseGraph();
  ShowClosingScreen(game);
  game.console.Halt(0);
}
