// The watching page: the room's match begins (or began) with the host's
// greeting, and the game replays what the room has said so far at virtual
// speed, then follows the players as they play. The page's keys are not the
// game's, but for Esc, which leaves, and the match's end screens.
#include "web_watch.h"

#include <string>
#include <string_view>

#include "app/game_watch.h"
#include "game.h"
#include "hosts/web/page_link.h"
#include "hosts/web/page_narration.h"
#include "hosts/web/web_host.h"
#include "machine/concat.h"
#include "machine/program_exit.h"
#include "net/handshake.h"
#include "net/watch_keys.h"
#include "shell/shell.h"
#include "web_room.h"

int WatchOnPage(const AddressOptions& options) {
  WebHost host(WebHostOptions{{}, options.mute});
  PageLink link(RelayOfPage(), options.watch, PageLink::Watching{});
  TextScreen waiting;
  WriteLine(waiting, 2,
            Concat("Watching room ", options.watch, ": waiting for its match to begin ..."));
  WriteLine(waiting, 4, "Esc gives up.");
  const WaitingHook idle = [&] {
    host.Present(Display{nullptr, &waiting});
    HostKey key;
    while (host.PollKey(key)) {
      if (key.kind == HostKey::Kind::Break) throw ProgramExit{255};
      if (key.code == 27) throw ProgramExit{1};
    }
  };
  Hello ours;
  ours.program = DD_VERSION;
  Hello match;
  std::string error;
  try {
    if (!AwaitMatch(link, ours, idle, match, error)) throw ProgramExit{kNetworkFault};
  } catch (const ProgramExit& exit) {
    if (exit.code == kNetworkFault) WebHost::RefuseToStart(error);
    host.Ended(exit.code, Display{nullptr, &waiting});
    return exit.code;
  }
  WebHost::Notice(Concat("watching room ", options.watch, ": Esc leaves"));

  WatchKeysOptions keyOptions;
  keyOptions.liveKeyboard = true;
  keyOptions.typedAhead = options.keys;
  WatchKeys keys(host, link, std::move(keyOptions));
  MachineOptions machineOptions;
  machineOptions.console = ConsoleOptions{match.words, match.seed, nullptr};
  PageNarration words;
  machineOptions.console.observers = {&host.SoundLog(), &words};
  machineOptions.fontDirs = {kPageFontDir};
  keys.WhenCatchingUp([&words](bool on) { words.Hush(on); });
  Machine machine(keys, std::move(machineOptions));
  Game game(machine);
  keys.Watch(WatchGame(game));
  int code = 0;
  try {
    RunProgram(game);
  } catch (const ProgramExit& exit) {
    code = exit.code;
  }
  if (const std::string note = keys.EndNote(); !note.empty()) WebHost::Notice(note);
  host.SoundLog().End(machine.console.NowMs());
  host.Ended(code, machine.console.Shown());
  return code;
}
