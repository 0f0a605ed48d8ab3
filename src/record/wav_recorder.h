// The speaker of a run as a WAV file, 44.1 kHz mono 16-bit: the speaker's own
// synthesis, fed the run's sound events at the times on the clock the run went
// by (virtual on the headless host, real in the window), rendered as they come
// and written straight to the file, so a long run needs no memory for it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "hosts/speaker_synth.h"
#include "machine/run_observer.h"
#include "record/sndfile_library.h"

// Where the encoder writes: the file itself, or memory when the file cannot seek.
struct WavSink {
  std::FILE* file = nullptr;
  bool inMemory = false;
  std::string bytes;
  std::size_t pos = 0;
};

constexpr int kWavSampleRate = 44100;

class WavRecorder : public RunObserver {
 public:
  // Writes to file, which must stay open until Finish; it is not closed here.
  explicit WavRecorder(std::FILE* file);
  ~WavRecorder() override;
  WavRecorder(const WavRecorder&) = delete;
  WavRecorder& operator=(const WavRecorder&) = delete;

  void Speaker(SpeakerEvent event, int hz, uint64_t nowMs) override;

  // Renders the sound up to the end of the run at endMs and completes the file;
  // false when anything could not be written.
  bool Finish(uint64_t endMs);

  // Why the file could not be begun (libsndfile could not be loaded), or empty.
  const std::string& Problem() const { return sndfile_.Problem(); }

 private:
  // Renders every whole 10 ms block that ends by ms.
  void RenderUntil(uint64_t ms);
  void RenderBlock(int samples);

  SndfileLibrary sndfile_;
  WavSink sink_;
  SNDFILE* sound_ = nullptr;
  bool failed_ = false;
  SpeakerSynth synth_;
  int64_t blocks_ = 0;  // 10 ms blocks written
  std::vector<int16_t> buffer_;
};
