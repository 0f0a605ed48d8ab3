// The page's kept match: what the page offers the player to keep or share, at
// any key wait and after the match. A match played on the page is recorded as
// it goes, each key with its wait on the page's clock (the game's virtual time
// and the time it waited for the player's keys), so that its replay waits as
// the player waited; a replay the page plays is offered as it came. From it:
// the replay file the desktop's --replay plays, the ?replay= link, and the GIF
// that --headless --replay makes of it, made here by the same code.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hosts/web/web_host.h"
#include "machine/machine.h"
#include "machine/run_observer.h"
#include "record/match_recorder.h"
#include "record/replay_file.h"

class PageKeeper {
 public:
  // A match played on the page, from its seed, words and level.
  PageKeeper(WebHost& host, uint32_t seed, const std::vector<std::string>& words, int skill);
  // A replay the page plays.
  PageKeeper(WebHost& host, Replay replay);

  // What watches the run for the recording; nothing for a replay.
  std::vector<RunObserver*> Observers();

  // Answers the page's asks at the game's key waits, from this machine's run.
  void Serve(Machine& machine);

  // The run ended with code: hands the whole match to the page, then answers
  // its asks for as long as the page stays.
  [[noreturn]] void ServeAfterEnd(Machine& machine, int code);

 private:
  // The recorder's clock is the page's: the recorder sees the console's times
  // moved on by the time the game waited for keys.
  class PageClock : public RunObserver {
   public:
    PageClock(WebHost& host, MatchRecorder& recorder) : host_(host), recorder_(recorder) {}
    void Waiting(const Display& display, uint64_t nowMs, WaitKind kind, int delayMs) override {
      recorder_.Waiting(display, nowMs + host_.KeyWaitedMs(), kind, delayMs);
    }
    void KeyRead(const HostKey& key, uint64_t nowMs) override {
      recorder_.KeyRead(key, nowMs + host_.KeyWaitedMs());
    }

   private:
    WebHost& host_;
    MatchRecorder& recorder_;
  };

  void Answer(Machine& machine, int bits, std::optional<int> endCode);

  WebHost& host_;
  std::unique_ptr<MatchRecorder> recorder_;
  std::unique_ptr<PageClock> clock_;
  std::optional<Replay> played_;
};

// A replay file dropped on the page, when the page was reloaded to play one: its text.
std::string DroppedReplayText();
// Shows a dropped replay's link in the page's address.
void ShowReplayAddress(const Replay& replay);

// Plays a kept match on the page, in real time as its player waited (Space
// pauses, Tab skips to the next key wait, Esc ends it), and offers it to keep.
[[noreturn]] void PlayReplayOnPage(Replay replay, bool mute);
