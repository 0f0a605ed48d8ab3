// The speaker's synthesis without a sound card: events placed on exact samples,
// the phase carried across tones and buffers, silence exactly zero, the bell.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/speaker_synth.h"

namespace {

constexpr int kRate = 48000;
constexpr int64_t kMs = 1000000;  // nanoseconds

struct Event {
  int64_t timeNs;
  char kind;  // 'o' on, 'f' off, 'b' bell
  int hz;
};

// Plays the events through a synth the way a sound card would: each buffer is
// asked for at its time, and only the events that happened before it are known.
std::vector<int16_t> Play(const std::vector<Event>& events, const std::vector<int64_t>& asks,
                          int buffer) {
  SpeakerSynth synth(kRate, 512);
  std::vector<int16_t> out;
  size_t next = 0;
  for (const int64_t ask : asks) {
    for (; next < events.size() && events[next].timeNs <= ask; ++next) {
      const Event& e = events[next];
      if (e.kind == 'o') synth.ToneOn(e.timeNs, e.hz);
      if (e.kind == 'f') synth.ToneOff(e.timeNs);
      if (e.kind == 'b') synth.Beep(e.timeNs);
    }
    std::vector<int16_t> chunk(static_cast<size_t>(buffer));
    synth.Render(chunk.data(), buffer, ask);
    out.insert(out.end(), chunk.begin(), chunk.end());
  }
  return out;
}

// A card asking for a buffer whenever the previous one has been played.
std::vector<int64_t> SteadyAsks(int64_t startNs, int buffer, int64_t untilNs) {
  std::vector<int64_t> asks;
  for (int64_t n = 0;; ++n) {
    const int64_t at = startNs + n * buffer * 1000000000LL / kRate;
    if (at > untilNs) break;
    asks.push_back(at);
  }
  return asks;
}

struct Span {
  int64_t first = -1;  // first sample that is not 0
  int64_t last = -1;   // last one
};

Span SoundSpan(const std::vector<int16_t>& samples) {
  Span span;
  for (size_t i = 0; i < samples.size(); ++i) {
    if (samples[i] == 0) continue;
    if (span.first < 0) span.first = static_cast<int64_t>(i);
    span.last = static_cast<int64_t>(i);
  }
  return span;
}

// Sign changes in [from, to).
int SignChanges(const std::vector<int16_t>& samples, int64_t from, int64_t to) {
  int changes = 0;
  for (int64_t i = from + 1; i < to; ++i) {
    if ((samples[static_cast<size_t>(i)] > 0) != (samples[static_cast<size_t>(i - 1)] > 0)) ++changes;
  }
  return changes;
}

// A sweep of 40 ms tones alternating 200 and 1000 Hz, then off.
std::vector<Event> Sweep(int64_t startNs, int tones) {
  std::vector<Event> events;
  for (int k = 0; k < tones; ++k) events.push_back({startNs + k * 40 * kMs, 'o', k % 2 ? 1000 : 200});
  events.push_back({startNs + tones * 40 * kMs, 'f', 0});
  return events;
}

TEST(SpeakerFrequency, IsTheTimerRateOverAWholeDivisor) {
  const struct {
    int hz;
    double expected;
  } cases[] = {{440, 440.126}, {1000, 1000.153}, {150, 150.011}, {896, 896.455}, {20000, 20223.424}, {0, 0}};
  for (const auto& c : cases) EXPECT_NEAR(SpeakerFrequency(c.hz), c.expected, 0.001) << c.hz;
}

TEST(SpeakerSynth, EveryToneOfASweepLastsExactlyItsTime) {
  const int tones = 12;
  const std::vector<int16_t> samples = Play(Sweep(100 * kMs, tones), SteadyAsks(0, 512, 900 * kMs), 512);
  const Span span = SoundSpan(samples);
  ASSERT_GE(span.first, 0);
  EXPECT_EQ(span.last - span.first + 1, tones * 40 * kRate / 1000);
  // 200 Hz gives 16 sign changes in 40 ms, 1000 Hz 80: each tone is where it belongs.
  const int64_t toneSamples = 40 * kRate / 1000;
  for (int k = 0; k < tones; ++k) {
    const int64_t from = span.first + k * toneSamples;
    const int changes = SignChanges(samples, from, from + toneSamples);
    EXPECT_NEAR(changes, k % 2 ? 80 : 16, 1) << "tone " << k;
  }
}

TEST(SpeakerSynth, BufferSizeAndCallbackJitterChangeNothingButTheStart) {
  const std::vector<Event> events = Sweep(50 * kMs, 9);
  const std::vector<int16_t> steady = Play(events, SteadyAsks(0, 512, 800 * kMs), 512);
  // Small buffers asked for late and early by up to 3 ms.
  std::vector<int64_t> jittery = SteadyAsks(0, 64, 800 * kMs);
  for (size_t i = 0; i < jittery.size(); ++i) jittery[i] += static_cast<int64_t>((i * 7919) % 7 - 3) * kMs / 2;
  const std::vector<int16_t> small = Play(events, jittery, 64);
  const Span a = SoundSpan(steady);
  const Span b = SoundSpan(small);
  ASSERT_GE(a.first, 0);
  ASSERT_GE(b.first, 0);
  ASSERT_EQ(a.last - a.first, b.last - b.first);
  // The same wave to the sample: the phase never restarts at a buffer's edge.
  for (int64_t i = 0; i <= a.last - a.first; ++i) {
    ASSERT_EQ(steady[static_cast<size_t>(a.first + i)], small[static_cast<size_t>(b.first + i)]) << i;
  }
}

TEST(SpeakerSynth, ACardThatAsksInBurstsKeepsTheLengths) {
  // Four buffers asked for at once, then a pause of four: events arrive after
  // the samples they belong to were already rendered.
  std::vector<int64_t> asks;
  for (int64_t group = 0; group < 40; ++group) {
    for (int i = 0; i < 4; ++i) asks.push_back(group * 4 * 512 * 1000000000LL / kRate);
  }
  const std::vector<Event> events = {{130 * kMs, 'o', 1000}, {330 * kMs, 'f', 0}};
  const std::vector<int16_t> samples = Play(events, asks, 512);
  const Span span = SoundSpan(samples);
  ASSERT_GE(span.first, 0);
  EXPECT_EQ(span.last - span.first + 1, 200 * kRate / 1000);
}

TEST(SpeakerSynth, SilenceIsExactlyZeroAroundAndBetweenTones) {
  const std::vector<Event> events = {{100 * kMs, 'o', 440}, {200 * kMs, 'f', 0},
                                     {300 * kMs, 'o', 440}, {400 * kMs, 'f', 0}};
  const std::vector<int16_t> samples = Play(events, SteadyAsks(0, 512, 600 * kMs), 512);
  const Span span = SoundSpan(samples);
  ASSERT_GE(span.first, 0);
  const int64_t tone = 100 * kRate / 1000;
  for (int64_t i = 0; i < static_cast<int64_t>(samples.size()); ++i) {
    const int64_t at = i - span.first;
    const bool sounding = (at >= 0 && at < tone) || (at >= 2 * tone && at < 3 * tone);
    if (sounding) {
      ASSERT_NE(samples[static_cast<size_t>(i)], 0) << i;
    } else {
      ASSERT_EQ(samples[static_cast<size_t>(i)], 0) << i;
    }
  }
}

TEST(SpeakerSynth, TheBellSoundsOverAToneWhichThenGoesOn) {
  const std::vector<Event> alone = {{100 * kMs, 'b', 0}};
  const std::vector<int16_t> bell = Play(alone, SteadyAsks(0, 512, 600 * kMs), 512);
  const Span span = SoundSpan(bell);
  ASSERT_GE(span.first, 0);
  const int64_t bellSamples = SpeakerSynth::kBeepMs * kRate / 1000;
  EXPECT_EQ(span.last - span.first + 1, bellSamples);
  // 896 Hz: about 1792 sign changes a second.
  EXPECT_NEAR(SignChanges(bell, span.first, span.last + 1), 1792.9 * SpeakerSynth::kBeepMs / 1000, 2);

  const std::vector<Event> overTone = {{100 * kMs, 'o', 200}, {100 * kMs, 'b', 0}, {500 * kMs, 'f', 0}};
  const std::vector<int16_t> mixed = Play(overTone, SteadyAsks(0, 512, 800 * kMs), 512);
  const Span whole = SoundSpan(mixed);
  ASSERT_GE(whole.first, 0);
  EXPECT_EQ(whole.last - whole.first + 1, 400 * kRate / 1000);
  const int64_t after = whole.first + bellSamples;
  EXPECT_NEAR(SignChanges(mixed, after, after + kRate / 10), 40, 1);  // 200 Hz for 100 ms
}

}  // namespace
