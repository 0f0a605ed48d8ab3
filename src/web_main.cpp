// The web page's program: the options from the page's address, the browser
// host, the machine and the game, the program order, and what the page is told
// when the run ends. The web build's counterpart of app/run.cpp.
#include <string>
#include <utility>
#include <vector>

#include <emscripten/emscripten.h>

#include <random>

#include "app/address_options.h"
#include "app/game_watch.h"
#include "game.h"
#include "net/handshake.h"
#include "net/net_keys.h"
#include "machine/program_exit.h"
#include "hosts/web/page_link.h"
#include "hosts/web/page_narration.h"
#include "hosts/web/web_host.h"
#include "shell/shell.h"
#include "web_keep.h"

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

// The relay is the site the page came from: ws:// beside http://, wss:// beside https://.
EM_JS(int, dd_relay_size, (), {
  return lengthBytesUTF8((location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host) + 1;
});
EM_JS(void, dd_relay_copy, (char* out, int size), {
  stringToUTF8((location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host, out, size);
});
EM_JS(int, dd_page_size, (), { return lengthBytesUTF8(location.origin + location.pathname) + 1; });
EM_JS(void, dd_page_copy, (char* out, int size), { stringToUTF8(location.origin + location.pathname, out, size); });

std::string FromPage(int (*size)(), void (*copy)(char*, int)) {
  std::string text(static_cast<std::size_t>(size()), '\0');
  copy(text.data(), static_cast<int>(text.size()));
  text.resize(text.find('\0'));
  return text;
}

void WriteLine(TextScreen& screen, int row, const std::string& text) {
  for (std::size_t i = 0; i < text.size() && i < static_cast<std::size_t>(kTextCols); ++i) {
    screen.cells[static_cast<std::size_t>((row - 1) * kTextCols) + i].ch = static_cast<uint8_t>(text[i]);
  }
}

// A match with a player elsewhere, through the relay the page came from: the
// host's page opens a room and names its code and link; the other page joins
// by the link. Both run the same game from the host's seed and words.
int PlayOnline(AddressOptions options) {
  constexpr char kVersion[] = "1.0";
  WebHost host(WebHostOptions{{}, options.mute});
  PageLink link(FromPage(dd_relay_size, dd_relay_copy), options.hostRoom, options.room);
  Hello ours;
  ours.program = kVersion;
  ours.fromHost = options.hostRoom;
  if (options.hostRoom) {
    if (!options.seed) options.seed = std::random_device{}();
    ours.seed = *options.seed;
    ours.words = options.words;
  }
  TextScreen waiting;
  std::string announced;
  const WaitingHook idle = [&] {
    if (options.hostRoom && link.Seated() && link.Code() != announced) {
      announced = link.Code();
      const std::string address = FromPage(dd_page_size, dd_page_copy) + "?room=" + announced;
      WebHost::Notice("room " + announced + ": the other player opens " + address);
      waiting = TextScreen{};
      WriteLine(waiting, 2, "Waiting for the other player in room " + announced + " ...");
      WriteLine(waiting, 4, "They open " + address);
      WriteLine(waiting, 6, "Esc gives up.");
    }
    host.Present(Display{nullptr, &waiting});
    HostKey key;
    while (host.PollKey(key)) {
      if (key.kind == HostKey::Kind::Break) throw ProgramExit{255};
      if (key.code == 27) throw ProgramExit{1};
    }
  };
  HandshakeLimits limits;
  std::string error;
  try {
    if (options.hostRoom) {
      WriteLine(waiting, 2, "Opening a room ...");
      AcceptPlayer(link, ours, limits, idle, [](const std::string& note) { WebHost::Notice(note); });
    } else {
      WriteLine(waiting, 2, "Joining room " + options.room + " ...");
      Hello theirs;
      if (!JoinHost(link, ours, limits, idle, theirs, error)) throw ProgramExit{kNetworkFault};
      options.seed = theirs.seed;
      options.words = theirs.words;
    }
  } catch (const ProgramExit& exit) {
    if (exit.code == kNetworkFault) WebHost::RefuseToStart(error.empty() ? link.EndReason() : error);
    host.Ended(exit.code, Display{nullptr, &waiting});
    return exit.code;
  }

  NetKeysOptions keyOptions;
  keyOptions.side = options.hostRoom ? Side::Host : Side::Joiner;
  keyOptions.liveKeyboard = true;
  keyOptions.typedAhead = options.keys;
  NetKeys keys(host, link, std::move(keyOptions));
  MachineOptions machineOptions;
  machineOptions.console = ConsoleOptions{options.words, options.seed, nullptr};
  PageNarration words;
  machineOptions.console.observers = {&host.SoundLog(), &words};
  machineOptions.fontDirs = {kPageFontDir};
  Machine machine(keys, std::move(machineOptions));
  Game game(machine);
  keys.Watch(WatchGame(game));
  int code = 0;
  try {
    RunProgram(game);
  } catch (const ProgramExit& exit) {
    code = exit.code;
  }
  if (!keys.EndNote().empty()) WebHost::Notice(keys.EndNote());
  host.SoundLog().End(machine.console.NowMs());
  host.Ended(code, machine.console.Shown());
  return code;
}

}  // namespace

int main() {
  AddressOptions options;
  std::string error;
  if (!ParseAddressOptions(WebHost::PageQuery(), options, error)) {
    WebHost::RefuseToStart(error);
    return 2;
  }
  // A replay file dropped on the page reloaded it to play the file.
  if (const std::string dropped = DroppedReplayText(); !dropped.empty()) {
    Replay replay;
    if (!ParseReplay(dropped, replay, error)) {
      WebHost::RefuseToStart("the file dropped on the page is not a replay the game can play: " + error);
      return 2;
    }
    ShowReplayAddress(replay);
    options.replay = std::move(replay);
  }
  if (options.replay) PlayReplayOnPage(std::move(*options.replay), options.mute);
  NoteIgnoredWords(options.words);
  if (options.hostRoom || !options.room.empty()) return PlayOnline(std::move(options));

  WebHost host(WebHostOptions{options.keys, options.mute});
  // The seed is chosen here, not by the game, so that the page can show it
  // and keep it with the match.
  if (!options.seed) options.seed = std::random_device{}();
  PageKeeper keeper(host, *options.seed, options.words, options.skill);
  int code = 0;
  MachineOptions machineOptions;
  machineOptions.console = ConsoleOptions{options.words, options.seed, nullptr};
  PageNarration words;
  machineOptions.console.observers = keeper.Observers();
  machineOptions.console.observers.push_back(&host.SoundLog());
  machineOptions.console.observers.push_back(&words);
  machineOptions.fontDirs = {kPageFontDir};
  Machine machine(host, std::move(machineOptions));
  Game game(machine);
  game.skill = options.skill;
  keeper.Serve(machine);
  try {
    RunProgram(game);
  } catch (const ProgramExit& exit) {
    code = exit.code;
  }
  host.SoundLog().End(machine.console.NowMs());
  host.Ended(code, machine.console.Shown());
  keeper.ServeAfterEnd(machine, code);
}
