// The web page's program: the options from the page's address, the browser
// host, the machine and the game, the program order, and what the page is told
// when the run ends. The web build's counterpart of app/run.cpp.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <emscripten/emscripten.h>

#include <optional>
#include <random>

#include "app/address_options.h"
#include "game.h"
#include "hosts/web/page_link.h"
#include "hosts/web/page_narration.h"
#include "hosts/web/web_host.h"
#include "machine/concat.h"
#include "machine/program_exit.h"
#include "net/handshake.h"
#include "net/net_keys.h"
#include "shell/shell.h"
#include "web_keep.h"
#include "web_room.h"
#include "web_watch.h"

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
      WebHost::Notice(Concat("word '", words[i], "' ignored: only the first two words count"));
    } else if (!IsKnownWord(words[i])) {
      WebHost::Notice(Concat("unknown word '", words[i], "' ignored"));
    }
  }
}

// clang-format off
EM_JS(int, dd_page_size, (), { return lengthBytesUTF8(location.origin + location.pathname) + 1; });
EM_JS(void, dd_page_copy, (char* out, int size), { stringToUTF8(location.origin + location.pathname, out, size); });
// clang-format on

std::string FromPage(int (*size)(), void (*copy)(char*, int)) {
  std::string text(static_cast<std::size_t>(size()), '\0');
  copy(text.data(), static_cast<int>(text.size()));
  text.resize(text.find('\0'));
  return text;
}

// The seat of the online match under way in this tab, kept by the page across
// a reload: "host CODE TOKEN" or "join CODE TOKEN", or "" when there is none.
// clang-format off
EM_JS(int, dd_seat_size, (), { return lengthBytesUTF8(Module.ddHost.seatKept()) + 1; });
EM_JS(void, dd_seat_copy, (char* out, int size), { stringToUTF8(Module.ddHost.seatKept(), out, size); });
// clang-format on

struct KeptSeat {
  bool host = false;
  std::string code;
  std::string token;
};

// The kept seat, if it is one this address plays.
std::optional<KeptSeat> SeatKept(const AddressOptions& options) {
  const std::string text = FromPage(dd_seat_size, dd_seat_copy);
  const std::size_t first = text.find(' ');
  const std::size_t second = text.find(' ', first == std::string::npos ? first : first + 1);
  if (second == std::string::npos) return std::nullopt;
  KeptSeat seat;
  seat.host = text.substr(0, first) == "host";
  seat.code = text.substr(first + 1, second - first - 1);
  seat.token = text.substr(second + 1);
  if (seat.host != options.hostRoom || (!seat.host && seat.code != options.room))
    return std::nullopt;
  return seat;
}

// A match with a player elsewhere, through the relay the page came from: the
// host's page opens a room and names its code and link; the other page joins
// by the link. Both run the same game from the host's seed and words. A page
// reloaded in the middle takes its seat back and replays the room's log at
// once, silently, to the screen it had, then plays on.
int PlayOnline(AddressOptions options) {
  WebHost host(WebHostOptions{{}, options.mute});
  const std::optional<KeptSeat> kept = SeatKept(options);
  PageLink link(RelayOfPage(), options.hostRoom, kept ? kept->code : options.room, 30000,
                kept ? kept->token : "");
  Hello ours;
  ours.program = DD_VERSION;
  ours.fromHost = options.hostRoom;
  TextScreen waiting;
  std::string announced;
  bool seatKept = false;
  const WaitingHook idle = [&] {
    if (link.Seated() && !seatKept) {
      seatKept = true;
      KeepSeat(options.hostRoom, link);
    }
    if (options.hostRoom && link.Seated() && link.Code() != announced) {
      announced = link.Code();
      const std::string address = Concat(FromPage(dd_page_size, dd_page_copy), "?room=", announced);
      const std::string watch = Concat(FromPage(dd_page_size, dd_page_copy), "?watch=", announced);
      WebHost::Notice(Concat("room ", announced, ": the other player opens ", address));
      WebHost::Notice("anyone may watch at " + watch);
      waiting = TextScreen{};
      WriteLine(waiting, 2, Concat("Waiting for the other player in room ", announced, " ..."));
      WriteLine(waiting, 4, "They open " + address);
      WriteLine(waiting, 5, "Others watch at " + watch);
      WriteLine(waiting, 7, "Esc gives up.");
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
  std::vector<HostKey> resumedKeys;
  try {
    if (kept) {
      // Everything said so far comes first; this side's own part of it decides
      // the match again (the host's greeting, its seed and words) and gives the
      // keys its player typed.
      WriteLine(waiting, 2, Concat("Rejoining room ", kept->code, " ..."));
      while (!link.Live() && link.State() != LinkState::Ended) {
        idle();
        link.WaitChange(50);
      }
      if (link.State() == LinkState::Ended) {
        error = Concat("could not rejoin room ", kept->code, ": ", link.EndReason());
        throw ProgramExit{kNetworkFault};
      }
      for (const Message& message : link.Logged()) {
        if (message.kind == MessageKind::Hello && options.hostRoom) {
          options.seed = message.hello.seed;
          options.words = message.hello.words;
        }
        if (message.kind == MessageKind::Key) resumedKeys.push_back(message.key);
      }
    }
    if (options.hostRoom) {
      if (!options.seed) options.seed = std::random_device{}();
      ours.seed = *options.seed;
      ours.words = options.words;
      if (!kept) WriteLine(waiting, 2, "Opening a room ...");
      AcceptPlayer(link, ours, limits, idle,
                   [](const std::string& note) { WebHost::Notice(note); });
    } else {
      if (!kept) WriteLine(waiting, 2, Concat("Joining room ", options.room, " ..."));
      Hello theirs;
      if (!JoinHost(link, ours, limits, idle, theirs, error)) throw ProgramExit{kNetworkFault};
      options.seed = theirs.seed;
      options.words = theirs.words;
    }
  } catch (const ProgramExit& exit) {
    ForgetSeat();
    if (exit.code == kNetworkFault)
      WebHost::RefuseToStart(error.empty() ? link.EndReason() : error);
    host.Ended(exit.code, Display{nullptr, &waiting});
    return exit.code;
  }
  RoomMatchStart start;
  start.hosting = options.hostRoom;
  start.seed = *options.seed;
  start.words = options.words;
  start.typedAhead = options.keys;
  start.resuming = kept && !link.Logged().empty();
  if (start.resuming) start.resumedKeys = std::move(resumedKeys);
  return PlayRoomMatches(host, link, std::move(start));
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
      WebHost::RefuseToStart("the file dropped on the page is not a replay the game can play: " +
                             error);
      return 2;
    }
    ShowReplayAddress(replay);
    options.replay = std::move(replay);
  }
  if (options.replay) PlayReplayOnPage(std::move(*options.replay), options.mute);
  NoteIgnoredWords(options.words);
  if (!options.watch.empty()) return WatchOnPage(options);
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
