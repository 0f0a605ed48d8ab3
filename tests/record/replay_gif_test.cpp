// The GIF of a kept match, made from its replay as the page makes it, is the
// file the program's --gif writes of the same run, byte for byte: a match
// played from a key script, and a replay with its player's waits, whether it
// ends by itself or its keys run out at a key wait.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "record/replay_file.h"
#include "record/replay_gif.h"
#include "support/whole_program.h"
#include "support/x_session.h"

namespace {

const std::vector<std::string> kFontDirs = {DD_SOURCE_DIR "/data/fonts"};

TEST(ReplayGif, IsTheGifOfTheSameRunByteForByte) {
  const std::string dir = FreshDir("replay-gif");
  struct Case {
    const char* what;
    std::vector<std::string> args;  // what --record keeps, or a replay file's text
    std::string replayText;
  };
  const std::vector<Case> cases = {
      {"a demo with the trace word, to its end",
       {"--seed", "5", "--keys", "d1\\r\\r\\r", "trace"},
       ""},
      {"a match stopped at a key wait",
       {"--seed", "8", "--skill", "3", "--keys", "c2\\r45\\r50\\r6"},
       ""},
      {"the player's waits, and keys used up",
       {},
       "dskduel-replay 2\nseed 77\nkeys c1\\r\nwaits 1500 640 233\nkeys 60\\r\nwaits 2000 120 90\n"
       "keys 55\\r\nwaits 10 20 30\n"},
  };
  for (const Case& c : cases) {
    const std::string replayPath = dir + "/match.ddr";
    if (c.replayText.empty()) {
      std::vector<std::string> args = {"--headless", "--record", replayPath};
      args.insert(args.end(), c.args.begin(), c.args.end());
      Dskduel(args);
    } else {
      std::ofstream(replayPath) << c.replayText;
    }
    Replay replay;
    std::string error;
    ASSERT_TRUE(LoadReplay(replayPath, replay, error)) << c.what << ": " << error;
    const Outcome native =
        Dskduel({"--headless", "--replay", replayPath, "--gif", dir + "/native.gif"});
    const std::string expected = Slurp(dir + "/native.gif");
    ASSERT_GT(expected.size(), 1000u) << c.what << ": " << native.code;
    const std::string made = MakeReplayGif(replay, kFontDirs);
    EXPECT_TRUE(made == expected) << c.what << ": " << made.size() << " bytes against "
                                  << expected.size();
  }
}

}  // namespace
