// The animated GIF of a run, decoded with giflib: its frames compose to the
// screen the run ended on, its delays add up to the run's time, each frame
// stores only what changed, and the frame at a key wait is what a run whose
// keys end there leaves on the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "machine/palette.h"
#include "support/golden.h"
#include "support/media_files.h"
#include "support/whole_program.h"
#include "support/x_session.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

struct GifRun {
  int code = -1;
  GifAnimation gif;
  std::vector<uint8_t> screenshot;  // as the GIF shows it: 640 x 480
  uint64_t endMs = 0;
};

GifRun PlayWithGif(const std::string& dir, const std::string& keys,
                   std::vector<std::string> words = {}) {
  GifRun run;
  std::vector<std::string> args = {"--headless",
                                   "--seed",
                                   "5",
                                   "--keys",
                                   keys,
                                   "--gif",
                                   dir + "/run.gif",
                                   "--screenshot",
                                   dir + "/run.png",
                                   "--sound-log",
                                   dir + "/run.log"};
  args.insert(args.end(), words.begin(), words.end());
  run.code = Dskduel(args).code;
  run.gif = ReadGif(dir + "/run.gif");
  int width = 0;
  int height = 0;
  if (ReadIndexedPng(dir + "/run.png", run.screenshot, width, height)) {
    // The text screen's 640 x 400 stands at the top, black below.
    run.screenshot.resize(static_cast<std::size_t>(kWidth) * kHeight, 0);
  }
  run.endMs = SoundLogEndMs(Slurp(dir + "/run.log"));
  return run;
}

// The smallest rectangle where two pictures differ, as left, top, width, height.
std::vector<int> ChangedRect(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  int left = kWidth;
  int top = kHeight;
  int right = -1;
  int bottom = -1;
  for (int y = 0; y < kHeight; ++y) {
    const auto row = static_cast<std::ptrdiff_t>(y) * kWidth;
    if (std::equal(a.begin() + row, a.begin() + row + kWidth, b.begin() + row)) continue;
    for (int x = 0; x < kWidth; ++x) {
      const auto i = static_cast<std::size_t>(row + x);
      if (a[i] == b[i]) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return {0, 0, 1, 1};
  return {left, top, right - left + 1, bottom - top + 1};
}

TEST(Gif, TheAnimationEndsOnTheScreenAndLastsTheRunsTime) {
  struct Case {
    const char* what;
    std::string keys;
    std::vector<std::string> words;
    int code;
  };
  const std::vector<Case> cases = {
      {"a demo match ending on the text screen", "d1\\r\\r\\r", {}, 0},
      {"a traced match stopped at a key wait", "c9\\r45\\r50\\r55\\r60\\r", {"trace"}, 255},
  };
  const std::string dir = FreshDir("gif-whole-run");
  for (const Case& c : cases) {
    const GifRun run = PlayWithGif(dir, c.keys, c.words);
    EXPECT_EQ(run.code, c.code) << c.what;
    ASSERT_TRUE(run.gif.ok) << c.what;
    ASSERT_EQ(run.screenshot.size(), static_cast<std::size_t>(kWidth) * kHeight) << c.what;
    EXPECT_EQ(run.gif.width, kWidth);
    EXPECT_EQ(run.gif.height, kHeight);
    std::vector<uint32_t> vga;
    for (const Rgb& rgb : kVgaPalette)
      vga.push_back((uint32_t{rgb.r} << 16) | (uint32_t{rgb.g} << 8) | rgb.b);
    EXPECT_EQ(run.gif.palette, vga) << c.what;
    EXPECT_FALSE(run.gif.loops) << c.what << ": played once";
    ASSERT_GT(run.gif.frames.size(), 10u) << c.what;

    EXPECT_TRUE(run.gif.frames.back().composed == run.screenshot)
        << c.what << ": the last frame is the screen";
    EXPECT_GT(run.endMs, 1000u);
    EXPECT_EQ(static_cast<uint64_t>(run.gif.TotalCs()), (run.endMs + 5) / 10) << c.what;

    std::vector<uint8_t> before(static_cast<std::size_t>(kWidth) * kHeight, 0);
    std::size_t stored = 0;
    for (std::size_t i = 0; i < run.gif.frames.size(); ++i) {
      const GifFrame& f = run.gif.frames[i];
      EXPECT_EQ(f.disposal, 1) << c.what << " frame " << i;
      // The first frame is whole (outside it a viewer shows no background);
      // every other stores exactly the rectangle that changed.
      const std::vector<int> expected =
          i == 0 ? std::vector<int>{0, 0, kWidth, kHeight} : ChangedRect(before, f.composed);
      EXPECT_EQ((std::vector<int>{f.left, f.top, f.width, f.height}), expected)
          << c.what << ": frame " << i;
      stored += static_cast<std::size_t>(f.width) * static_cast<std::size_t>(f.height);
      before = f.composed;
    }
    EXPECT_LT(stored, run.gif.frames.size() * kWidth * kHeight / 4) << c.what;
  }
}

// The frame shown at a key wait of a longer run is the screen a run whose keys
// end at that wait leaves, and every frame before it is the same in both.
TEST(Gif, TheFrameAtAKeyWaitIsTheScreenOfARunStoppedThere) {
  const std::string full = "c9\\r45\\r50\\r60\\r70\\r";
  const std::vector<std::string> stops = {"", "c", "c9\\r45\\r", "c9\\r45\\r50\\r",
                                          "c9\\r45\\r50\\r6"};
  const std::string dir = FreshDir("gif-key-wait");
  const GifRun whole = PlayWithGif(dir, full);
  ASSERT_TRUE(whole.gif.ok);
  for (const std::string& stop : stops) {
    const GifRun part = PlayWithGif(dir, stop);
    ASSERT_TRUE(part.gif.ok) << stop;
    EXPECT_EQ(part.code, 255) << stop;
    const std::size_t n = part.gif.frames.size();
    ASSERT_LT(n, whole.gif.frames.size()) << stop;
    EXPECT_TRUE(whole.gif.frames[n - 1].composed == part.screenshot)
        << "the frame at the wait after '" << stop << "'";
    for (std::size_t i = 0; i + 1 < n; ++i) {
      EXPECT_TRUE(whole.gif.frames[i].composed == part.gif.frames[i].composed)
          << stop << " frame " << i;
      EXPECT_EQ(whole.gif.frames[i].delayCs, part.gif.frames[i].delayCs) << stop << " frame " << i;
    }
  }
}

}  // namespace
