// The replay's keys at their pace, and the player's keyboard as a way out.
#include "record/replay_host.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "machine/key_codes.h"
#include "machine/program_exit.h"

namespace {

constexpr uint8_t kSpace = 32;
constexpr uint8_t kTab = 9;
constexpr uint8_t kRightArrowScan = 77;

}  // namespace

ReplayHost::ReplayHost(std::unique_ptr<Backend> host, const std::vector<HostKey>& keys,
                       const std::vector<uint32_t>& waits, bool realTime,
                       std::function<void(const std::string&)> note)
    : ForwardingHost(std::move(host)),
      keys_(keys),
      timed_(!waits.empty()),
      realTime_(realTime),
      pace_(waits),
      note_(std::move(note)) {}

bool ReplayHost::EndedFromOutside() { return Interrupted() != HostInterrupt::Nothing; }

// The host behind goes first: a closed window or a signal ends the run even
// when the player has pressed Esc too.
HostInterrupt ReplayHost::Interrupted() {
  const HostInterrupt host = Inner().Interrupted();
  return host != HostInterrupt::Nothing ? host : ending_;
}

void ReplayHost::WatchKeyboard() {
  HostKey key;
  while (ending_ == HostInterrupt::Nothing && Inner().PollKey(key)) {
    if (key.kind == HostKey::Kind::Break) {
      ending_ = HostInterrupt::Break;
    } else if (key.code == kEsc) {
      ending_ = HostInterrupt::Esc;
    } else if (key.code == kSpace) {
      const bool pausing = !pace_.Paused();
      pace_.TogglePause(Inner().NowMs());
      if (toneHz_ != 0 && pausing) Inner().ToneOff();
      if (toneHz_ != 0 && !pausing) Inner().ToneOn(toneHz_);
    } else if (key.code == kTab ||
               (key.code == 0 && Inner().PollKey(key) && key.code == kRightArrowScan)) {
      // Tab or the right arrow. An extended key is 0 and its scan code: the
      // scan code of Esc is not Esc.
      pace_.Skip();
    }
  }
}

void ReplayHost::HoldWhilePaused() {
  while (realTime_ && pace_.Paused() && !pace_.Skipping() &&
         Interrupted() == HostInterrupt::Nothing) {
    Inner().WaitKey(-1);
    WatchKeyboard();
  }
}

bool ReplayHost::PollKey(HostKey& key) {
  WatchKeyboard();
  if (Interrupted() != HostInterrupt::Nothing) return false;
  if (!timed_) {
    // Its keys are all there at once, so a pause holds them here.
    HoldWhilePaused();
    return Interrupted() == HostInterrupt::Nothing && keys_.Take(key);
  }
  if (pace_.DueIn(Inner().NowMs()) != 0 || !keys_.Take(key)) return false;
  pace_.Handed();
  return true;
}

// Without times, the replay's keys are all there at once, so the game never
// really waits; with them, the wait lasts until the next key is due.
bool ReplayHost::WaitKey(int timeoutMs) {
  WatchKeyboard();
  if (Interrupted() != HostInterrupt::Nothing) return false;
  if (keys_.Empty()) {
    if (note_) note_("the replay's keys are used up while the game waits for a key");
    throw ProgramExit{255};
  }
  keys_.Wait();
  if (!timed_) return true;
  std::optional<uint64_t> deadline;
  if (timeoutMs >= 0) deadline = Inner().NowMs() + static_cast<uint64_t>(timeoutMs);
  for (;;) {
    if (Interrupted() != HostInterrupt::Nothing) return false;
    const uint64_t now = Inner().NowMs();
    int64_t wait = pace_.DueIn(now);
    if (wait == 0) return true;
    if (deadline) {
      if (now >= *deadline) return false;
      const int64_t left = static_cast<int64_t>(*deadline - now);
      wait = wait < 0 ? left : std::min(wait, left);
    }
    if (!realTime_) {
      // Only a pause holds a key back for ever, and nothing pauses the
      // virtual clock.
      if (wait < 0) return true;
      Inner().Sleep(static_cast<int>(std::min<int64_t>(wait, 1 << 30)));
      continue;
    }
    Inner().WaitKey(static_cast<int>(std::min<int64_t>(wait, 1 << 30)));
    WatchKeyboard();
  }
}

void ReplayHost::Sleep(int ms) {
  HoldWhilePaused();
  // Skipping to the next key wait cuts the game's pauses on the way.
  if (!pace_.Skipping()) Inner().Sleep(ms);
  WatchKeyboard();
}

void ReplayHost::ToneOn(int hz) {
  toneHz_ = hz;
  if (!pace_.Paused()) Inner().ToneOn(hz);
}

void ReplayHost::ToneOff() {
  toneHz_ = 0;
  Inner().ToneOff();
}
