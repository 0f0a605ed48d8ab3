// The PC speaker as a sound card plays it: the game thread hands over timestamped
// on/off events, the audio thread turns them into a square wave, each event on
// its exact sample, so a tone lasts what the game meant whatever the threads do.
// The wave holds only the harmonics the sample rate can carry, and a sound fades in from its first
// sample and out from its last over a millisecond, as a speaker's cone never moved in a perfect
// step: no whine from high tones folding back, no click where a sound starts or stops.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>

#include "hosts/speaker_clock.h"
#include "hosts/window_options.h"

// The PC's timer runs at this rate; a tone is this divided by a whole divisor.
constexpr int kPitClockHz = 1193182;

// The sound card's format: 48 kHz, and 5 ms a buffer, a whole number of
// milliseconds, which a sound card that keeps time by sleeping (SDL's disk
// writer) can keep exactly. An event sounds a buffer and a half after the
// card's request, and the card's own queue comes on top: a sound server is
// asked for a queue of kSoundServerQueueMs, which keeps it playing through a
// wait of about that long for the sound thread; a server that ran dry adds its
// gap until the placement follows. Longer buffers would wake the sound thread
// less often while the speaker is silent, but every sound would come later
// after its key, and later still after a gap.
constexpr int kSpeakerSampleRate = 48000;
constexpr int kSpeakerBufferSamples = 240;
constexpr int kSoundServerQueueMs = 40;

// The frequency the speaker really gives for a request of hz: 1193182 / (1193182 div hz).
double SpeakerFrequency(int hz);

class SpeakerSynth {
 public:
  // The loudness is a percentage of kFullAmplitude; the default 25 gives 6000.
  static constexpr int kFullAmplitude = 24000;
  static constexpr int kDefaultVolume = kVolumeDefault;
  static constexpr int kBeepHz = 896;  // the BIOS bell: divisor 1331
  static constexpr int kBeepMs = 125;
  // A sound's fade in and out, in milliseconds.
  static constexpr int kFadeMs = 1;

  // bufferSamples is what the device asks for at a time: an event sounds one
  // buffer and a half past the device's request (see SpeakerClock), so that it
  // is known before its sample is rendered.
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
  // Samples from the device's request to an event's sound.
  int64_t LatencySamples() const { return clock_.LeadSamples(); }
  // 0 (silent) to 100; before the first Render.
  void SetVolume(int percent);

  // Since when (steady clock) the speaker has been silent with nothing queued
  // (0: from the start), or -1 while it sounds or has an event to play. Any thread.
  int64_t SilentSinceNs();
  // The device was closed and is opened again: the next Render ties the clocks
  // afresh, so an event that came meanwhile still sounds on its own sample when
  // the device opened within the lead, and the events after it keep their
  // spacing when it opened later. Not while a Render runs.
  void Restart();

 private:
  enum class Kind : uint8_t { On, Off, Beep };
  struct Event {
    int64_t timeNs;
    Kind kind;
    int hz;
  };

  void Push(const Event& event);
  void Apply(const Event& event, int64_t sample);
  bool OffIsBridged(int64_t offSample) const;
  void Fill(int16_t* out, int count);
  void NoteSilence(int64_t nowNs);

  std::mutex mutex_;
  std::deque<Event> handed_;   // under mutex_: from the game thread to the audio thread
  int64_t silentSinceNs_ = 0;  // under mutex_: see SilentSinceNs; silent from the start

  std::deque<Event> events_;  // the audio thread's, in order of time

  // Audio thread only.
  int rate_;
  double amplitude_;
  SpeakerClock clock_;
  int64_t pos_ = 0;       // samples rendered so far
  double toneStep_ = 0;   // the tone's phase advance per sample; 0 is silence
  double beepStep_ = 0;   // the bell's
  double step_ = 0;       // what the wave runs at: the last sound's, through its fade-out
  int harmonics_ = 1;     // odd harmonics in the wave at step_
  double phase_ = 0;      // 0..1, runs on across tones and buffers; 0 starts a sound
  double gain_ = 0;       // 0..1, the fade
  double fadeStep_;       // gain change per sample
  int64_t beepEnd_ = -1;  // sample where the bell stops, -1 when it is not sounding
  bool held_ = true;      // a sound waits for the card's first request or its pace
};
