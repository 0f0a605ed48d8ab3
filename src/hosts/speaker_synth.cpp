// The square-wave speaker: events mapped from the steady clock to sample numbers,
// a phase that never jumps, a band-limited wave, a fade at each start and stop,
// and silence exactly zero.
#include "hosts/speaker_synth.h"

#include <algorithm>
#include <cmath>

namespace {

// The highest harmonic kept, as a share of the sample rate: a little under half
// of it, so that nothing folds back.
constexpr double kHighestHarmonic = 0.45;

// The square wave (high in the first half of its period) as the sum of its odd
// harmonics below kHighestHarmonic, so its edges are as steep as the sample rate
// allows and no higher harmonic folds back into a whine. The harmonics' sines
// come from a recurrence, two multiplications each.
double BandLimitedSquare(double phase, int harmonics) {
  const double x = 2 * M_PI * phase;
  const double sinX = std::sin(x);
  const double twoCos2X = 2 * std::cos(2 * x);
  double previous = -sinX;  // sin(-x)
  double current = sinX;    // sin(x)
  double sum = 0;
  for (int k = 1; k <= 2 * harmonics - 1; k += 2) {
    sum += current / k;
    const double next = twoCos2X * current - previous;
    previous = current;
    current = next;
  }
  return 4 / M_PI * sum;
}

}  // namespace

double SpeakerFrequency(int hz) {
  if (hz <= 0) return 0;
  const int divisor = std::max(1, kPitClockHz / hz);
  return static_cast<double>(kPitClockHz) / divisor;
}

SpeakerSynth::SpeakerSynth(int sampleRate, int bufferSamples)
    : rate_(sampleRate),
      amplitude_(static_cast<double>(kFullAmplitude) * kDefaultVolume / 100),
      // A buffer and a half past the card's request: an event that comes just
      // after a request lands in the next buffer, never in the past, with half
      // a buffer to spare for an event handed over a little after its time.
      clock_(sampleRate, bufferSamples + bufferSamples / 2),
      fadeStep_(1000.0 / (static_cast<double>(sampleRate) * kFadeMs)) {}

void SpeakerSynth::SetVolume(int percent) {
  amplitude_ = static_cast<double>(kFullAmplitude) * std::clamp(percent, 0, 100) / 100;
}

void SpeakerSynth::ToneOn(int64_t timeNs, int hz) { Push({timeNs, Kind::On, hz}); }

void SpeakerSynth::ToneOff(int64_t timeNs) { Push({timeNs, Kind::Off, 0}); }

void SpeakerSynth::Beep(int64_t timeNs) { Push({timeNs, Kind::Beep, kBeepHz}); }

void SpeakerSynth::Push(const Event& event) {
  constexpr size_t kMaxQueued = 4096;  // a device that never asks must not make us grow
  std::lock_guard<std::mutex> lock(mutex_);
  // An off in silence changes nothing; kept, it would wait in the queue while
  // the device is closed and tie the clocks to its old time at the reopening.
  if (event.kind == Kind::Off && silentSinceNs_ >= 0) return;
  if (handed_.size() >= kMaxQueued) handed_.pop_front();
  handed_.push_back(event);
  silentSinceNs_ = -1;
}

int64_t SpeakerSynth::SilentSinceNs() {
  std::lock_guard<std::mutex> lock(mutex_);
  return silentSinceNs_;
}

void SpeakerSynth::Restart() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The new device's requests start where the old one's stopped, at a later
  // time: what the clock knew of the old one would place events late.
  clock_ = SpeakerClock(rate_, static_cast<int>(clock_.LeadSamples()));
  held_ = true;
  silentSinceNs_ = -1;
}

// The game changes tone by switching the speaker off and at once on again a few
// microseconds later. Rounded to samples, that would be a sample or two of
// silence in the middle of a sweep, so an off that another sound follows within
// a millisecond is passed over: the tone changes at the next event's sample.
bool SpeakerSynth::OffIsBridged(int64_t offSample) const {
  if (events_.size() < 2) return false;
  const Event& next = events_[1];
  return next.kind != Kind::Off && clock_.SampleOf(next.timeNs) - offSample <= rate_ / 1000;
}

void SpeakerSynth::Apply(const Event& event, int64_t sample) {
  switch (event.kind) {
    case Kind::On: toneStep_ = SpeakerFrequency(event.hz) / rate_; break;
    case Kind::Off: toneStep_ = 0; break;
    case Kind::Beep:
      beepStep_ = SpeakerFrequency(event.hz) / rate_;
      beepEnd_ = sample + static_cast<int64_t>(rate_) * kBeepMs / 1000;
      break;
  }
}

