// What a run looks like from the console: the keys the game reads, the pictures
// it waits on and the speaker's events, each at the console's clock, and what
// the game says in words about its screen. Whatever
// keeps or sends a run (a replay file, an animated picture, a sound file, the
// other player) watches it through this, above the host seam, so every host is
// watched alike.
#pragma once

#include <cstdint>
#include <string_view>

#include "machine/backend.h"

enum class WaitKind : uint8_t {
  Key,    // ReadKey or KeyPressed: the game looks for a key, whether one is there or not
  Delay,  // Delay: the picture stands for that long
};

enum class SpeakerEvent : uint8_t { ToneOn, ToneOff, Beep };

// How soon a listener should hear a sentence: after what it is saying
// (Polite), or at once, cutting in (Assertive: a hit, the result).
enum class Urgency : uint8_t { Polite, Assertive };

class RunObserver {
 public:
  virtual ~RunObserver() = default;

  // A key the game has just read, a Ctrl-Break included (read as it ends the
  // run); nowMs is the host's clock.
  virtual void KeyRead(const HostKey& /*key*/, uint64_t /*nowMs*/) {}

  // The game starts a wait with this picture on the screen; nowMs is the host's
  // clock, delayMs the length of a Delay (0 for a key wait).
  virtual void Waiting(const Display& /*display*/, uint64_t /*nowMs*/, WaitKind /*kind*/,
                       int /*delayMs*/) {}

  // The speaker: hz is the tone's frequency for ToneOn, else 0.
  virtual void Speaker(SpeakerEvent /*event*/, int /*hz*/, uint64_t /*nowMs*/) {}

  // One sentence of what the screen shows, in words, for a player who cannot
  // see it. It carries no time: saying it changes nothing in the run.
  virtual void Narrated(std::string_view /*text*/, Urgency /*urgency*/) {}
};
