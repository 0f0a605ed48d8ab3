// The program around the game: whole headless runs through the command line,
// the files they leave behind, the exit codes, and the in-process run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/run.h"
#include "hosts/headless/headless_host.h"
#include "hosts/screenshot.h"
#include "support/scratch_dir.h"
#include "support/test_rig.h"
#include "support/whole_program.h"

namespace {

// A scratch folder of its own for every test.
class RunTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return scratch_.Path(name); }

  // Each test gets its own fixture object and so its own folder. This member must stay above dir_,
  // because members are initialised in the order they are declared and dir_ refers into this one.
  ScratchDir scratch_;
  const std::filesystem::path& dir_ = scratch_.Dir();
};

// The folders named in the path do not exist, so the open fails for each option in turn. The exit
// code alone would not tell when that happened, so the missing end-of-script message is checked
// too.
TEST_F(RunTest, AnOutputFileThatCannotBeOpenedEndsWith2BeforeTheRun) {
  for (const char* option : {"--screenshot", "--text-dump", "--sound-log"}) {
    const Outcome o = Dskduel({"--headless", option, Path("missing/dir/file")});
    EXPECT_EQ(o.code, 2) << option;
    EXPECT_NE(o.err.find("cannot open"), std::string::npos) << o.err;
    EXPECT_EQ(o.err.find("key script ends here"), std::string::npos) << "the run never started";
    EXPECT_EQ(o.out, "");
  }
}

// An unknown option, a seed that is not a number and an unknown escape in the key script each give
// 2. The doubled backslash is C++ spelling: the program receives \z.
TEST_F(RunTest, MistakesHelpAndVersionEndBeforeTheRun) {
  EXPECT_EQ(Dskduel({"--headless", "--bogus"}).code, 2);
  EXPECT_EQ(Dskduel({"--headless", "--seed", "x"}).code, 2);
  EXPECT_EQ(Dskduel({"--headless", "--keys", "\\z"}).code, 2);
  const Outcome help = Dskduel({"--headless", "--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("--screenshot"), std::string::npos);
  const Outcome version = Dskduel({"--version", "--headless"});
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out, "dskduel 1.0\n");
}

TEST_F(RunTest, ARunEndingInGraphicsLeavesTheFrameAndTheSoundLog) {
  const Outcome o = Dskduel({"--headless", "--seed", "5", "--screenshot", Path("shot.png"),
                             "--text-dump", Path("dump.txt"), "--sound-log", Path("sound.log")});
  EXPECT_EQ(o.code, 255) << "the title menu waits for a key the script does not have";
  EXPECT_EQ(o.err, "dskduel: the key script ends here, at a key wait (exit code 255)\n");
  EXPECT_EQ(o.out, "") << "headless runs keep the terminal clean";

  // The same seed and the same empty script are played again inside the test process, which gives
  // the pixels and the sound log to expect. This works only while a run depends on nothing but its
  // seed, arguments and keys.
  const RunResult same = PlayHeadless("", {}, 5);
  ASSERT_TRUE(same.graphicsOpen);
  std::vector<uint8_t> expectedPng;
  {
    // The expected pixels go through WritePng as well, so the two files can be compared byte for
    // byte. The file has to be closed before Slurp reads it, or its last bytes could still be in
    // the stdio buffer.
    std::FILE* file = std::fopen(Path("expected.png").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(WritePng(file, same.pixels.data(), kScreenWidth, kScreenHeight));
    std::fclose(file);
  }
  EXPECT_EQ(Slurp(Path("shot.png")), Slurp(Path("expected.png")));
  // While graphics are open the text dump still has its 25 lines, all of them empty.
  EXPECT_EQ(Slurp(Path("dump.txt")), std::string(25, '\n'));
  const std::string log = Slurp(Path("sound.log"));
  EXPECT_EQ(log, same.soundLog);
  const std::string last = std::to_string(same.virtualMs) + " end\n";
  // Without this check a log shorter than the expected last line would make the unsigned
  // subtraction below wrap round to a huge position.
  ASSERT_GE(log.size(), last.size());
  EXPECT_EQ(log.substr(log.size() - last.size()), last);
}

TEST_F(RunTest, ARunEndingInTextModeLeavesTheTextScreen) {
  const Outcome o = Dskduel({"--headless", "--keys", "\\e", "--screenshot", Path("shot.png"),
                             "--text-dump", Path("dump.txt"), "--sound-log", Path("sound.log")});
  EXPECT_EQ(o.code, 1) << "Esc at the title menu";
  const RunResult same = PlayHeadless("\\e");
  ASSERT_FALSE(same.graphicsOpen);
  // This run ends with graphics closed, so the expected picture is drawn from the text cells and
  // has the text screen's pixel size, not the graphics one.
  const std::vector<uint8_t> dots = RenderTextScreen(same.text);
  {
    std::FILE* file = std::fopen(Path("expected.png").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(WritePng(file, dots.data(), kTextPixelWidth, kTextPixelHeight));
    std::fclose(file);
  }
  EXPECT_EQ(Slurp(Path("shot.png")), Slurp(Path("expected.png")));
  EXPECT_EQ(Slurp(Path("dump.txt")), TextDump(same.text));
  // The log's end line carries the virtual time, and 0 with nothing before it means no sound was
  // logged and no virtual time had passed.
  EXPECT_EQ(Slurp(Path("sound.log")), "0 end\n");
}

TEST_F(RunTest, AFinishedMatchEndsWith0OnTheFarewellLine) {
  // The game against the computer for 0 points: the match is over at once; a
  // key ends the game-over wait and another the closing screen.
  const Outcome o = Dskduel(
      {"trace", "--headless", "--keys=c0\\rxy", "--seed", "2", "--text-dump", Path("dump.txt")});
  EXPECT_EQ(o.code, 0) << o.err;
  const std::string dump = Slurp(Path("dump.txt"));
  // The farewell is row 1 and the other 24 rows are blank, which makes 25 line feeds in all.
  EXPECT_EQ(dump, "Have a nice day!\n" + std::string(24, '\n'));
}

TEST(PlayHeadlessRun, PlaysAWholeRunQuietlyAndGivesItsExitCode) {
  const auto keys = [](const std::string& script) {
    std::vector<HostKey> parsed;
    std::string error;
    // EXPECT_TRUE is needed here, since ASSERT_TRUE returns without a value and would not compile
    // in a lambda that returns the keys.
    EXPECT_TRUE(ParseKeyScript(script, parsed, error)) << error;
    return parsed;
  };
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  // All four runs share one capture of stdout and stderr, so a single stray character from one of
  // them fails the two checks at the end.
  EXPECT_EQ(PlayHeadlessRun(1, {}, keys("")), 255);
  EXPECT_EQ(PlayHeadlessRun(1, {}, keys("\\e")), 1);
  EXPECT_EQ(PlayHeadlessRun(1, {}, keys("\\B")), 255);
  EXPECT_EQ(PlayHeadlessRun(7, {"trace", "maccheat"}, keys("c0\\rxy")), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
