// The keys of a match, as the game read them.
#include "app/match_recorder.h"

#include <utility>

MatchRecorder::MatchRecorder(uint32_t seed, std::vector<std::string> words, int skill) {
  replay_.seed = seed;
  replay_.skill = skill;
  replay_.words = std::move(words);
}

Replay MatchRecorder::Finish(const Console& console) const {
  Replay replay = replay_;
  const std::vector<HostKey> unread = console.Unread();
  replay.keys.insert(replay.keys.end(), unread.begin(), unread.end());
  return replay;
}
