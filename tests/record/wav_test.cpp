// The speaker as a WAV file, measured from its samples: every sound starts and
// stops on the sample its logged time gives, silence is silence, and each
// tone's pitch, found from its zero crossings, is the one the log names.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "hosts/speaker_synth.h"
#include "support/media_files.h"
#include "support/whole_program.h"
#include "support/x_session.h"

namespace {

constexpr int kRate = 44100;

int64_t SampleAt(uint64_t ms) { return static_cast<int64_t>((ms * kRate + 500) / 1000); }

// What the log says the speaker does at every sample: 0 for silence, else the
// frequency asked for. The bell sounds over any tone for its 125 ms.
std::vector<int> ExpectedPitch(const std::string& log, std::size_t samples) {
  std::vector<int> pitch(samples, 0);
  std::istringstream lines(log);
  std::string line;
  int tone = 0;
  int64_t from = 0;
  const auto fill = [&](int64_t to) {
    for (int64_t s = from; s < to && s < static_cast<int64_t>(samples); ++s) {
      if (pitch[static_cast<std::size_t>(s)] >= 0) pitch[static_cast<std::size_t>(s)] = tone;
    }
  };
  std::vector<std::pair<int64_t, int64_t>> bells;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    uint64_t ms = 0;
    std::string what;
    words >> ms >> what;
    const int64_t at = SampleAt(ms);
    fill(at);
    from = at;
    if (what == "tone") words >> tone;
    if (what == "off") tone = 0;
    if (what == "beep") bells.push_back({at, at + int64_t{kRate} * SpeakerSynth::kBeepMs / 1000});
  }
  fill(static_cast<int64_t>(samples));
  for (const auto& [start, end] : bells) {
    for (int64_t s = start; s < end && s < static_cast<int64_t>(samples); ++s) {
      pitch[static_cast<std::size_t>(s)] = SpeakerSynth::kBeepHz;
    }
  }
  return pitch;
}

TEST(Wav, TheSamplesSoundWhatTheSoundLogSays) {
  const std::string dir = FreshDir("wav-run");
  // A demo point: the bells of the throws, and the explosion's falling sweep.
  const Outcome o = Dskduel({"--headless", "--seed", "3", "--keys", "d1\\r\\r\\r", "--wav",
                             dir + "/run.wav", "--sound-log", dir + "/run.log"});
  ASSERT_EQ(o.code, 0) << o.err;
  const std::string log = Slurp(dir + "/run.log");
  const WavSound wav = ReadWav(dir + "/run.wav");
  ASSERT_TRUE(wav.ok);
  EXPECT_EQ(wav.rate, kRate);
  EXPECT_EQ(wav.channels, 1);
  EXPECT_EQ(wav.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  const uint64_t endMs = SoundLogEndMs(log);
  ASSERT_EQ(static_cast<int64_t>(wav.samples.size()), SampleAt(endMs)) << "the file lasts the run";

  const std::vector<int> pitch = ExpectedPitch(log, wav.samples.size());
  // Each sound starts on its sample and ends there too: what follows is its
  // fade (a millisecond) and then silence, exactly zero. A sounding wave
  // crosses zero, but never rests there.
  const std::size_t fade = kRate * SpeakerSynth::kFadeMs / 1000 + 1;
  std::size_t sounding = 0;
  std::size_t silentFrom = 0;  // where the last sound's fade is over
  for (std::size_t s = 0; s < wav.samples.size(); ++s) {
    if (pitch[s] == 0) {
      if (s >= silentFrom) {
        ASSERT_EQ(wav.samples[s], 0) << "silence at sample " << s;
      }
      continue;
    }
    if (s == 0 || pitch[s - 1] == 0) {
      ASSERT_NE(wav.samples[s], 0) << "a sound starts at sample " << s;
      if (s > 0) {
        EXPECT_EQ(wav.samples[s - 1], 0) << "and not before, at sample " << s;
      }
    }
    ASSERT_FALSE(s > 0 && pitch[s - 1] != 0 && wav.samples[s] == 0 && wav.samples[s - 1] == 0)
        << "a drop-out at sample " << s;
    if (s + 1 == wav.samples.size() || pitch[s + 1] == 0) {
      ASSERT_NE(wav.samples[s], 0) << "a sound lasts to sample " << s;
      silentFrom = s + 1 + fade;
    }
    ++sounding;
  }
  EXPECT_GT(sounding, static_cast<std::size_t>(kRate)) << "more than a second of sound";

  // Each stretch of one pitch long enough to hold a few periods: its frequency
  // from the first and last rising zero crossings.
  int measured = 0;
  std::size_t start = 0;
  for (std::size_t s = 1; s <= pitch.size(); ++s) {
    if (s < pitch.size() && pitch[s] == pitch[start]) continue;
    const int hz = pitch[start];
    if (hz > 0 && s - start > static_cast<std::size_t>(kRate / 50)) {
      std::vector<std::size_t> rising;
      for (std::size_t i = start + 1; i < s; ++i) {
        if (wav.samples[i - 1] < 0 && wav.samples[i] >= 0) rising.push_back(i);
      }
      ASSERT_GE(rising.size(), 3u) << hz << " Hz at sample " << start;
      const double found = static_cast<double>(rising.size() - 1) * kRate /
                           static_cast<double>(rising.back() - rising.front());
      EXPECT_NEAR(found, SpeakerFrequency(hz), SpeakerFrequency(hz) * 0.003)
          << hz << " Hz at sample " << start;
      ++measured;
    }
    start = s;
  }
  EXPECT_GT(measured, 20) << "the sweep's tones and the bells";
}

// A pipe cannot go back to fill in the header's sizes; what comes out of it is
// still the whole file.
TEST(Wav, ThroughAPipeTheFileIsTheSame) {
  const std::string dir = FreshDir("wav-pipe");
  const std::string run = DskDuelPath() + " --headless --seed 3 --keys 'd1\\r\\r\\r' --wav ";
  ASSERT_EQ(std::system((run + dir + "/file.wav").c_str()), 0);
  ASSERT_EQ(std::system((run + "/dev/stdout | cat > " + dir + "/piped.wav").c_str()), 0);
  const std::string file = Slurp(dir + "/file.wav");
  EXPECT_GT(file.size(), 44u);
  EXPECT_TRUE(file == Slurp(dir + "/piped.wav"));
}

TEST(Wav, AnOutputThatCannotBeWrittenIsRefusedBeforeTheRun) {
  const std::string dir = FreshDir("wav-unwritable");
  for (const char* option : {"--wav", "--gif", "--record"}) {
    const Outcome o = Dskduel({"--headless", option, dir + "/missing/file"});
    EXPECT_EQ(o.code, 2) << option;
    EXPECT_NE(o.err.find("cannot open"), std::string::npos) << o.err;
    const Outcome same =
        Dskduel({"--headless", option, dir + "/one", "--screenshot", dir + "/one"});
    EXPECT_EQ(same.code, 2) << option;
    EXPECT_NE(same.err.find("name the same file"), std::string::npos) << same.err;
  }
}

}  // namespace
