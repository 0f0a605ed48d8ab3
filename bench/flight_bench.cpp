// Cost of one flight step without its Delay: a long flight over an empty sky on
// a headless machine, whose Delay costs nothing, reported per step.
#include <benchmark/benchmark.h>

#include <numbers>

#include "flight/flight.h"
#include "hosts/headless/headless_host.h"
#include "playfield/playfield.h"
#include "shell/shell.h"

namespace {

constexpr double kGravity = 9.81;

struct FlightMachine {
  FlightMachine() : machine(host, Options()), game(machine) {
    StartGraphics(game);
    BuildSpriteSet(game);
    CaptureBuildingTile(game);
    SetupScene(game);
    // An empty sky, so that the flight meets nothing and every step is a full one:
    // draw, hit test, erase, move on.
    game.graph.ClearDevice();
    game.playfield.wind = 0.0;
  }
  static MachineOptions Options() {
    MachineOptions options;
    options.console.seed = 1;
    options.console.words = {"trace"};
    return options;
  }
  HeadlessHost host;
  Machine machine;
  Game game;
};

// A steep shot from the IBM that comes down at the bottom of the screen.
constexpr double kVelocity = 90.0;
constexpr double kAngle = 80.0 * std::numbers::pi / 180.0;

// The steps FlyDisk makes for the shot: each costs 5 virtual ms, the end 500.
int64_t StepsOfOneFlight(FlightMachine& m) {
  const uint64_t start = m.host.NowMs();
  FlyDisk(m.game, kVelocity, kAngle, kGravity, m.game.playfield.ibmPos.x, m.game.playfield.ibmPos.y,
          1);
  return static_cast<int64_t>((m.host.NowMs() - start - 500) / 5);
}

void BM_FlightStep(benchmark::State& state) {
  FlightMachine m;
  const int64_t steps = StepsOfOneFlight(m);
  for (auto _ : state) {
    // Trace dots build up from flight to flight; clearing keeps every run alike
    // and is not counted.
    state.PauseTiming();
    m.game.graph.ClearDevice();
    state.ResumeTiming();
    benchmark::DoNotOptimize(FlyDisk(m.game, kVelocity, kAngle, kGravity, m.game.playfield.ibmPos.x,
                                     m.game.playfield.ibmPos.y, 1));
  }
  state.counters["steps"] = static_cast<double>(steps);
  state.counters["per_step"] =
      benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}
BENCHMARK(BM_FlightStep)->Unit(benchmark::kMicrosecond);

}  // namespace
