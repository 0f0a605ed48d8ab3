// Where on the sound card's stream of samples an event of the steady clock
// sounds. The card asks for samples in its own rhythm: on time, late when the
// machine keeps the sound thread waiting, in bursts when its queue has room for
// several buffers. Each request says where the card stood at that moment; the
// request furthest ahead within the last tenth of a second is where the card
// really is (a late one only lags behind it), and events are placed a fixed
// lead past that point: a fixed delay from event to sound, and the same
// spacing between two sounds as between their events, to the sample. A card
// that has just opened (or run dry) first asks for its whole queue at once,
// faster than it plays; until it asks at its playing pace again, the point is
// still moving.
#pragma once

#include <cstdint>
#include <deque>

class SpeakerClock {
 public:
  // How long a request counts in the estimate: long enough to span a late
  // request and the burst that catches up after it, short enough to follow a
  // card that took a step back at once. A sound server that ran dry plays the
  // rest that much later, and until its step is followed every sound comes
  // that much late: a whole stall's worth, 100 ms on a busy machine. A wait
  // longer than the server's queue (kSoundServerQueueMs) leaves it dry anyway,
  // so a card still behind after this long really is behind.
  static constexpr int64_t kMemoryNs = 100'000'000;
  // A card that asks faster than it plays for this long is taken as it is: it
  // is not filling a queue, and a sound must not wait for it any longer.
  static constexpr int64_t kLongestFillNs = 100'000'000;

  // leadSamples: how far past the card's request an event goes, at least the
  // card's buffer, so that an event that comes just after a request still
  // falls into the next one.
  SpeakerClock(int sampleRate, int leadSamples);

  // The card asked at nowNs for the samples from position on.
  void Observe(int64_t nowNs, int64_t position);
  // Takes the estimate for the events from now on. Called only while the
  // speaker is silent: within a sound the placement holds still, so its tones
  // keep their lengths whatever the card does meanwhile.
  void Settle();
  // Moves the placement that many samples later (until the next Settle).
  void Delay(int64_t samples) { placed_ += samples; }

  // The sample an event at timeNs sounds on; only after the first Observe.
  int64_t SampleOf(int64_t timeNs) const;
  bool Observed() const { return observed_; }
  // The card's last request came at its playing pace: no further ahead than the
  // furthest before it, give or take a third of the lead. Not so for the first
  // request, nor while a card fills its queue (each request a buffer further
  // ahead): a sound that started then would be placed by a point still moving.
  bool AtPace() const { return atPace_; }
  int64_t LeadSamples() const { return lead_; }

 private:
  // Nanoseconds from the first request, as samples, rounded to the nearest.
  int64_t Samples(int64_t ns) const;

  struct Request {
    int64_t ns;
    int64_t ahead;  // the position less the clock's time in samples
  };

  int rate_;
  int64_t lead_;
  bool observed_ = false;
  int64_t originNs_ = 0;
  // The requests of the last kMemoryNs that no later one is ahead of, so the
  // front is the furthest ahead.
  std::deque<Request> recent_;
  int64_t placed_ = 0;  // the ahead events are placed by
  bool atPace_ = false;
  bool filling_ = false;  // asking faster than it plays, since fillingSinceNs_
  int64_t fillingSinceNs_ = 0;
};
