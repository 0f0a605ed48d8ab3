// When a replay's next key is due, so that a replay waits as its player
// waited. It watches the console: a key wait begins at the first look for a
// key after the key before it was read, and the replay hands the game one key
// per wait, once the key's recorded wait has passed since that beginning. The
// player may pause the replay and skip to the next key wait. All calls come
// from the game's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "machine/run_observer.h"

class ReplayPace : public RunObserver {
 public:
  // waits holds each key's wait in ms; a key beyond it waits 0 ms.
  explicit ReplayPace(std::vector<uint32_t> waits) : waits_(std::move(waits)) {}

  void Waiting(const Display& display, uint64_t nowMs, WaitKind kind, int delayMs) override;
  void KeyRead(const HostKey& key, uint64_t nowMs) override;

  // Milliseconds from nowMs until the next key is due: 0 when it may be handed
  // now, -1 when it may not be handed whatever the time (the game is not
  // waiting for a key, its key was handed already, or the replay is paused).
  int64_t DueIn(uint64_t nowMs) const;
  // The next key was handed to the game.
  void Handed();

  // Space: the replay stands still until it is resumed; the time paused does
  // not count toward a key's wait.
  void TogglePause(uint64_t nowMs);
  bool Paused() const { return paused_; }

  // The game goes straight on to its next key wait: the key it waits for now
  // is due at once, and its pauses are cut until it waits for another key,
  // where pacing (and a pause) takes over again.
  void Skip() { skipping_ = true; }
  bool Skipping() const { return skipping_; }

 private:
  std::vector<uint32_t> waits_;
  std::size_t next_ = 0;       // the index of the next key to hand
  bool looking_ = false;       // a key wait has begun and no key was read since
  bool handedInLook_ = false;  // this wait's key is with the game already
  uint64_t lookStartMs_ = 0;
  bool paused_ = false;
  uint64_t pausedAtMs_ = 0;
  bool skipping_ = false;
};
