// The keys of a match, as the game read them, and how long it waited for each.
#include "record/match_recorder.h"

#include <algorithm>
#include <limits>
#include <utility>

MatchRecorder::MatchRecorder(std::string game, uint32_t seed, std::vector<std::string> words,
                             int skill) {
  replay_.game = std::move(game);
  replay_.seed = seed;
  replay_.skill = skill;
  replay_.words = std::move(words);
}

void MatchRecorder::Waiting(const Display&, uint64_t nowMs, WaitKind kind, int) {
  if (kind != WaitKind::Key || looking_) return;
  looking_ = true;
  lookStartMs_ = nowMs;
}

uint32_t MatchRecorder::WaitedUntil(uint64_t nowMs) const {
  if (!looking_ || nowMs < lookStartMs_) return 0;
  return static_cast<uint32_t>(
      std::min<uint64_t>(nowMs - lookStartMs_, std::numeric_limits<uint32_t>::max()));
}

// A Ctrl-Break that ends a flight is read with no key wait begun: it waited 0 ms.
void MatchRecorder::KeyRead(const HostKey& key, uint64_t nowMs) {
  replay_.keys.push_back(key);
  replay_.waits.push_back(WaitedUntil(nowMs));
  looking_ = false;
}

Replay MatchRecorder::Finish(const Console& console, uint64_t endMs,
                             std::optional<uint64_t> endScreen) const {
  Replay replay = replay_;
  // A wait that ended the run as it saw its key keeps that key; the keys
  // typed behind it, or after the last key the game read, never mattered.
  const std::vector<HostKey> unread = console.Unread();
  if (looking_ && !unread.empty()) {
    replay.keys.push_back(unread.front());
    replay.waits.push_back(WaitedUntil(endMs));
  }
  replay.screen = endScreen;
  return replay;
}
