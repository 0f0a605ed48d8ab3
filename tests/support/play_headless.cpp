// Whole headless runs of the program for tests. Kept apart from the rig so that
// tests of single parts link without the game shell.
#include <utility>

#include "shell/shell.h"
#include "support/test_rig.h"

int TestRig::Play() {
  // Most runs end on purpose where the script runs out; that is no news.
  host.SetQuiet(true);
  return ExitCodeOf([this] { RunProgram(game); });
}

RunResult PlayHeadless(const std::string& keyScript, std::vector<std::string> words,
                       uint32_t seed) {
  TestRig rig(keyScript, std::move(words), seed);
  RunResult result;
  result.exitCode = rig.Play();
  rig.machine.console.EndSoundLog();
  const uint8_t* pixels = rig.machine.graph.Pixels();
  result.pixels.assign(pixels, pixels + kScreenWidth * kScreenHeight);
  result.graphicsOpen = rig.machine.graph.IsOpen();
  result.text = rig.machine.console.Screen();
  result.soundLog = rig.soundLog.str();
  result.match = rig.game.match;
  result.playfield = rig.game.playfield;
  result.virtualMs = rig.host.NowMs();
  return result;
}
