// The square-wave speaker: events mapped from the steady clock to sample numbers,
// rendered with a phase that never jumps, silence exactly zero.
#include "platform/speaker_synth.h"

#include <algorithm>

double SpeakerFrequency(int hz) {
  if (hz <= 0) return 0;
  const int divisor = std::max(1, kPitClockHz / hz);
  return static_cast<double>(kPitClockHz) / divisor;
}

SpeakerSynth::SpeakerSynth(int sampleRate, int bufferSamples)
    : rate_(sampleRate),
      // One buffer and a half: an event that happened while the previous buffer
      // was being played lands in the buffer being rendered, never in the past.
      baseLatency_(bufferSamples + bufferSamples / 2),
      latency_(baseLatency_) {}

void SpeakerSynth::SetVolume(int percent) {
  amplitude_ = static_cast<int16_t>(kFullAmplitude * std::clamp(percent, 0, 100) / 100);
}

void SpeakerSynth::ToneOn(int64_t timeNs, int hz) { Push({timeNs, Kind::On, hz}); }

void SpeakerSynth::ToneOff(int64_t timeNs) { Push({timeNs, Kind::Off, 0}); }

void SpeakerSynth::Beep(int64_t timeNs) { Push({timeNs, Kind::Beep, kBeepHz}); }

void SpeakerSynth::Push(const Event& event) {
  constexpr size_t kMaxQueued = 4096;  // a device that never asks must not make us grow
  std::lock_guard<std::mutex> lock(mutex_);
  if (events_.size() >= kMaxQueued) events_.pop_front();
  events_.push_back(event);
}

int64_t SpeakerSynth::SampleOf(int64_t timeNs) const {
  const int64_t deltaNs = timeNs - anchorNs_;
  // Rounded to the nearest sample; deltaNs * rate stays far inside 64 bits.
  const int64_t scaled = deltaNs * rate_;
  const int64_t samples = (scaled >= 0 ? scaled + 500000000 : scaled - 500000000) / 1000000000;
  return anchorSample_ + samples + latency_;
}

void SpeakerSynth::Apply(const Event& event, int64_t sample) {
  switch (event.kind) {
    case Kind::On:
      toneStep_ = SpeakerFrequency(event.hz) / rate_;
      break;
    case Kind::Off:
      toneStep_ = 0;
      break;
    case Kind::Beep:
      beepStep_ = SpeakerFrequency(event.hz) / rate_;
      beepEnd_ = sample + static_cast<int64_t>(rate_) * kBeepMs / 1000;
      break;
  }
}

void SpeakerSynth::Fill(int16_t* out, int count) {
  const double step = beepEnd_ >= 0 ? beepStep_ : toneStep_;
  if (step == 0) {
    std::fill(out, out + count, int16_t{0});
    return;
  }
  for (int i = 0; i < count; ++i) {
    out[i] = phase_ < 0.5 ? amplitude_ : static_cast<int16_t>(-amplitude_);
    phase_ += step;
    if (phase_ >= 1.0) phase_ -= 1.0;
  }
}

void SpeakerSynth::Render(int16_t* out, int count, int64_t nowNs) {
  std::lock_guard<std::mutex> lock(mutex_);
  // While the speaker is idle the clocks are tied afresh at every buffer, so a
  // sound card running a little fast or slow never shifts a sound by much. Within
  // a burst of sound the tie holds still, so every tone keeps its exact length.
  const bool idle = events_.empty() && toneStep_ == 0 && beepEnd_ < 0;
  if (!anchored_ || idle) {
    anchorSample_ = pos_;
    anchorNs_ = nowNs;
    // Events from before the device's first buffer keep their spacing, not
    // squeezed into the moment it started.
    if (!anchored_ && !events_.empty()) anchorNs_ = std::min(nowNs, events_.front().timeNs);
    anchored_ = true;
  }
  const int64_t end = pos_ + count;
  int64_t at = pos_;
  while (at < end) {
    int64_t next = end;
    if (!events_.empty()) {
      const int64_t due = SampleOf(events_.front().timeNs);
      if (due <= at) {
        // An event that should already have sounded means the device buffers more
        // than we thought: from now on everything is placed that much later.
        if (due < at) latency_ = std::min(latency_ + (at - due), int64_t{rate_} / 5);
        Apply(events_.front(), at);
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
}