void SpeakerSynth::Fill(int16_t* out, int count) {
  const double target = beepEnd_ >= 0 ? beepStep_ : toneStep_;
  if (target == 0 && gain_ == 0) {
    std::fill(out, out + count, int16_t{0});
    return;
  }
  // A sound that starts from silence begins a quarter into its period, at the
  // top of the wave: a whole half-period first, never a sliver of one.
  if (gain_ == 0) phase_ = 0.25;
  if (target > 0 && target != step_) {
    step_ = target;  // a fading sound keeps its pitch to the end
    harmonics_ = std::max(1, static_cast<int>((kHighestHarmonic / step_ + 1) / 2));
  }
  const double goal = target > 0 ? 1.0 : 0.0;
  for (int i = 0; i < count; ++i) {
    if (gain_ == 0 && goal == 0) {
      out[i] = 0;
      continue;
    }
    // Rising, the gain steps before the sample and falling after it, so a sound
    // is heard from its first sample and fades over the samples after its last.
    if (goal > gain_) gain_ = std::min(goal, gain_ + fadeStep_);
    const double value = amplitude_ * gain_ * BandLimitedSquare(phase_, harmonics_);
    out[i] = static_cast<int16_t>(std::lround(value));
    if (goal < gain_) gain_ = std::max(goal, gain_ - fadeStep_);
    phase_ += step_;
    if (phase_ >= 1.0) phase_ -= 1.0;
  }
}

void SpeakerSynth::Render(int16_t* out, int count, int64_t nowNs) {
  // The events handed over so far, taken only if no thread is handing one
  // over right now: the sound thread, which a busy machine must not keep
  // waiting, never waits for a game thread that it may keep waiting in turn.
  // What it misses it takes at the next buffer, well before its sample.
  if (mutex_.try_lock()) {
    events_.insert(events_.end(), handed_.begin(), handed_.end());
    handed_.clear();
    mutex_.unlock();
  }
  clock_.Observe(nowNs, pos_);
  // While the speaker is silent the placement follows the card; within a
  // sound it holds still, so every tone keeps its exact length.
  if (toneStep_ == 0 && beepEnd_ < 0 && gain_ == 0) {
    clock_.Settle();
    // A sound starts only once the card asks at its pace. A card just opened
    // (by this very sound, often) or run dry first takes its whole queue at
    // once; a sound started then would sound early, and every event after it
    // would come too late for its sample, a sweep's tones each starting a
    // buffer late.
    if (!clock_.AtPace()) {
      held_ = held_ || !events_.empty();
      std::fill(out, out + count, int16_t{0});
      pos_ += count;
      NoteSilence(nowNs);
      return;
    }
    // Events from before the card's first request, or held back for its pace,
    // keep their spacing, not squeezed into the moment it came to pace.
    if (held_ && !events_.empty()) {
      const int64_t late = pos_ - clock_.SampleOf(events_.front().timeNs);
      if (late > 0) clock_.Delay(late);
    }
    held_ = false;
  }
  const int64_t end = pos_ + count;
  int64_t at = pos_;
  while (at < end) {
    int64_t next = end;
    if (!events_.empty()) {
      const int64_t due = clock_.SampleOf(events_.front().timeNs);
      if (due <= at) {
        // An event that should already have sounded (handed over late) sounds
        // now; the events after it keep their own samples.
        const Event event = events_.front();
        if (event.kind != Kind::Off || !OffIsBridged(std::max(due, at))) Apply(event, at);
        events_.pop_front();
        continue;
      }
      next = std::min(next, due);
    }
    if (beepEnd_ >= 0) {
      if (beepEnd_ <= at) {
        beepEnd_ = -1;
        continue;
      }
      next = std::min(next, beepEnd_);
    }
    Fill(out + (at - pos_), static_cast<int>(next - at));
    at = next;
  }
  pos_ = end;
  NoteSilence(nowNs);
}

void SpeakerSynth::NoteSilence(int64_t nowNs) {
  // Silent with nothing to play: since when, for the sound thread. Skipped when
  // the game thread is handing an event over, which says "not silent" itself.
  const bool silent = events_.empty() && toneStep_ == 0 && beepEnd_ < 0 && gain_ == 0;
  if (mutex_.try_lock()) {
    if (!silent || !handed_.empty()) {
      silentSinceNs_ = -1;
    } else if (silentSinceNs_ < 0) {
      silentSinceNs_ = nowNs;
    }
    mutex_.unlock();
  }
}
