// The PC speaker as a sound card plays it: the game thread hands over timestamped
// on/off events, the audio thread turns them into a square wave, each event on
// its exact sample, so a tone lasts what the game meant whatever the threads do.
// The wave holds only the harmonics the sample rate can carry, and a sound fades in from its first sample
// and out from its last over a millisecond, as a speaker's cone never moved in a
// perfect step: no whine from high tones folding back, no click where a sound
// starts or stops.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>

// The PC's timer runs at this rate; a tone is this divided by a whole divisor.
constexpr int kPitClockHz = 1193182;

// The sound card's format: 48 kHz, and 20 ms a buffer: few wake-ups while the
// speaker is silent, and a whole number of milliseconds, which a sound card that
// keeps time by sleeping (SDL's disk writer) can keep exactly. A sound server
// that asks for a buffer when half of one is left plays an event 40 to 60 ms
// after it happened; a larger buffer would make that longer than a player
// accepts (a 40 ms one, tried through a sound server, also started sounds up to
// 170 ms late on a loaded machine).
constexpr int kSpeakerSampleRate = 48000;
constexpr int kSpeakerBufferSamples = 960;

// The frequency the speaker really gives for a request of hz: 1193182 / (1193182 div hz).
double SpeakerFrequency(int hz);

class SpeakerSynth {
 public:
  // The loudness is a percentage of kFullAmplitude; the default 25 gives 6000.
  static constexpr int kFullAmplitude = 24000;
  static constexpr int kDefaultVolume = 25;
  static constexpr int kBeepHz = 896;  // the BIOS bell: divisor 1331
  static constexpr int kBeepMs = 125;
  // A sound's fade in and out, in milliseconds.
  static constexpr int kFadeMs = 1;

  // bufferSamples is what the device asks for at a time: an event sounds one
  // buffer and a half after it happened, so that it is known before its sample
  // is rendered.
  SpeakerSynth(int sampleRate, int bufferSamples);

  // Game thread; timeNs is on the steady clock. A tone sounds until the next event.
  void ToneOn(int64_t timeNs, int hz);
  void ToneOff(int64_t timeNs);
  // The bell: kBeepHz for kBeepMs. It sounds over any tone, which goes on (or
  // starts or stops) underneath and is heard again when the bell ends.
  void Beep(int64_t timeNs);

  // Audio thread: writes the next count samples. nowNs is when the device asked
  // for them; it ties the steady clock to the sample count.
  void Render(int16_t* out, int count, int64_t nowNs);

  int SampleRate() const { return rate_; }
  // Samples from an event to its sound while the device keeps its pace.
  int64_t LatencySamples() const { return baseLatency_; }
  // 0 (silent) to 100; before the first Render.
  void SetVolume(int percent);

  // Since when (steady clock) the speaker has been silent with nothing queued
  // (0: from the start), or -1 while it sounds or has an event to play. Any thread.
  int64_t SilentSinceNs();
  // The device was closed and is opened again: the next Render ties the clocks
  // afresh, so an event that came meanwhile still sounds on its own sample when
  // the device opened within the latency. Not while a Render runs.
  void Restart();

 private:
  enum class Kind : uint8_t { On, Off, Beep };
  struct Event {
    int64_t timeNs;
    Kind kind;
    int hz;
  };

  void Push(const Event& event);
  int64_t SampleOf(int64_t timeNs) const;
  void Apply(const Event& event, int64_t sample);
  bool OffIsBridged(int64_t offSample) const;
  void Fill(int16_t* out, int count);

  std::mutex mutex_;
  std::deque<Event> events_;

  // Audio thread only (under mutex_ while rendering).
  int rate_;
  double amplitude_;
  int64_t baseLatency_;
  int64_t maxLatency_;
  int64_t latency_;          // samples between an event's time and its sample
  int64_t pos_ = 0;          // samples rendered so far
  int64_t anchorSample_ = 0; // the sample count at anchorNs_
  int64_t anchorNs_ = 0;
  bool anchored_ = false;
  double toneStep_ = 0;      // the tone's phase advance per sample; 0 is silence
  double beepStep_ = 0;      // the bell's
  double step_ = 0;          // what the wave runs at: the last sound's, through its fade-out
  int harmonics_ = 1;        // odd harmonics in the wave at step_
  double phase_ = 0;         // 0..1, runs on across tones and buffers; 0 starts a sound
  double gain_ = 0;          // 0..1, the fade
  double fadeStep_;          // gain change per sample
  int64_t beepEnd_ = -1;     // sample where the bell stops, -1 when it is not sounding
  int64_t silentSinceNs_ = 0;  // see SilentSinceNs; silent from the start
};
