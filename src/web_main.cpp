// The web page's program: the options from the page's address, the browser
// host, the machine and the game, the program order, and what the page is told
// when the run ends. The web build's counterpart of app/run.cpp.
#include <string>
#include <utility>
#include <vector>

#include "app/address_options.h"
#include "game.h"
#include "platform/program_exit.h"
#include "platform/web/web_host.h"
#include "shell/shell.h"

namespace {

bool IsKnownWord(const std::string& word) {
  return word == "trace" || word == "TRACE" || word == "maccheat" || word == "MACCHEAT";
}

// The game looks at its first two words only and takes nothing else from them,
// so a misspelt or a third word would silently change nothing: the page says so
// as the command line does, and the game starts all the same.
void NoteIgnoredWords(const std::vector<std::string>& words) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i >= 2) {
      WebHost::Notice("word '" + words[i] + "' ignored: only the first two words count");
    } else if (!IsKnownWord(words[i])) {
      WebHost::Notice("unknown word '" + words[i] + "' ignored");
    }
  }
}

}  // namespace

int main() {
  AddressOptions options;
  std::string error;
  if (!ParseAddressOptions(WebHost::PageQuery(), options, error)) {
    WebHost::RefuseToStart(error);
    return 2;
  }
  NoteIgnoredWords(options.words);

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
