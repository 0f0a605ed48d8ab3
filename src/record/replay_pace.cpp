// The replay's clock: which key is due when, paused and skipped.
#include "record/replay_pace.h"

#include <algorithm>

void ReplayPace::Waiting(const Display&, uint64_t nowMs, WaitKind kind, int) {
  if (kind != WaitKind::Key || looking_) return;
  looking_ = true;
  handedInLook_ = false;
  lookStartMs_ = nowMs;
  skipping_ = false;
}

void ReplayPace::KeyRead(const HostKey&, uint64_t) { looking_ = false; }

int64_t ReplayPace::DueIn(uint64_t nowMs) const {
  if (!looking_ || handedInLook_) return -1;
  if (skipping_) return 0;
  if (paused_) return -1;
  const uint64_t wait = next_ < waits_.size() ? waits_[next_] : 0;
  const uint64_t waited = nowMs > lookStartMs_ ? nowMs - lookStartMs_ : 0;
  return waited >= wait ? 0 : static_cast<int64_t>(wait - waited);
}

void ReplayPace::Handed() {
  handedInLook_ = true;
  ++next_;
}

void ReplayPace::TogglePause(uint64_t nowMs) {
  if (!paused_) {
    paused_ = true;
    pausedAtMs_ = nowMs;
    return;
  }
  paused_ = false;
  // The wait goes on from where it stood; a wait that began during the pause
  // (the player stepped to it) begins now.
  const uint64_t waitedBefore = pausedAtMs_ > lookStartMs_ ? pausedAtMs_ - lookStartMs_ : 0;
  lookStartMs_ = nowMs - std::min(nowMs, waitedBefore);
}
