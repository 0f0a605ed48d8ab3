// The speaker's synthesis without a sound card, measured on its samples: events
// placed on exact samples, the phase carried across tones and buffers, no
// drop-out where the game changes tone, no pulse at a bell's edges, fades
// instead of clicks, no aliases from a high tone, silence exactly zero.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "hosts/speaker_synth.h"

namespace {

constexpr int kRate = 48000;
constexpr int64_t kMs = 1000000;                                 // nanoseconds
constexpr int64_t kFade = kRate * SpeakerSynth::kFadeMs / 1000;  // samples a sound fades out over
constexpr int kAmplitude = SpeakerSynth::kFullAmplitude * SpeakerSynth::kDefaultVolume / 100;

struct Event {
  int64_t timeNs;
  char kind;  // 'o' on, 'f' off, 'b' bell
  int hz;
};

// Plays the events through a synth the way a sound card would: each buffer is
// asked for at its time, and only the events that happened before it are known.
std::vector<int16_t> Play(const std::vector<Event>& events, const std::vector<int64_t>& asks,
                          int buffer, int volume = SpeakerSynth::kDefaultVolume) {
  SpeakerSynth synth(kRate, 512);
  synth.SetVolume(volume);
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
    if ((samples[static_cast<size_t>(i)] > 0) != (samples[static_cast<size_t>(i - 1)] > 0))
      ++changes;
  }
  return changes;
}

// A sweep of 40 ms tones alternating 200 and 1000 Hz, then off. Between two
// tones the speaker is switched off and gapNs later on again, as the game does.
std::vector<Event> Sweep(int64_t startNs, int tones, int64_t gapNs = 0) {
  std::vector<Event> events;
  for (int k = 0; k < tones; ++k) {
    const int64_t at = startNs + k * 40 * kMs;
    if (k > 0) events.push_back({at - gapNs, 'f', 0});
    events.push_back({at, 'o', k % 2 ? 1000 : 200});
  }
  events.push_back({startNs + tones * 40 * kMs, 'f', 0});
  return events;
}

// The sample an event lands on when the card first asks at time 0 and keeps its pace.
int64_t SampleAt(int64_t timeNs) {
  return SpeakerSynth(kRate, 512).LatencySamples() + (timeNs * kRate + 500000000) / 1000000000;
}

// Samples that fall out of the square wave: near zero, yet not on an edge (where
// the band-limited wave passes zero between two samples of opposite sign).
int DropOuts(const std::vector<int16_t>& samples, int64_t from, int64_t to) {
  int drops = 0;
  for (int64_t i = from + 1; i + 1 < to; ++i) {
    const int v = samples[static_cast<size_t>(i)];
    const int before = samples[static_cast<size_t>(i - 1)];
    const int after = samples[static_cast<size_t>(i + 1)];
    if (std::abs(v) < kAmplitude / 2 && (before > 0) == (after > 0)) ++drops;
  }
  return drops;
}

// Runs of one sign of 3 samples or fewer at more than an eighth of the
// amplitude: pulses no tone of the game makes (its highest is 4 kHz).
int ShortPulses(const std::vector<int16_t>& samples) {
  int pulses = 0;
  size_t i = 0;
  while (i < samples.size()) {
    if (samples[i] == 0) {
      ++i;
      continue;
    }
    const bool positive = samples[i] > 0;
    size_t end = i;
    int peak = 0;
    while (end < samples.size() && samples[end] != 0 && (samples[end] > 0) == positive) {
      peak = std::max(peak, std::abs(static_cast<int>(samples[end])));
      ++end;
    }
    if (end - i <= 3 && peak > kAmplitude / 8) ++pulses;
    i = end;
  }
  return pulses;
}

TEST(SpeakerFrequency, IsTheTimerRateOverAWholeDivisor) {
  const struct {
    int hz;
    double expected;
  } cases[] = {{440, 440.126}, {1000, 1000.153},   {150, 150.011},
               {896, 896.455}, {20000, 20223.424}, {0, 0}};
  for (const auto& c : cases) EXPECT_NEAR(SpeakerFrequency(c.hz), c.expected, 0.001) << c.hz;
}

