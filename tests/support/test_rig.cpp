// A whole machine on the headless host for tests.
#include "support/test_rig.h"

#include <stdexcept>
#include <utility>

#include "machine/program_exit.h"

namespace {

// Joins the game to a machine with scripted keys, a chosen seed and a sound log in memory. A key
// script that does not parse throws before the host is built, so no half-made rig exists.
// OpenGraphics prepares the screen for tests that call drawing code directly, and ExitCodeOf turns
// the ProgramExit exception into a number.
std::vector<HostKey> ParseOrThrow(const std::string& keyScript) {
  std::vector<HostKey> keys;
  std::string error;
  if (!ParseKeyScript(keyScript, keys, error)) throw std::invalid_argument(error);
  return keys;
}

MachineOptions RigOptions(std::vector<std::string> words, uint32_t seed, std::ostream& soundLog,
                          std::vector<std::string> fontDirs) {
  MachineOptions options;
  options.console.words = std::move(words);
  options.console.seed = seed;
  options.console.soundLog = &soundLog;
  // The build copies the stroked fonts next to the executables.
  options.fontDirs =
      fontDirs.empty()
          ? std::vector<std::string>{DD_BINARY_DIR, std::string(DD_SOURCE_DIR) + "/data/fonts"}
          : std::move(fontDirs);
  return options;
}

}  // namespace

// Members are built in the order the struct declares them: soundLog and host must come before
// machine, which is given both, and game comes last.
TestRig::TestRig(const std::string& keyScript, std::vector<std::string> words, uint32_t seed,
                 bool hasDisplay, std::vector<std::string> fontDirs)
    : host(ParseOrThrow(keyScript), hasDisplay),
      machine(host, RigOptions(std::move(words), seed, soundLog, std::move(fontDirs))),
      game(machine) {}

void TestRig::OpenGraphics() {
  int16_t driver = Detect;
  int16_t mode = 0;
  machine.graph.InitGraph(driver, mode, "");
  machine.graph.SetGraphMode(mode);
  game.maxColor = static_cast<int16_t>(machine.graph.GetMaxColor());
  // On a screen 640 wide GetMaxX is 639, which gives about 1.115 pixels per metre.
  game.pixelsPerMetre = machine.graph.GetMaxX() / 573.2;
}

// Exceptions other than ProgramExit pass through to the caller.
int TestRig::ExitCodeOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const ProgramExit& exit) {
    return exit.code;
  }
  return -1;
}
