// The page's kept match, answered to the page's asks.
#include "web_keep.h"

#include <emscripten/emscripten.h>

#include <utility>

#include "game.h"
#include "machine/concat.h"
#include "machine/program_exit.h"
#include "record/replay_gif.h"
#include "record/replay_host.h"
#include "record/replay_link.h"
#include "shell/shell.h"

namespace {

constexpr int kAskReplay = 1;
constexpr int kAskGif = 2;
// A match kept before its end ends, played again, where its keys run out at a
// key wait: as a --keys script used up there ends the run.
constexpr int kKeysUsedUp = 255;

// clang-format off
EM_JS(void, dd_kept, (const char* replay, const char* link, int final), {
  Module.ddHost.kept(UTF8ToString(replay), UTF8ToString(link), !!final);
});
EM_JS(void, dd_kept_gif, (const char* bytes, int size), { Module.ddHost.keptGif(bytes, size); });
EM_JS(void, dd_seed_shown, (double seed), { Module.ddHost.seedShown(seed); });
EM_JS(int, dd_dropped_size, (), {
  Module.ddDropped = Module.ddHost.dropped();
  return lengthBytesUTF8(Module.ddDropped) + 1;
});
EM_JS(void, dd_dropped_copy, (char* out, int size), { stringToUTF8(Module.ddDropped, out, size); });
EM_JS(void, dd_replay_address, (const char* link), { Module.ddHost.replayAddress(UTF8ToString(link)); });
// clang-format on

// The page's fonts, which its GIF's run uses too.
const std::vector<std::string> kFontDirs = {kPageFontDir};

}  // namespace

PageKeeper::PageKeeper(WebHost& host, uint32_t seed, const std::vector<std::string>& words,
                       int skill)
    : host_(host),
      recorder_(std::make_unique<MatchRecorder>(DD_VERSION, seed, words, skill)),
      clock_(std::make_unique<PageClock>(host, *recorder_)) {
  dd_seed_shown(seed);
}

PageKeeper::PageKeeper(WebHost& host, Replay replay) : host_(host), played_(std::move(replay)) {
  dd_seed_shown(played_->seed);
}

std::vector<RunObserver*> PageKeeper::Observers() {
  if (!clock_) return {};
  return {clock_.get()};
}

void PageKeeper::Serve(Machine& machine) {
  host_.WhenPageAsks([this, &machine](int bits) { Answer(machine, bits, std::nullopt); });
}

void PageKeeper::ServeAfterEnd(Machine& machine, int code) {
  host_.WhenPageAsks(nullptr);
  Answer(machine, kAskReplay, code);
  for (;;) Answer(machine, WebHost::WaitForPageAsk(), code);
}

void PageKeeper::Answer(Machine& machine, int bits, std::optional<int> endCode) {
  if ((bits & (kAskReplay | kAskGif)) == 0) return;
  Replay replay;
  std::string text;
  if (played_) {
    replay = *played_;
    text = FormatReplay(replay);
  } else {
    const uint64_t nowMs = host_.NowMs() + host_.KeyWaitedMs();
    // The page's host never cuts a run off from outside: a run that ended, ended
    // in the game, and its replay ends on the same screen. One kept at a key
    // wait ends where the game still looked for a key, so no screen is claimed.
    std::optional<uint64_t> screen;
    if (endCode) screen = ScreenHash(machine.graph.Pixels(), machine.console.Screen());
    replay = recorder_->Finish(machine.console, nowMs, screen);
    text = FormatReplay(replay, {RecordedComment(endCode.value_or(kKeysUsedUp), nowMs)});
  }
  dd_kept(text.c_str(), ReplayLinkValue(replay).c_str(), endCode ? 1 : 0);
  if ((bits & kAskGif) != 0) {
    const std::string gif = MakeReplayGif(replay, kFontDirs);
    dd_kept_gif(gif.data(), static_cast<int>(gif.size()));
  }
}

std::string DroppedReplayText() {
  std::string text(static_cast<std::size_t>(dd_dropped_size()), '\0');
  dd_dropped_copy(text.data(), static_cast<int>(text.size()));
  text.resize(text.find('\0'));
  return text;
}

void ShowReplayAddress(const Replay& replay) { dd_replay_address(ReplayLinkValue(replay).c_str()); }

void PlayReplayOnPage(Replay replay, bool mute) {
  auto web = std::make_unique<WebHost>(WebHostOptions{{}, mute, true});
  WebHost& page = *web;
  // The replay's note (its keys used up) is the page's.
  ReplayHost host(std::move(web), replay.keys, replay.waits, true, WebHost::Notice);
  PageKeeper keeper(page, replay);
  MachineOptions machineOptions;
  machineOptions.console = ConsoleOptions{replay.words, replay.seed, nullptr};
  machineOptions.console.observers = {host.Pace(), &page.SoundLog()};
  machineOptions.fontDirs = kFontDirs;
  Machine machine(host, std::move(machineOptions));
  Game game(machine);
  game.skill = replay.skill;
  keeper.Serve(machine);
  int code = 0;
  try {
    RunProgram(game);
  } catch (const ProgramExit& exit) {
    code = exit.code;
  }
  if (!host.EndedFromOutside() && replay.screen &&
      ScreenHash(machine.graph.Pixels(), machine.console.Screen()) != *replay.screen) {
    WebHost::Notice(Concat("this replay ends on another screen than the one recorded",
                           replay.game != DD_VERSION
                               ? Concat(" (recorded by dskduel ",
                                        replay.game.empty() ? "of an unknown version" : replay.game,
                                        ", played by ", DD_VERSION, ")")
                               : std::string(),
                           ": it was not the recorded match"));
  }
  page.SoundLog().End(machine.console.NowMs());
  page.Ended(code, machine.console.Shown());
  keeper.ServeAfterEnd(machine, code);
}
