// The real dskduel in a window on a private X server, played with xdotool: every
// screen shows exactly the pixels the headless runner gives for the same seed
// and keys; the text screen at the end; the speaker through SDL's disk audio
// driver. The ways a run is ended from outside are in endings_test.cpp.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/game_window_test.h"
#include "support/media_files.h"

namespace {

class WindowTest : public GameWindowTest {};

TEST_F(WindowTest, EveryScreenShowsThePixelsOfTheHeadlessRun) {
  constexpr uint32_t kSeed = 5;
  Start({"--seed", std::to_string(kSeed)});
  EXPECT_TRUE(ShowsAsHeadless(kSeed, "", "title"));
  // Each step: what is typed into the window (text, or xdotool key names), and
  // the same keys as a key script.
  const struct {
    std::string text;
    std::vector<std::string> keys;
    std::string script;
    std::string name;
  } steps[] = {
      {"i", {}, "i", "instructions"},
      {"x", {}, "ix", "title-again"},
      {"c", {}, "ixc", "points-prompt"},
      {"2", {"Return"}, "ixc2\\r", "first-scene"},
      {"45", {"Return"}, "ixc2\\r45\\r", "angle-typed"},
      {"60", {"Return"}, "ixc2\\r45\\r60\\r", "after-both-turns"},
  };
  for (const auto& step : steps) {
    if (!step.text.empty()) {
      ASSERT_TRUE(x_->Type(window_, step.text));
    }
    if (!step.keys.empty()) {
      ASSERT_TRUE(x_->Keys(window_, step.keys));
    }
    EXPECT_TRUE(ShowsAsHeadless(kSeed, step.script, step.name)) << step.name;
  }
}

TEST_F(WindowTest, TheTextScreenIsShownAndLeftOnTheTerminal) {
  constexpr uint32_t kSeed = 2;
  Start({"--seed", std::to_string(kSeed)});
  // No points to play: the match ends at once with the game-over box.
  ASSERT_TRUE(x_->Type(window_, "c0"));
  ASSERT_TRUE(x_->Keys(window_, {"Return"}));
  EXPECT_TRUE(ShowsAsHeadless(kSeed, "c0\\r", "game-over"));
  ASSERT_TRUE(x_->Type(window_, "x"));
  EXPECT_TRUE(ShowsAsHeadless(kSeed, "c0\\rx", "closing-screen"));
  ASSERT_TRUE(x_->Type(window_, "y"));
  EXPECT_EQ(game_->Wait(10000), 0);
  EXPECT_EQ(game_->Out(), "Have a nice day!\n");
}

// The frequency of a square wave from the spacing of its rising edges in [from, to).
double Frequency(const std::vector<int16_t>& samples, size_t from, size_t to, int rate) {
  size_t first = 0, last = 0;
  int edges = 0;
  for (size_t i = from + 1; i < to && i < samples.size(); ++i) {
    if (samples[i - 1] <= 0 && samples[i] > 0) {
      if (edges == 0) first = i;
      last = i;
      ++edges;
    }
  }
  return edges < 2 ? 0 : rate * (edges - 1) / static_cast<double>(last - first);
}

double TimerFrequency(int hz) { return 1193182.0 / (1193182 / hz); }

TEST_F(WindowTest, TheSweepOfAHitIsHeardAtTheTimersFrequencies) {
  // In this demo the first shot hits: a bell, then a sweep of 40 ms tones.
  constexpr uint32_t kSeed = 30;
  const std::string samplesPath = dir_ + "/samples.raw";
  const std::string logPath = dir_ + "/sound.log";
  Start({"--seed", std::to_string(kSeed), "--keys", "d1\\r", "--sound-log", logPath},
        {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", samplesPath}});
  // The match is over when the box is shown.
  EXPECT_TRUE(ShowsAsHeadless(kSeed, "d1\\r", "game-over"));
  ASSERT_TRUE(x_->CloseWindow(window_));
  EXPECT_EQ(game_->Wait(10000), 255);

  struct Tone {
    long ms;
    int hz;  // 0 for off
  };
  std::vector<Tone> events;
  std::istringstream log(Slurp(logPath));
  long bellMs = -1;
  for (std::string line; std::getline(log, line);) {
    std::istringstream words(line);
    long ms = 0;
    std::string what;
    int hz = 0;
    words >> ms >> what >> hz;
    if (what == "beep" && bellMs < 0) bellMs = ms;
    if (what == "tone") events.push_back({ms, hz});
    if (what == "off") events.push_back({ms, 0});
  }
  ASSERT_GE(bellMs, 0) << "no bell in the sound log";
  ASSERT_GT(events.size(), 20u) << "no sweep in the sound log";

  const std::vector<int16_t> samples = ReadRawSamples(samplesPath);
  size_t onset = 0;
  while (onset < samples.size() && samples[onset] == 0) ++onset;
  ASSERT_LT(onset, samples.size()) << "no sound was written";

  // The bell starts the sound; each tone is measured in its middle, away from
  // the edges the millisecond times of the log cannot place exactly.
  constexpr int kRate = 48000;
  int measured = 0;
  for (size_t i = 0; i + 1 < events.size(); ++i) {
    if (events[i].hz == 0) continue;
    const long from = events[i].ms - bellMs + 6;
    const long to = events[i + 1].ms - bellMs - 6;
    // The bell sounds over the first tones of the sweep.
    if (from < 125 + 2 || to - from < 20) continue;
    const double hz = Frequency(samples, onset + static_cast<size_t>(from) * kRate / 1000,
                                onset + static_cast<size_t>(to) * kRate / 1000, kRate);
    EXPECT_NEAR(hz, TimerFrequency(events[i].hz), 0.5) << "the tone at " << events[i].ms << " ms";
    ++measured;
  }
  EXPECT_GT(measured, 20);
}

}  // namespace
