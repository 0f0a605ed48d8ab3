// The steady clock tied to the sound card's samples through the furthest-ahead
// request of the last tenth of a second.
#include "hosts/speaker_clock.h"

namespace {

constexpr int64_t kNsPerSecond = 1'000'000'000;

}  // namespace

SpeakerClock::SpeakerClock(int sampleRate, int leadSamples)
    : rate_(sampleRate), lead_(leadSamples) {}

int64_t SpeakerClock::Samples(int64_t ns) const {
  // Whole seconds apart, so that hours of play stay far inside 64 bits.
  const int64_t delta = ns - originNs_;
  const int64_t scaled = (delta % kNsPerSecond) * rate_;
  const int64_t half = kNsPerSecond / 2;
  return delta / kNsPerSecond * rate_ +
         (scaled >= 0 ? scaled + half : scaled - half) / kNsPerSecond;
}

void SpeakerClock::Observe(int64_t nowNs, int64_t position) {
  const bool first = !observed_;
  if (first) {
    originNs_ = nowNs;
    observed_ = true;
  }
  const Request request{nowNs, position - Samples(nowNs)};
  const bool paced = !first && request.ahead <= recent_.front().ahead + lead_ / 3;
  if (paced) {
    filling_ = false;
  } else if (!filling_) {
    filling_ = true;
    fillingSinceNs_ = nowNs;
  }
  atPace_ = paced || nowNs - fillingSinceNs_ >= kLongestFillNs;
  while (!recent_.empty() && recent_.back().ahead <= request.ahead) recent_.pop_back();
  recent_.push_back(request);
  while (recent_.front().ns < nowNs - kMemoryNs) recent_.pop_front();
}

void SpeakerClock::Settle() {
  if (!recent_.empty()) placed_ = recent_.front().ahead;
}

int64_t SpeakerClock::SampleOf(int64_t timeNs) const { return Samples(timeNs) + placed_ + lead_; }
