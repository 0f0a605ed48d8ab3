// Where the speaker's events land on a sound card's samples, on a made-up card
// and a made-up clock: a card that plays its samples at a steady pace and asks
// for them ahead of time, on time, late, in bursts, in buffers of any size, or
// once after a long wait. Each event must sound a fixed time after it happened
// (the card's queue and the lead), never on a sample already rendered, and a
// sound's tones must keep their lengths to the sample whatever the card does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "hosts/speaker_clock.h"
#include "hosts/speaker_synth.h"

namespace {

constexpr int kRate = 48000;
constexpr int64_t kMs = 1000000;        // nanoseconds
constexpr int64_t kStartNs = 50 * kMs;  // the card plays its first sample then

// A card that plays sample p at kStartNs + p / kRate seconds and asks for each
// buffer queueNs before it plays, or later; after a late request it catches up
// at once.
struct Card {
  std::string name;
  std::vector<int> sizes = {240};  // samples a request, in turn
  int64_t queueNs = 40 * kMs;
  int burst = 1;  // requests made together, the first on time
  std::function<int64_t(int)> lateNs = [](int) {
    return int64_t{0};
  };                    // request k waits this much more
  int64_t earlyNs = 0;  // how far ahead of the queue its earliest request comes
  // A sound server that ran dry: from request dryFrom on, it plays (and asks)
  // dryNs later than before.
  int dryFrom = -1;
  int64_t dryNs = 0;
  // When it first asks. A card opened late, as the speaker's is at its first
  // sound, takes its whole queue at once (a sound server fills its buffer).
  int64_t opensNs = 0;
};

struct Request {
  int64_t ns;
  int64_t position;
  int count;
};

int64_t PlayNs(int64_t sample) { return kStartNs + sample * 1000000000 / kRate; }

std::vector<Request> Requests(const Card& card, int64_t untilNs) {
  std::vector<Request> requests;
  int64_t ns = card.opensNs;
  int64_t position = 0;
  for (int k = 0; ns < untilNs; ++k) {
    const int count = card.sizes[static_cast<size_t>(k) % card.sizes.size()];
    // The first of a burst when its buffer's turn comes, the rest at once.
    const int64_t dry = card.dryFrom >= 0 && k >= card.dryFrom ? card.dryNs : 0;
    const int64_t due = k % card.burst == 0 ? PlayNs(position) + dry - card.queueNs : ns;
    ns = std::max(ns, due + card.lateNs(k));
    requests.push_back({ns, position, count});
    position += count;
  }
  return requests;
}

// When the card plays a sample.
int64_t HeardNs(const Card& card, const std::vector<Request>& requests, int64_t sample) {
  const bool dry =
      card.dryFrom >= 0 && sample >= requests[static_cast<size_t>(card.dryFrom)].position;
  return PlayNs(sample) + (dry ? card.dryNs : 0);
}

std::vector<Card> Cards() {
  std::vector<Card> cards;
  cards.push_back({"steady"});
  // Sizes up to the buffer's that the speaker was made for.
  Card sizes{"any size"};
  sizes.sizes = {240, 37, 1, 200, 96, 133, 240};
  cards.push_back(sizes);
  // Later than the lead, often: a placement by the latest request would put
  // events into buffers already rendered.
  Card jitter{"late by up to 12 ms"};
  jitter.lateNs = [](int k) { return static_cast<int64_t>((k * 7919) % 13) * kMs; };
  cards.push_back(jitter);
  Card stall{"now and then 30 ms late"};
  stall.lateNs = [](int k) { return k % 97 == 50 ? 30 * kMs : 0; };
  cards.push_back(stall);
  Card bursts{"four buffers at once"};
  bursts.burst = 4;
  bursts.earlyNs = 3 * 240 * 1000000000LL / kRate;
  cards.push_back(bursts);
  // Runs dry 50 ms before the sweep below (request k comes at 10 + 5k ms):
  // the requests from before it are forgotten in the middle of the sweep,
  // which must hold still all the same.
  static_assert(SpeakerClock::kMemoryNs > 50 * kMs && SpeakerClock::kMemoryNs < 400 * kMs);
  Card dry{"ran dry"};
  dry.dryFrom = 188;
  dry.dryNs = 25 * kMs;
  cards.push_back(dry);
  return cards;
}

// The buffer a sample is rendered in: the first request at or past it.
const Request& RequestOf(const std::vector<Request>& requests, int64_t sample) {
  for (const Request& r : requests) {
    if (sample < r.position + r.count) return r;
  }
  return requests.back();
}

TEST(SpeakerClock, EveryEventSoundsAFixedTimeAfterItOnEveryCard) {
  const int lead = 360;
  const int64_t leadNs = lead * 1000000000LL / kRate;
  for (const Card& card : Cards()) {
    const std::vector<Request> requests = Requests(card, 4000 * kMs);
    SpeakerClock clock(kRate, lead);
    size_t next = 0;
    // Events every 37.3 ms from 1 s on; the placement settles before each, as
    // the speaker's does between sounds.
    for (int64_t eventNs = 1000 * kMs; eventNs < 3500 * kMs; eventNs += 37300000) {
      for (; next < requests.size() && requests[next].ns <= eventNs; ++next) {
        clock.Observe(requests[next].ns, requests[next].position);
      }
      clock.Settle();
      const int64_t sample = clock.SampleOf(eventNs);
      // Known before its sample is rendered: the buffer it falls in is asked
      // for after the event.
      EXPECT_GT(RequestOf(requests, sample).ns, eventNs) << card.name << " at " << eventNs;
      // Until the card's requests from before it ran dry are forgotten, events
      // sound that much later.
      const int64_t delay = HeardNs(card, requests, sample) - eventNs;
      EXPECT_GE(delay, card.queueNs) << card.name << " at " << eventNs;
      EXPECT_LE(delay, card.queueNs + card.earlyNs + card.dryNs + leadNs + 1000000000 / kRate)
          << card.name << " at " << eventNs;
    }
  }
}

TEST(SpeakerClock, ACardThatFellBehindIsFollowedWithinItsMemory) {
  // A sound server that ran dry plays everything from some sample on 25 ms
  // later, and asks that much later for it: events sound 25 ms later than
  // before until the requests from before are forgotten, then as before.
  Card card{"ran dry"};
  std::vector<Request> requests = Requests(card, 3000 * kMs);
  const int64_t dryFrom = 1000 * kMs;
  int64_t lastBefore = 0;
  for (Request& r : requests) {
    if (r.ns < dryFrom) lastBefore = r.ns;
    else r.ns += 25 * kMs;
  }
  SpeakerClock clock(kRate, 360);
  const int64_t leadNs = 360 * 1000000000LL / kRate;
  for (const Request& r : requests) {
    clock.Observe(r.ns, r.position);
    clock.Settle();
    const int64_t sample = clock.SampleOf(r.ns);
    const bool dry = r.ns >= dryFrom;
    const int64_t heardNs = PlayNs(sample) + (dry ? 25 * kMs : 0);
    const bool remembered = r.ns - SpeakerClock::kMemoryNs <= lastBefore;
    const int64_t expectedNs = card.queueNs + leadNs + (dry && remembered ? 25 * kMs : 0);
    // Nanosecond times of a few seconds are exact in a double.
    ASSERT_NEAR(static_cast<double>(heardNs - r.ns), static_cast<double>(expectedNs),
                1000000000 / kRate)
        << r.ns;
  }
}

TEST(SpeakerClock, ThePlacementHoldsStillUntilSettled) {
  SpeakerClock clock(kRate, 100);
  clock.Observe(1000 * kMs, 0);
  clock.Settle();
  const int64_t before = clock.SampleOf(1010 * kMs);
  EXPECT_EQ(before, 100 + 480);
  // Requests far ahead of the first: nothing moves before Settle.
  clock.Observe(1005 * kMs, 4800);
  EXPECT_EQ(clock.SampleOf(1010 * kMs), before);
  clock.Settle();
  EXPECT_EQ(clock.SampleOf(1010 * kMs), before + 4800 - 240);
  // Hours on, the sums stay exact.
  EXPECT_EQ(clock.SampleOf(1010 * kMs + 100LL * 3600 * 1000 * kMs) - clock.SampleOf(1010 * kMs),
            int64_t{100} * 3600 * kRate);
}

TEST(SpeakerClock, ACardIsAtPaceOnceItStopsRunningAheadOrHasRunAheadTooLong) {
  SpeakerClock clock(kRate, 360);
  // A sound server's first fill: 8 buffers at once, then a buffer each 5 ms.
  std::vector<bool> paced;
  for (int k = 0; k < 8; ++k) {
    clock.Observe(100 * kMs, k * 240);
    paced.push_back(clock.AtPace());
  }
  for (int k = 8; k < 11; ++k) {
    clock.Observe(100 * kMs + (k - 7) * 5 * kMs, k * 240);
    paced.push_back(clock.AtPace());
  }
  EXPECT_EQ(paced, std::vector<bool>(
                       {false, false, false, false, false, false, false, false, true, true, true}));
  // A card that asks twice as fast as it plays, for ever: after the longest
  // fill it is taken as it is, and stays so.
  SpeakerClock fast(kRate, 360);
  int64_t lastUnpaced = -1;
  for (int k = 0; k < 100; ++k) {
    fast.Observe(k * 5 * kMs, k * 480);
    if (!fast.AtPace()) lastUnpaced = k * 5 * kMs;
  }
  EXPECT_EQ(lastUnpaced, SpeakerClock::kLongestFillNs - 5 * kMs);
}

// --- The speaker on these cards ---

struct Event {
  int64_t timeNs;
  bool on;
  int hz;
  int64_t handedNs;  // when the game hands it over: its time, or later
};

// The samples the speaker renders on a card, each event handed over before
// the first request after it.
std::vector<int16_t> Play(const std::vector<Event>& events, const std::vector<Request>& requests) {
  SpeakerSynth synth(kRate, 240);
  std::vector<int16_t> out;
  size_t next = 0;
  for (const Request& r : requests) {
    for (; next < events.size() && events[next].handedNs <= r.ns; ++next) {
      const Event& e = events[next];
      if (e.on) synth.ToneOn(e.timeNs, e.hz);
      else synth.ToneOff(e.timeNs);
    }
    std::vector<int16_t> chunk(static_cast<size_t>(r.count));
    synth.Render(chunk.data(), r.count, r.ns);
    out.insert(out.end(), chunk.begin(), chunk.end());
  }
  return out;
}

// A sweep of 12 tones of 40 ms, 200 and 1000 Hz in turn, from 1 s on; the
// speaker goes off and on again 5 us apart between two tones, as the game does.
std::vector<Event> Sweep(int64_t startNs = 1000 * kMs) {
  std::vector<Event> events;
  for (int k = 0; k <= 12; ++k) {
    const int64_t at = startNs + k * 40 * kMs;
    events.push_back({at - 5000, false, 0, at - 5000});
    if (k < 12) events.push_back({at, true, k % 2 ? 1000 : 200, at});
  }
  events.erase(events.begin());
  return events;
}

// Where each tone of a sweep starts: the first sample of the sound, then each
// change between long (200 Hz) and short (1000 Hz) half-periods.
std::vector<int64_t> ToneStarts(const std::vector<int16_t>& samples) {
  std::vector<int64_t> starts;
  std::vector<int64_t> flips;  // samples where the sign changes
  for (size_t i = 1; i < samples.size(); ++i) {
    if (samples[i - 1] == 0 && samples[i] != 0 && starts.empty())
      starts.push_back(static_cast<int64_t>(i));
    if (samples[i] != 0 && samples[i - 1] != 0 && (samples[i] > 0) != (samples[i - 1] > 0)) {
      flips.push_back(static_cast<int64_t>(i));
    }
  }
  // Half-periods: 120 samples at 200 Hz (60 for the first, which starts at the
  // top of the wave), 24 at 1000 Hz. A change of tone is where the
  // half-periods change between the two.
  for (size_t f = 1; f + 1 < flips.size(); ++f) {
    const bool longBefore = flips[f] - flips[f - 1] > 40;
    const bool longAfter = flips[f + 1] - flips[f] > 40;
    if (longBefore != longAfter) starts.push_back(flips[f]);
  }
  return starts;
}

// The last sample that is not 0.
int64_t LastSound(const std::vector<int16_t>& samples) {
  int64_t last = -1;
  for (size_t i = 0; i < samples.size(); ++i) {
    if (samples[i] != 0) last = static_cast<int64_t>(i);
  }
  return last;
}

// Each run of sound, first and last sample, apart by more than a millisecond of 0.
std::vector<std::pair<int64_t, int64_t>> Sounds(const std::vector<int16_t>& samples) {
  std::vector<std::pair<int64_t, int64_t>> sounds;
  for (size_t i = 0; i < samples.size(); ++i) {
    if (samples[i] == 0) continue;
    const int64_t at = static_cast<int64_t>(i);
    if (sounds.empty() || at - sounds.back().second > kRate / 1000) sounds.push_back({at, at});
    sounds.back().second = at;
  }
  return sounds;
}

TEST(SpeakerTiming, TonesKeepTheirLengthsToTheSampleOnEveryCard) {
  const std::vector<Event> sweep = Sweep();
  const std::vector<int16_t> steady = Play(sweep, Requests(Card{"steady"}, 2500 * kMs));
  const int64_t steadyFirst = ToneStarts(steady).at(0);
  for (const Card& card : Cards()) {
    const std::vector<Request> requests = Requests(card, 2500 * kMs);
    const std::vector<int16_t> samples = Play(sweep, requests);
    const std::vector<int64_t> starts = ToneStarts(samples);
    ASSERT_EQ(starts.size(), 12u) << card.name << ": " << ::testing::PrintToString(starts);
    const int64_t delay = HeardNs(card, requests, starts[0]) - 1000 * kMs;
    EXPECT_GE(delay, card.queueNs) << card.name;
    EXPECT_LE(delay, card.queueNs + card.earlyNs + card.dryNs + 8 * kMs) << card.name;
    // From its first sample on, the same wave as on the steady card, to the
    // sample: every tone where it belongs, whatever the card did meanwhile.
    const size_t length = static_cast<size_t>(12 * 40 * kRate / 1000 + kRate / 1000);
    ASSERT_LE(static_cast<size_t>(starts[0]) + length, samples.size());
    EXPECT_TRUE(std::equal(samples.begin() + starts[0],
                           samples.begin() + starts[0] + static_cast<std::ptrdiff_t>(length),
                           steady.begin() + steadyFirst))
        << card.name;
    EXPECT_EQ(LastSound(samples) + 1 - starts[0], 12 * 40 * kRate / 1000 + kRate / 1000)
        << card.name << ": 480 ms and the fade";
  }
}

// The sound opens the device, and the card first takes its whole queue at once,
// playing its first sample almost at once: a sound placed by the card's first
// requests would start early and every event after it would come too late for
// its sample, each then sounding at the start of the next buffer.
TEST(SpeakerTiming, ASweepThatOpensTheDeviceKeepsItsLengthsThroughTheCardsFirstFill) {
  const std::vector<int16_t> steady = Play(Sweep(), Requests(Card{"steady"}, 2500 * kMs));
  const int64_t steadyFirst = ToneStarts(steady).at(0);
  const size_t length = static_cast<size_t>(12 * 40 * kRate / 1000 + kRate / 1000);
  const int64_t leadNs = 360 * 1000000000LL / kRate;
  // The card opens this long after the sweep's first tone (opening takes time).
  for (const int64_t openAfterNs : {4 * kMs, 20 * kMs}) {
    Card card{"opened at the sound"};
    card.opensNs = kStartNs - 2 * kMs;
    const int64_t sweepNs = card.opensNs - openAfterNs;
    const std::vector<Request> requests = Requests(card, 1500 * kMs);
    ASSERT_EQ(requests[7].ns, requests[0].ns) << "the card fills its queue at once";
    const std::vector<int16_t> samples = Play(Sweep(sweepNs), requests);
    const std::vector<int64_t> starts = ToneStarts(samples);
    ASSERT_EQ(starts.size(), 12u) << openAfterNs << ": " << ::testing::PrintToString(starts);
    ASSERT_LE(static_cast<size_t>(starts[0]) + length, samples.size());
    EXPECT_TRUE(std::equal(samples.begin() + starts[0],
                           samples.begin() + starts[0] + static_cast<std::ptrdiff_t>(length),
                           steady.begin() + steadyFirst))
        << openAfterNs << ": tones at " << ::testing::PrintToString(starts);
    // The first tone waits for the card's queue, as every later event does.
    const int64_t delay = HeardNs(card, requests, starts[0]) - sweepNs;
    EXPECT_GE(delay, card.queueNs) << openAfterNs;
    EXPECT_LE(delay, openAfterNs + card.queueNs + leadNs + 5 * kMs) << openAfterNs;
  }
}

TEST(SpeakerTiming, ALateRequestOrEventShiftsNoLaterEvent) {
  const std::vector<Event> sweep = Sweep();
  Card steady{"steady"};
  const std::vector<int16_t> onTime = Play(sweep, Requests(steady, 2500 * kMs));
  // A request 30 ms late in the middle of the sweep, the card catching up after it.
  Card stalled{"stalled"};
  stalled.lateNs = [](int k) { return k == 250 ? 30 * kMs : 0; };
  EXPECT_EQ(Play(sweep, Requests(stalled, 2500 * kMs)), onTime);

  // The game hands the sixth tone over 20 ms after its time: it starts late,
  // and the sweep still ends on its sample.
  std::vector<Event> late = sweep;
  for (Event& e : late) {
    if (e.on && e.timeNs == 1200 * kMs) e.handedNs += 20 * kMs;
  }
  std::stable_sort(late.begin(), late.end(),
                   [](const Event& a, const Event& b) { return a.handedNs < b.handedNs; });
  const std::vector<int16_t> handedLate = Play(late, Requests(steady, 2500 * kMs));
  const std::vector<int64_t> expected = ToneStarts(onTime);
  const std::vector<int64_t> got = ToneStarts(handedLate);
  ASSERT_EQ(got.size(), expected.size()) << ::testing::PrintToString(got);
  EXPECT_EQ(got[0], expected[0]) << ::testing::PrintToString(got)
                                 << ::testing::PrintToString(expected);
  EXPECT_GT(got[5], expected[5] + 10 * kRate / 1000);
  EXPECT_LE(got[5], expected[5] + 21 * kRate / 1000);
  EXPECT_EQ(LastSound(handedLate), LastSound(onTime));

  // Sounds apart: the one handed late starts late and ends on its sample, and
  // the next one is where it was.
  const std::vector<Event> apart = {
      {1000 * kMs, true, 440, 1000 * kMs}, {1100 * kMs, false, 0, 1100 * kMs},
      {1200 * kMs, true, 440, 1220 * kMs}, {1300 * kMs, false, 0, 1300 * kMs},
      {1400 * kMs, true, 440, 1400 * kMs}, {1500 * kMs, false, 0, 1500 * kMs}};
  std::vector<Event> apartOnTime = apart;
  for (Event& e : apartOnTime) e.handedNs = e.timeNs;
  const std::vector<std::pair<int64_t, int64_t>> want =
      Sounds(Play(apartOnTime, Requests(steady, 2000 * kMs)));
  const std::vector<std::pair<int64_t, int64_t>> sounds =
      Sounds(Play(apart, Requests(steady, 2000 * kMs)));
  ASSERT_EQ(want.size(), 3u);
  ASSERT_EQ(sounds.size(), 3u);
  EXPECT_EQ(sounds[0], want[0]);
  EXPECT_GT(sounds[1].first, want[1].first + 10 * kRate / 1000);
  EXPECT_LE(sounds[1].first, want[1].first + 21 * kRate / 1000);
  EXPECT_EQ(sounds[1].second, want[1].second);
  EXPECT_EQ(sounds[2], want[2]);
}

// A busy machine held the sound server up for 80 ms while the speaker was
// silent, so it ran dry and plays everything after that much later. A bell
// 150 ms on must not carry the step: it comes the usual time after its event,
// within the 60 ms a player may wait for a sound.
TEST(SpeakerTiming, ASoundSoonAfterTheServerRanDryComesOnTime) {
  Card card{"ran dry"};
  card.dryFrom = 178;  // the request of 900 ms
  card.dryNs = 80 * kMs;
  const int64_t leadNs = 360 * 1000000000LL / kRate;
  const int64_t bellNs = card.dryFrom * 5 * kMs + 10 * kMs + card.dryNs + 150 * kMs;
  const std::vector<Request> requests = Requests(card, 2000 * kMs);
  const std::vector<std::pair<int64_t, int64_t>> sounds = Sounds(Play(
      {{bellNs, true, 896, bellNs}, {bellNs + 125 * kMs, false, 0, bellNs + 125 * kMs}}, requests));
  ASSERT_EQ(sounds.size(), 1u);
  const int64_t delay = HeardNs(card, requests, sounds[0].first) - bellNs;
  EXPECT_GE(delay, card.queueNs);
  EXPECT_LE(delay, card.queueNs + leadNs + kMs);
  EXPECT_LE(delay, 60 * kMs);
}

}  // namespace
