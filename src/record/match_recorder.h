// Keeps a match as it is played: its seed and words from the start, then every
// key the game reads, in order, with the time the game waited for it, so that
// at the end it is a Replay.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "machine/console.h"
#include "machine/run_observer.h"
#include "record/replay_file.h"

class MatchRecorder : public RunObserver {
 public:
  MatchRecorder(std::string game, uint32_t seed, std::vector<std::string> words, int skill = 1);

  // A key's wait runs from the first look for a key after the key before it
  // was read: a KeyPressed loop is one wait, however many times it looks.
  void Waiting(const Display& display, uint64_t nowMs, WaitKind kind, int delayMs) override;
  void KeyRead(const HostKey& key, uint64_t nowMs) override;

  // The keys read so far.
  const Replay& SoFar() const { return replay_; }

  // The whole match once the run has ended at endMs: the keys read, then the
  // one the game saw without reading it (a KeyPressed wait that ends the run
  // leaves its key unread, and a replay needs it there to end the same way).
  // endScreen is the ScreenHash at the end when the run ended in the game
  // itself, where a replay ends too, and nothing when it was cut off from outside.
  Replay Finish(const Console& console, uint64_t endMs, std::optional<uint64_t> endScreen) const;

 private:
  uint32_t WaitedUntil(uint64_t nowMs) const;

  Replay replay_;
  bool looking_ = false;  // a key wait has begun and no key was read since
  uint64_t lookStartMs_ = 0;
};
