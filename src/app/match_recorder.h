// Keeps a match as it is played: its seed and words from the start, then every
// key the game reads, in order, so that at the end it is a Replay.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/replay_file.h"
#include "platform/console.h"
#include "platform/run_observer.h"

class MatchRecorder : public RunObserver {
 public:
  MatchRecorder(uint32_t seed, std::vector<std::string> words, int skill = 1);

  void KeyRead(const HostKey& key) override { replay_.keys.push_back(key); }

  // The keys read so far.
  const Replay& SoFar() const { return replay_; }

  // The whole match once the run has ended: the keys read, then those the game
  // saw without reading them (a KeyPressed wait that ends the run leaves its key
  // unread, and a replay needs it there to end the same way).
  Replay Finish(const Console& console) const;

 private:
  Replay replay_;
};
