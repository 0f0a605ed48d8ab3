// Cost of building one scene: the wind, twelve stamped and flood-filled buildings,
// the two computers and the score box.
#include <benchmark/benchmark.h>

#include "hosts/headless/headless_host.h"
#include "playfield/playfield.h"
#include "shell/shell.h"

namespace {

// A headless machine with its graphics open and the sprite set and tile built,
// as a match has them before its first scene.
struct SceneMachine {
  SceneMachine() : machine(host, Options()), game(machine) {
    StartGraphics(game);
    BuildSpriteSet(game);
    CaptureBuildingTile(game);
  }
  static MachineOptions Options() {
    MachineOptions options;
    options.console.seed = 1;
    return options;
  }
  HeadlessHost host;
  Machine machine;
  Game game;
};

void BM_SetupScene(benchmark::State& state) {
  SceneMachine m;
  for (auto _ : state) {
    SetupScene(m.game);
    benchmark::DoNotOptimize(m.game.graph.Pixels());
  }
}
BENCHMARK(BM_SetupScene)->Unit(benchmark::kMicrosecond);

}  // namespace
