// The replay's keys at their pace, and the player's keyboard as a way out.
#include "app/replay_host.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/program_exit.h"

namespace {

constexpr uint8_t kEsc = 27;
constexpr uint8_t kSpace = 32;
constexpr uint8_t kTab = 9;
constexpr uint8_t kRightArrowScan = 77;

}  // namespace

ReplayHost::ReplayHost(std::unique_ptr<Backend> host, const std::vector<HostKey>& keys,
                       const std::vector<uint32_t>& waits, bool realTime, std::ostream& err)
    : host_(std::move(host)),
      keys_(keys),
      timed_(!waits.empty()),
      realTime_(realTime),
      pace_(waits),
      err_(err) {}

bool ReplayHost::EndedFromOutside() { return stoppedByPlayer_ || HostGone(); }

bool ReplayHost::HostGone() { return host_->Interrupted() != HostInterrupt::Nothing; }

void ReplayHost::WatchKeyboard() {
  HostKey key;
  while (host_->PollKey(key)) {
    if (key.kind == HostKey::Kind::Break || key.code == kEsc) {
      stoppedByPlayer_ = true;
      throw ProgramExit{key.kind == HostKey::Kind::Break ? 255 : 1};
    }
    if (key.code == kSpace) {
      const bool pausing = !pace_.Paused();
      pace_.TogglePause(host_->NowMs());
      if (toneHz_ != 0 && pausing) host_->ToneOff();
      if (toneHz_ != 0 && !pausing) host_->ToneOn(toneHz_);
    }
    if (key.code == kTab) pace_.Skip();
    // An extended key is 0 and its scan code: the scan code of Esc is not Esc.
    if (key.code == 0 && host_->PollKey(key) && key.code == kRightArrowScan) pace_.Skip();
  }
}

void ReplayHost::HoldWhilePaused() {
  while (realTime_ && pace_.Paused() && !pace_.Skipping() && !HostGone()) {
    host_->WaitKey(-1);
    WatchKeyboard();
  }
}

bool ReplayHost::PollKey(HostKey& key) {
  WatchKeyboard();
  if (!timed_) {
    // Its keys are all there at once, so a pause holds them here.
    HoldWhilePaused();
    return keys_.Take(key);
  }
  if (HostGone()) pace_.Skip();
  if (pace_.DueIn(host_->NowMs()) != 0 || !keys_.Take(key)) return false;
  pace_.Handed();
  return true;
}

// Without times, the replay's keys are all there at once, so the game never
// really waits; with them, the wait lasts until the next key is due.
bool ReplayHost::WaitKey(int timeoutMs) {
  WatchKeyboard();
  if (keys_.Empty()) {
    err_ << "dskduel: the replay's keys are used up while the game waits for a key\n";
    err_.flush();
    throw ProgramExit{255};
  }
  keys_.Wait();
  if (!timed_) return true;
  std::optional<uint64_t> deadline;
  if (timeoutMs >= 0) deadline = host_->NowMs() + static_cast<uint64_t>(timeoutMs);
  for (;;) {
    if (HostGone()) pace_.Skip();
    const uint64_t now = host_->NowMs();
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
      host_->Sleep(static_cast<int>(std::min<int64_t>(wait, 1 << 30)));
      continue;
    }
    host_->WaitKey(static_cast<int>(std::min<int64_t>(wait, 1 << 30)));
    WatchKeyboard();
  }
}

void ReplayHost::Sleep(int ms) {
  HoldWhilePaused();
  // Skipping to the next key wait cuts the game's pauses on the way.
  if (!pace_.Skipping()) host_->Sleep(ms);
  WatchKeyboard();
}

void ReplayHost::ToneOn(int hz) {
  toneHz_ = hz;
  if (!pace_.Paused()) host_->ToneOn(hz);
}

void ReplayHost::ToneOff() {
  toneHz_ = 0;
  host_->ToneOff();
}
