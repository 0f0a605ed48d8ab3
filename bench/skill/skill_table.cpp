// How many shots each of the computer's levels needs to hit: for every level it
// plays the same seeded scenes, the Mac throwing alone until it hits the IBM,
// and prints one row of the table per level.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "flight/flight.h"
#include "hosts/headless/headless_host.h"
#include "playfield/playfield.h"
#include "shell/shell.h"
#include "shot/shot.h"

namespace {

constexpr int kMaxShots = 20;  // a scene not won by then counts as this many shots

// Shots the Mac at this level needs in the scene of this seed, kMaxShots when
// it never hits the IBM (hitting itself ends the scene as a loss).
int ShotsToHit(int skill, uint32_t seed) {
  HeadlessHost host;
  host.SetQuiet(true);
  MachineOptions options;
  options.console.seed = seed;
  Machine machine(host, std::move(options));
  Game game(machine);
  game.skill = skill;
  StartGraphics(game);
  BuildSpriteSet(game);
  CaptureBuildingTile(game);
  SetupScene(game);
  const auto macPromptX = static_cast<uint16_t>(game.graph.GetMaxY() - 150);
  for (int shot = 1; shot <= kMaxShots; ++shot) {
    EnterShot(game, macPromptX, game.shot.velocity, game.shot.angle);
    const bool hit = FlyDisk(game, game.shot.velocity, game.shot.angle, 9.81,
                             game.playfield.macPos.x, game.playfield.macPos.y, -1);
    if (hit) return game.match.macScore > 0 ? shot : kMaxShots;
  }
  return kMaxShots;
}

}  // namespace

int main(int argc, char** argv) {
  const int scenes = argc > 1 ? std::atoi(argv[1]) : 1000;
  std::printf("| level | mean shots | median | hit in 1 | hit within 3 | not in %d |\n", kMaxShots);
  std::printf("|---|---|---|---|---|---|\n");
  for (int skill = 1; skill <= 5; ++skill) {
    std::vector<int> shots;
    for (int seed = 1; seed <= scenes; ++seed)
      shots.push_back(ShotsToHit(skill, static_cast<uint32_t>(seed)));
    std::sort(shots.begin(), shots.end());
    double sum = 0;
    int first = 0, three = 0, never = 0;
    for (const int n : shots) {
      sum += n;
      first += n == 1;
      three += n <= 3;
      never += n >= kMaxShots;
    }
    const double count = static_cast<double>(shots.size());
    std::printf("| %d | %.2f | %d | %.1f%% | %.1f%% | %.1f%% |\n", skill, sum / count,
                shots[shots.size() / 2], 100.0 * first / count, 100.0 * three / count,
                100.0 * never / count);
  }
  return 0;
}
