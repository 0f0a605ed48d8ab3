// The web page's program: the options from the page's address, the browser
// host, the machine and the game, the program order, and what the page is told
// when the run ends. The web build's counterpart of app/run.cpp.
#include <string>
#include <utility>

#include "app/address_options.h"
#include "game.h"
#include "platform/program_exit.h"
#include "platform/web/web_host.h"
#include "shell/shell.h"

int main() {
  AddressOptions options;
  std::string error;
  if (!ParseAddressOptions(WebHost::PageQuery(), options, error)) {
    WebHost::RefuseToStart(error);
    return 2;
  }

  WebHost host(WebHostOptions{options.keys, options.mute});
  int code = 0;
  MachineOptions machineOptions;
  machineOptions.console = ConsoleOptions{options.words, options.seed, &host.SoundLog()};
  // The page fetches the stroked fonts into this folder before the game starts.
  machineOptions.fontDirs = {"/fonts"};
  Machine machine(host, std::move(machineOptions));
  Game game(machine);
  try {
    RunProgram(game);
  } catch (const ProgramExit& exit) {
    code = exit.code;
  }
  machine.console.EndSoundLog();
  host.Ended(code, machine.console.Shown());
  return code;
}
