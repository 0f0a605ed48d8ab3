// The narration leaving the program: --transcript as one of the run's files
// (a replay of the match says the same lines), and --speak where there is no
// speech to be had, which costs one line and nothing else.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/speech.h"
#include "support/scratch_dir.h"
#include "support/whole_program.h"
#include "support/x_session.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// A match to one point on seed 1: a shot backward into a building, the
// computer's answer, and the IBM coming down on itself.
const std::string kMatchKeys = "c1\r180\r100\r90\r10\rxy";

TEST(Transcript, HoldsTheMatchAndAReplayOfItSaysTheSame) {
  const ScratchDir dir;
  const Outcome played = Dskduel({"--headless", "--seed", "1", "--keys", kMatchKeys, "--transcript",
                                  dir.Path("played.txt"), "--record", dir.Path("match.ddr")});
  ASSERT_EQ(played.code, 0) << played.err;
  const std::string text = Slurp(dir.Path("played.txt"));
  const std::vector<std::string> lines = Lines(text);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(lines.front(), "DisketteDuel, version 1.0, by The DisketteDuel Team.");
  EXPECT_NE(
      std::find(lines.begin(), lines.end(), "The IBM is hit by its own diskette! IBM 0, Mac 1."),
      lines.end())
      << text;
  EXPECT_EQ(lines.back(), "Have a nice day!");

  const Outcome replayed = Dskduel(
      {"--headless", "--replay", dir.Path("match.ddr"), "--transcript", dir.Path("replayed.txt")});
  ASSERT_EQ(replayed.code, 0) << replayed.err;
  EXPECT_EQ(Slurp(dir.Path("replayed.txt")), text);
}

// A run cut short still leaves what was said up to its end.
TEST(Transcript, ARunCutShortKeepsWhatWasSaid) {
  const ScratchDir dir;
  const Outcome o =
      Dskduel({"--headless", "--seed", "1", "--keys", "c1\r4", "--transcript", dir.Path("t.txt")});
  EXPECT_EQ(o.code, 255) << o.err;
  const std::vector<std::string> lines = Lines(Slurp(dir.Path("t.txt")));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "4");
}

TEST(Transcript, SharingAFileWithAnotherOutputIsRefused) {
  const ScratchDir dir;
  const Outcome o = Dskduel({"--headless", "--keys", "c0\rxy", "--record", dir.Path("same"),
                             "--transcript", dir.Path("same")});
  EXPECT_EQ(o.code, 2);
  EXPECT_NE(o.err.find("--record and --transcript name the same file"), std::string::npos) << o.err;
  EXPECT_FALSE(std::filesystem::exists(dir.Path("same")));
}

// No speech server: the library's own address and server command lead nowhere,
// so that a machine that has speech-dispatcher neither speaks nor starts it.
TEST(Speak, WithoutSpeechDispatcherOneLineSaysSoAndTheGamePlays) {
  if (!std::filesystem::exists(DskDuelPath())) GTEST_SKIP() << DskDuelPath() << " is not built";
  const ScratchDir dir;
  const EnvChanges noServer = {{"SPEECHD_ADDRESS", "unix_socket:" + dir.Path("no-server")},
                               {"SPEECHD_CMD", dir.Path("no-command")}};
  const RunOutcome run = RunToEnd({DskDuelPath(), "--headless", "--seed", "1", "--keys", kMatchKeys,
                                   "--speak", "--transcript", dir.Path("t.txt")},
                                  noServer, dir.Dir().string());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::vector<std::string> errLines = Lines(run.err);
  ASSERT_EQ(errLines.size(), 1u) << run.err;
  EXPECT_EQ(errLines[0].rfind("dskduel: no speech (", 0), 0u) << run.err;
  EXPECT_NE(errLines[0].find("the game plays on without it"), std::string::npos) << run.err;
  EXPECT_EQ(Lines(Slurp(dir.Path("t.txt"))).back(), "Have a nice day!");
}

TEST(Speak, AMissingLibraryIsNamedOnOneLine) {
  const ScratchDir dir;
  const std::string missing = dir.Path("gone/libspeechd.so.2");
  const SpokenNarration speech(missing.c_str());
  EXPECT_FALSE(speech.Speaking());
  EXPECT_NE(speech.Problem().find(missing), std::string::npos) << speech.Problem();
  EXPECT_EQ(speech.Problem().find('\n'), std::string::npos);
}

}  // namespace
