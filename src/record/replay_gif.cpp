// A replay played headless, watched by the GIF recorder only.
#include "record/replay_gif.h"

#include <memory>
#include <utility>

#include "game.h"
#include "hosts/headless/headless_host.h"
#include "machine/machine.h"
#include "machine/program_exit.h"
#include "record/gif_recorder.h"
#include "record/replay_host.h"
#include "shell/shell.h"

std::string MakeReplayGif(const Replay& replay, const std::vector<std::string>& fontDirs) {
  // The replay's note that its keys ran out goes nowhere.
  ReplayHost host(std::make_unique<HeadlessHost>(), replay.keys, replay.waits, false, nullptr);
  GifRecorder gifRecorder;
  MachineOptions machineOptions;
  machineOptions.console = ConsoleOptions{replay.words, replay.seed, nullptr};
  machineOptions.console.observers = {&gifRecorder, host.Pace()};
  machineOptions.fontDirs = fontDirs;
  Machine machine(host, std::move(machineOptions));
  Game game(machine);
  game.skill = replay.skill;
  try {
    RunProgram(game);
  } catch (const ProgramExit&) {
    // However the run ended, the GIF ends on its last picture.
  }
  std::string gif;
  gifRecorder.Finish(machine.console.Shown(), host.NowMs(), gif);
  return gif;
}