TEST(SpeakerSynth, EveryToneOfASweepLastsExactlyItsTime) {
  const int tones = 12;
  const std::vector<int16_t> samples =
      Play(Sweep(100 * kMs, tones, 5000), SteadyAsks(0, 512, 900 * kMs), 512);
  const Span span = SoundSpan(samples);
  EXPECT_EQ(span.first, SampleAt(100 * kMs));
  EXPECT_EQ(span.last - span.first + 1, tones * 40 * kRate / 1000 + kFade);
  // 200 Hz gives 16 sign changes in 40 ms, 1000 Hz 80: each tone is where it belongs.
  const int64_t toneSamples = 40 * kRate / 1000;
  for (int k = 0; k < tones; ++k) {
    const int64_t from = span.first + k * toneSamples;
    const int changes = SignChanges(samples, from, from + toneSamples);
    EXPECT_NEAR(changes, k % 2 ? 80 : 16, 1) << "tone " << k;
  }
}

TEST(SpeakerSynth, NoSampleDropsOutWhereTheGameChangesTone) {
  // The speaker off and on again after these gaps, placed at every fraction of
  // a sample: a gap well under a sample's 20.8 us, about one, and a few.
  for (const int64_t gapNs : {0, 3000, 15000, 21000, 40000, 300000}) {
    for (int64_t shiftNs = 0; shiftNs < 21000; shiftNs += 3500) {
      const std::vector<int16_t> samples =
          Play(Sweep(100 * kMs + shiftNs, 30, gapNs), SteadyAsks(0, 512, 1500 * kMs), 512);
      const Span span = SoundSpan(samples);
      ASSERT_GE(span.first, 0);
      EXPECT_EQ(DropOuts(samples, span.first + kFade, span.last - kFade), 0)
          << "gap " << gapNs << " ns, shift " << shiftNs << " ns";
    }
  }
}

