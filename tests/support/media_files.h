// Reading back the animated GIF (with giflib) and the WAV file (with
// libsndfile) a run writes, for tests and benchmarks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct GifFrame {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  int delayCs = 0;
  int disposal = 0;
  std::vector<uint8_t> composed;  // the whole picture once this frame is drawn
};

struct GifAnimation {
  bool ok = false;
  int width = 0;
  int height = 0;
  std::vector<uint32_t> palette;  // 0xRRGGBB, the global colour map
  bool loops = false;             // whether it carries a loop extension
  std::vector<GifFrame> frames;
  int TotalCs() const;
};

GifAnimation ReadGif(const std::string& path);

struct WavSound {
  bool ok = false;
  int rate = 0;
  int channels = 0;
  int format = 0;  // libsndfile's format word
  std::vector<int16_t> samples;
};

WavSound ReadWav(const std::string& path);

// The 16-bit samples of a raw sound file (SDL's disk driver writes one); none
// when the file is missing or empty.
std::vector<int16_t> ReadRawSamples(const std::string& path);

// The time of the sound log's "end" line: how long the run lasted on its clock.
uint64_t SoundLogEndMs(const std::string& log);
