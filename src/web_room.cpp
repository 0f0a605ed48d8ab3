#include "web_room.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <memory>
#include <random>
#include <utility>

#include "app/game_watch.h"
#include "game.h"
#include "hosts/web/page_narration.h"
#include "machine/program_exit.h"
#include "net/another_match.h"
#include "net/net_keys.h"
#include "shell/shell.h"

namespace {

// clang-format off
EM_JS(void, dd_keep_seat, (int host, const char* code, const char* token), {
  Module.ddHost.keepSeat(host ? 'host' : 'join', UTF8ToString(code), UTF8ToString(token));
});
EM_JS(void, dd_forget_seat, (), { Module.ddHost.forgetSeat(); });
EM_JS(void, dd_match_seed, (double seed), { Module.ddHost.matchSeed(seed); });
EM_JS(void, dd_offering, (int on), { Module.ddHost.offering(!!on); });
EM_JS(void, dd_new_match, (), { Module.ddHost.newMatch(); });
EM_JS(int, dd_relay_size, (), {
  return lengthBytesUTF8((location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host) + 1;
});
EM_JS(void, dd_relay_copy, (char* out, int size), {
  stringToUTF8((location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host, out, size);
});
// clang-format on

// One match of the room: its key source, the machine on it and the game.
struct RoomMatch {
  RoomMatch(Backend& local, MessageLink& link, NetKeysOptions keyOptions,
            MachineOptions machineOptions)
      : keys(local, link, std::move(keyOptions)),
        machine(keys, std::move(machineOptions)),
        game(machine) {}
  NetKeys keys;
  Machine machine;
  Game game;
};

std::unique_ptr<RoomMatch> MakeMatch(WebHost& host, PageLink& link, PageNarration& words,
                                     RoomMatchStart& start) {
  const auto caughtUp = [&host, &words] {
    host.CatchUp(false);
    words.Hush(false);
  };
  NetKeysOptions keyOptions;
  keyOptions.side = start.hosting ? Side::Host : Side::Joiner;
  keyOptions.liveKeyboard = true;
  keyOptions.typedAhead = std::exchange(start.typedAhead, {});
  // The room stays open after the match: for another, or to say this side
  // plays no other.
  keyOptions.keepLink = true;
  // Each match's clock starts at 0, so that its sound log is one keyboard's.
  keyOptions.clockStartMs = host.NowMs();
  if (std::exchange(start.resuming, false)) {
    // A reloaded page replays the match so far at once, silently.
    host.CatchUp(true);
    words.Hush(true);
    keyOptions.resumedKeys = std::exchange(start.resumedKeys, {});
    keyOptions.caughtUp = caughtUp;
    link.WhenPastLog(caughtUp);
  }
  MachineOptions machineOptions;
  machineOptions.console = ConsoleOptions{start.words, start.seed, nullptr};
  machineOptions.console.observers = {&host.SoundLog(), &words};
  machineOptions.fontDirs = {kPageFontDir};
  auto match =
      std::make_unique<RoomMatch>(host, link, std::move(keyOptions), std::move(machineOptions));
  match->keys.Watch(WatchGame(match->game));
  return match;
}

// Asks both players for another match; true once both want it, with its seed
// and words in start.
bool AgreeOnAnother(WebHost& host, PageLink& link, RoomMatch& match, RoomMatchStart& start) {
  AnotherMatchOffer offer;
  offer.liveKeyboard = true;
  offer.unread = match.machine.console.Unread();
  offer.early = match.keys.TakeAfterMatch();
  offer.screen = match.machine.console.Screen();
  // The other side is given as long as the link gives a silent side.
  offer.greetingMs = std::max(HandshakeLimits{}.greetingMs, link.SilenceMs());
  offer.say = [](const std::string& line) { WebHost::Notice(line); };
  Hello ours;
  ours.program = DD_VERSION;
  ours.fromHost = start.hosting;
  if (start.hosting) {
    ours.seed = std::random_device{}();
    ours.words = start.words;
  }
  dd_offering(1);
  AnotherMatchOutcome outcome = OfferAnotherMatch(host, link, std::move(offer), ours);
  dd_offering(0);
  if (outcome.kind != AnotherMatchOutcome::Kind::Begins) return false;
  start.seed = outcome.match.seed;
  start.words = outcome.match.words;
  start.typedAhead = std::move(outcome.typedAhead);
  return true;
}

}  // namespace

std::string RelayOfPage() {
  std::string text(static_cast<std::size_t>(dd_relay_size()), '\0');
  dd_relay_copy(text.data(), static_cast<int>(text.size()));
  text.resize(text.find('\0'));
  return text;
}

void WriteLine(TextScreen& screen, int row, std::string_view text) {
  for (std::size_t i = 0; i < text.size() && i < static_cast<std::size_t>(kTextCols); ++i) {
    screen.cells[static_cast<std::size_t>((row - 1) * kTextCols) + i].ch =
        static_cast<uint8_t>(text[i]);
  }
}

void KeepSeat(bool hosting, const PageLink& link) {
  dd_keep_seat(hosting ? 1 : 0, link.Code().c_str(), link.Token().c_str());
}

void ForgetSeat() { dd_forget_seat(); }

int PlayRoomMatches(WebHost& host, PageLink& link, RoomMatchStart start) {
  PageNarration words;
  std::unique_ptr<RoomMatch> match;
  int code = 0;
  for (;;) {
    KeepSeat(start.hosting, link);
    dd_match_seed(static_cast<double>(start.seed));
    // The match before lets go of the link first: it stops the link's wake-ups as it goes.
    match.reset();
    match = MakeMatch(host, link, words, start);
    code = 0;
    try {
      RunProgram(match->game);
    } catch (const ProgramExit& exit) {
      code = exit.code;
    }
    host.CatchUp(false);
    words.Hush(false);
    // Played to its end, or ended: a reload now starts afresh.
    ForgetSeat();
    if (code != 0 || !match->keys.MatchOver()) break;
    host.SoundLog().End(match->machine.console.NowMs());
    if (!AgreeOnAnother(host, link, *match, start)) {
      host.Ended(code, match->machine.console.Shown());
      return code;
    }
    dd_new_match();
  }
  if (match->keys.MatchOver()) link.Send(MessageOf(MessageKind::Quit));
  link.Drop();
  if (!match->keys.EndNote().empty()) WebHost::Notice(match->keys.EndNote());
  host.SoundLog().End(match->machine.console.NowMs());
  host.Ended(code, match->machine.console.Shown());
  return code;
}
