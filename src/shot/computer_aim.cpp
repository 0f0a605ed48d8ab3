// The computer's own aim: at random within fixed ranges (the first level; the
// others learn, in computer_skill.cpp), or, with the word "maccheat", the Mac
// aims straight at the IBM whenever it stands lower, at every level.
#include <cmath>
#include <numbers>
#include <string>

#include "shot/shot.h"

namespace {

bool IsCheatWord(const std::string& word) { return word == "maccheat" || word == "MACCHEAT"; }

}  // namespace

bool CheatAimApplies(Game& game, uint16_t promptX) {
  // Words are compared whole and case-sensitively; a third word is never looked at.
  if (!IsCheatWord(game.console.ParamStr(1)) && !IsCheatWord(game.console.ParamStr(2)))
    return false;
  // Equal heights do not count: the Mac must stand strictly lower on the screen.
  if (!(game.playfield.macPos.y > game.playfield.ibmPos.y)) return false;
  // Only the right-hand side qualifies; a computer-aimed IBM always aims at random.
  return promptX > game.graph.GetMaxX() / 2;
}

double ComputerAngle(Game& game, uint16_t promptX) {
  if (CheatAimApplies(game, promptX)) {
    const int dy = game.playfield.macPos.y - game.playfield.ibmPos.y;
    const int dx = game.playfield.macPos.x - game.playfield.ibmPos.x;
    // std::round takes halves away from zero.
    return std::round(std::atan(static_cast<double>(dy) / dx) * 180 / std::numbers::pi);
  }
  if (game.skill > 1) {
    PlanComputerShot(game, promptX);
    return game.aimMemory[promptX > game.graph.GetMaxX() / 2 ? 1 : 0].angle;
  }
  return game.console.Random(40) + 40;
}

double ComputerVelocity(Game& game, uint16_t promptX) {
  if (CheatAimApplies(game, promptX)) return 200.0;
  if (game.skill > 1) return game.aimMemory[promptX > game.graph.GetMaxX() / 2 ? 1 : 0].velocity;
  return game.console.Random(55) + 40;
}