TEST(SpeakerSynth, BufferSizeAndCallbackJitterChangeNothingButTheStart) {
  const std::vector<Event> events = Sweep(50 * kMs, 9, 4000);
  const std::vector<int16_t> steady = Play(events, SteadyAsks(0, 512, 800 * kMs), 512);
  // Small buffers asked for late and early by up to 3 ms.
  std::vector<int64_t> jittery = SteadyAsks(0, 64, 800 * kMs);
  for (size_t i = 0; i < jittery.size(); ++i)
    jittery[i] += static_cast<int64_t>((i * 7919) % 7 - 3) * kMs / 2;
  const std::vector<int16_t> small = Play(events, jittery, 64);
  const Span a = SoundSpan(steady);
  const Span b = SoundSpan(small);
  ASSERT_GE(a.first, 0);
  ASSERT_GE(b.first, 0);
  ASSERT_EQ(a.last - a.first, b.last - b.first);
  // The same wave to the sample: the phase never restarts at a buffer's edge.
  for (int64_t i = 0; i <= a.last - a.first; ++i) {
    ASSERT_EQ(steady[static_cast<size_t>(a.first + i)], small[static_cast<size_t>(b.first + i)])
        << i;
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
  EXPECT_EQ(span.last - span.first + 1, 200 * kRate / 1000 + kFade);
  // Placed later than on a steady card, but never more than 60 ms after its time.
  EXPECT_LE(span.first - (130 * kMs * kRate / 1000000000), 60 * kRate / 1000);
}

TEST(SpeakerSynth, SilenceIsExactlyZeroAroundAndBetweenTones) {
  const std::vector<Event> events = {
      {100 * kMs, 'o', 440}, {200 * kMs, 'f', 0}, {300 * kMs, 'o', 440}, {400 * kMs, 'f', 0}};
  const std::vector<int16_t> samples = Play(events, SteadyAsks(0, 512, 600 * kMs), 512);
  const Span span = SoundSpan(samples);
  ASSERT_EQ(span.first, SampleAt(100 * kMs));
  const int64_t tone = 100 * kRate / 1000;
  int silentInside = 0;
  for (int64_t i = 0; i < static_cast<int64_t>(samples.size()); ++i) {
    const int64_t at = i - span.first;
    const bool sounding =
        (at >= 0 && at < tone + kFade) || (at >= 2 * tone && at < 3 * tone + kFade);
    if (sounding) {
      silentInside += samples[static_cast<size_t>(i)] == 0;
    } else {
      ASSERT_EQ(samples[static_cast<size_t>(i)], 0) << i;
    }
  }
  // A band-limited edge may round to 0 on its way through; a gap would be hundreds.
  EXPECT_LT(silentInside, 10);
}

TEST(SpeakerSynth, SoundsFadeInAndOutInsteadOfClicking) {
  const std::vector<Event> events = {{100 * kMs, 'o', 1000}, {200 * kMs, 'f', 0}};
  const std::vector<int16_t> samples = Play(events, SteadyAsks(0, 512, 400 * kMs), 512);
  const int64_t on = SampleAt(100 * kMs);
  const int64_t off = SampleAt(200 * kMs);
  ASSERT_NE(samples[static_cast<size_t>(on)], 0) << "heard from its first sample";
  int peakIn = 0, peakOut = 0;
  for (int64_t k = 0; k < kFade; ++k) {
    // Under the straight ramp from and to silence, with room for the ripple of
    // a band-limited edge (up to 18% of the amplitude).
    const double ramp = 1.2 * kAmplitude * static_cast<double>(k + 1) / kFade;
    EXPECT_LE(std::abs(samples[static_cast<size_t>(on + k)]), ramp + 1) << "fade-in " << k;
    EXPECT_LE(std::abs(samples[static_cast<size_t>(off + kFade - 1 - k)]), ramp + 1)
        << "fade-out " << k;
    peakIn = std::max(peakIn, std::abs(static_cast<int>(samples[static_cast<size_t>(on + k)])));
    peakOut = std::max(
        peakOut, std::abs(static_cast<int>(samples[static_cast<size_t>(off + kFade - 1 - k)])));
  }
  EXPECT_GT(peakIn, kAmplitude / 2) << "the fade is a millisecond, not the whole tone";
  EXPECT_GT(peakOut, kAmplitude / 2);
  EXPECT_EQ(samples[static_cast<size_t>(off + kFade)], 0);
}

TEST(SpeakerSynth, TheBellSoundsOverAToneWhichThenGoesOn) {
  const std::vector<Event> alone = {{100 * kMs, 'b', 0}};
  const std::vector<int16_t> bell = Play(alone, SteadyAsks(0, 512, 600 * kMs), 512);
  const Span span = SoundSpan(bell);
  ASSERT_EQ(span.first, SampleAt(100 * kMs));
  const int64_t bellSamples = SpeakerSynth::kBeepMs * kRate / 1000;
  EXPECT_EQ(span.last - span.first + 1, bellSamples + kFade);
  // 896 Hz: about 1792 sign changes a second.
  EXPECT_NEAR(SignChanges(bell, span.first, span.first + bellSamples),
              1792.9 * SpeakerSynth::kBeepMs / 1000, 2);

  const std::vector<Event> overTone = {
      {100 * kMs, 'o', 200}, {100 * kMs, 'b', 0}, {500 * kMs, 'f', 0}};
  const std::vector<int16_t> mixed = Play(overTone, SteadyAsks(0, 512, 800 * kMs), 512);
  const Span whole = SoundSpan(mixed);
  ASSERT_GE(whole.first, 0);
  EXPECT_EQ(whole.last - whole.first + 1, 400 * kRate / 1000 + kFade);
  const int64_t after = whole.first + bellSamples;
  EXPECT_NEAR(SignChanges(mixed, after, after + kRate / 10), 40, 1);  // 200 Hz for 100 ms
  EXPECT_EQ(DropOuts(mixed, whole.first + kFade, whole.last - kFade), 0) << "the bell's edges";
}

TEST(SpeakerSynth, NoShortPulseAtABellsEdges) {
  // Bells at every fraction of a sample, alone, over a tone, and with a tone
  // starting or stopping during them: the wave is whole at each edge.
  for (int64_t shiftNs = 0; shiftNs < 21000; shiftNs += 2100) {
    const int64_t t = 100 * kMs + shiftNs;
    const std::vector<std::vector<Event>> cases = {
        {{t, 'b', 0}},
        {{t - 37 * kMs, 'o', 173}, {t, 'b', 0}, {t + 300 * kMs, 'f', 0}},
        {{t, 'b', 0}, {t + 60 * kMs, 'o', 3000}, {t + 200 * kMs, 'f', 0}},
        {{t - 50 * kMs, 'o', 4000}, {t, 'b', 0}, {t + 60 * kMs, 'f', 0}},
        {{t, 'b', 0}, {t + 125 * kMs + 7000, 'b', 0}},
    };
    for (size_t c = 0; c < cases.size(); ++c) {
      const std::vector<int16_t> samples = Play(cases[c], SteadyAsks(0, 512, 700 * kMs), 512);
      EXPECT_EQ(ShortPulses(samples), 0) << "case " << c << ", shift " << shiftNs << " ns";
    }
  }
}

// The magnitude spectrum of n samples (a power of two) under a Hann window.
std::vector<double> Spectrum(const std::vector<int16_t>& samples, size_t from, size_t n) {
  std::vector<std::complex<double>> a(n);
  for (size_t i = 0; i < n; ++i) {
    const double window =
        0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / static_cast<double>(n));
    a[i] = samples[from + i] * window;
  }
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> w = std::polar(1.0, -2 * M_PI / static_cast<double>(len));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> wk = 1;
      for (size_t k = 0; k < len / 2; ++k, wk *= w) {
        const std::complex<double> u = a[i + k];
        const std::complex<double> v = a[i + k + len / 2] * wk;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
  std::vector<double> magnitude(n / 2);
  for (size_t i = 0; i < n / 2; ++i) magnitude[i] = std::abs(a[i]);
  return magnitude;
}

// The loudest component of a steady tone that is none of its own odd harmonics
// below half the sample rate, in decibels under the fundamental.
double WorstAlias(const std::vector<int16_t>& samples, size_t from, double hz) {
  constexpr size_t kN = 32768;
  const std::vector<double> spectrum = Spectrum(samples, from, kN);
  const double binHz = static_cast<double>(kRate) / kN;
  const double fundamental = spectrum[static_cast<size_t>(std::lround(hz / binHz))];
  double worst = 0;
  for (size_t bin = 1; bin < spectrum.size(); ++bin) {
    const double f = static_cast<double>(bin) * binHz;
    const double harmonic = std::round((f / hz - 1) / 2) * 2 + 1;  // the nearest odd multiple
    if (f < 40 || (harmonic >= 1 && std::abs(f - harmonic * hz) < 40)) continue;
    worst = std::max(worst, spectrum[bin]);
  }
  return 20 * std::log10(fundamental / worst);
}

TEST(SpeakerSynth, AHighToneDoesNotFoldBackIntoAWhine) {
  // 4004 Hz: a bare square wave's 7th harmonic, 28 kHz, would come back at
  // 20 kHz a seventh as loud as the tone (17 dB under it), its 9th at 12 kHz...
  const std::vector<Event> events = {{10 * kMs, 'o', 4000}, {1000 * kMs, 'f', 0}};
  const std::vector<int16_t> samples = Play(events, SteadyAsks(0, 512, 1100 * kMs), 512);
  const size_t from = static_cast<size_t>(SampleAt(10 * kMs)) + 1000;
  const double hz = SpeakerFrequency(4000);
  EXPECT_GT(WorstAlias(samples, from, hz), 60.0);

  // The same measure on the bare square wave, so that the figure above means something.
  std::vector<int16_t> bare(samples.size());
  for (size_t i = 0; i < bare.size(); ++i) {
    const double phase = std::fmod(static_cast<double>(i) * hz / kRate, 1.0);
    bare[i] = static_cast<int16_t>(phase < 0.5 ? kAmplitude : -kAmplitude);
  }
  EXPECT_LT(WorstAlias(bare, from, hz), 25.0);
}

TEST(SpeakerSynth, TheVolumeScalesTheWave) {
  const std::vector<Event> events = {{10 * kMs, 'o', 440}, {200 * kMs, 'f', 0}};
  for (const int volume : {0, 25, 100}) {
    const std::vector<int16_t> samples = Play(events, SteadyAsks(0, 512, 300 * kMs), 512, volume);
    int peak = 0;
    for (const int16_t v : samples) peak = std::max(peak, std::abs(static_cast<int>(v)));
    // The band-limited edges ripple above the square's level by up to 18%.
    const int level = SpeakerSynth::kFullAmplitude * volume / 100;
    EXPECT_GE(peak, level) << volume;
    EXPECT_LE(peak, level * 1.2) << volume;
  }
}

// The sound thread closes the device after a silence and opens it again for
// the next sound. Cards that open again after an event, sooner and later than
// the latency; each plays the tone from the reopening on, and an off handed
// over while the device was closed is no part of the queue.
TEST(SpeakerSynth, ADeviceOpenedAgainPlaysTheNextSoundOnItsSample) {
  constexpr int kBuffer = 512;
  const int64_t latency = SpeakerSynth(kRate, kBuffer).LatencySamples();
  const int64_t latencyNs = latency * 1000000000 / kRate;
  constexpr int64_t kToneNs = 2000 * kMs;
  for (const int64_t reopenAfterNs :
       {int64_t{0}, 4 * kMs, latencyNs - 2 * kMs, latencyNs + 20 * kMs}) {
    SpeakerSynth synth(kRate, kBuffer);
    EXPECT_EQ(synth.SilentSinceNs(), 0) << "silent from the start";
    // The first device plays 300 ms of silence and then is closed.
    std::vector<int16_t> chunk(kBuffer);
    int64_t at = 0;
    for (; at < 300 * kMs; at += kBuffer * 1000000000LL / kRate)
      synth.Render(chunk.data(), kBuffer, at);
    const int64_t silentSince = synth.SilentSinceNs();
    EXPECT_GE(silentSince, 0);
    EXPECT_LT(silentSince, 300 * kMs);
    // Closed: an off, and later the tone that opens it again.
    synth.ToneOff(700 * kMs);
    EXPECT_EQ(synth.SilentSinceNs(), silentSince) << "an off in silence is dropped";
    synth.ToneOn(kToneNs, 440);
    EXPECT_EQ(synth.SilentSinceNs(), -1);
    synth.Restart();
    const int64_t reopenNs = kToneNs + reopenAfterNs;
    std::vector<int16_t> samples;
    for (int64_t ask = reopenNs; ask < reopenNs + 200 * kMs;
         ask += kBuffer * 1000000000LL / kRate) {
      synth.Render(chunk.data(), kBuffer, ask);
      samples.insert(samples.end(), chunk.begin(), chunk.end());
    }
    const Span span = SoundSpan(samples);
    ASSERT_GE(span.first, 0) << reopenAfterNs;
    // Where the tone falls after the new device's first sample: one latency
    // after its event, or as soon as the device's pace is known (its second
    // request: the first could be the start of a queue taken at once) when it
    // came later than that.
    const int64_t expected =
        std::max<int64_t>(kBuffer, latency - (reopenAfterNs * kRate + 500000000) / 1000000000);
    EXPECT_EQ(span.first, expected) << reopenAfterNs;
    EXPECT_EQ(synth.SilentSinceNs(), -1) << "the tone goes on";
  }
}

}  // namespace
