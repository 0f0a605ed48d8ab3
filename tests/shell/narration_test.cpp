// The words the game says about its screen, heard over whole headless matches:
// a match's lines in order, the words each kind of flight ends with, and a run
// that is the same picture for picture and tone for tone whether anyone
// listens or not.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "shell/shell.h"
#include "support/test_rig.h"

namespace {

struct Heard {
  std::string text;
  Urgency urgency;
};

class Listener : public RunObserver {
 public:
  void Narrated(std::string_view text, Urgency urgency) override {
    heard.push_back({std::string(text), urgency});
  }
  std::vector<Heard> heard;
};

struct ListenedRun {
  int exitCode = -1;
  std::vector<Heard> heard;
  std::vector<uint8_t> pixels;
  std::string soundLog;
  uint64_t virtualMs = 0;
  MatchState match;
  Playfield playfield;
};

ListenedRun PlayListening(const std::string& keys, uint32_t seed, bool listen = true) {
  std::vector<HostKey> script;
  std::string error;
  EXPECT_TRUE(ParseKeyScript(keys, script, error)) << error;
  HeadlessHost host(script);
  host.SetQuiet(true);
  std::ostringstream soundLog;
  Listener listener;
  MachineOptions options;
  options.console.seed = seed;
  options.console.soundLog = &soundLog;
  if (listen) options.console.observers = {&listener};
  options.fontDirs = {DD_BINARY_DIR, std::string(DD_SOURCE_DIR) + "/data/fonts"};
  Machine machine(host, std::move(options));
  Game game(machine);
  ListenedRun run;
  run.exitCode = TestRig::ExitCodeOf([&] { RunProgram(game); });
  machine.console.EndSoundLog();
  run.heard = listener.heard;
  const uint8_t* pixels = machine.graph.Pixels();
  run.pixels.assign(pixels, pixels + kScreenWidth * kScreenHeight);
  run.soundLog = soundLog.str();
  run.virtualMs = host.NowMs();
  run.match = game.match;
  run.playfield = game.playfield;
  return run;
}

std::vector<std::string> Texts(const std::vector<Heard>& heard) {
  std::vector<std::string> texts;
  for (const Heard& h : heard) texts.push_back(h.text);
  return texts;
}

// A whole match to one point on seed 1: the instructions, a first shot thrown
// backward, the computer's answer, a field typed wrong and cleared, and the
// IBM coming down on itself. The distances were checked against the picture.
TEST(Narration, AWholeMatchInOrder) {
  const ListenedRun run = PlayListening("ixc1\r180\r100\r9a\b90\r10\rxy", 1);
  ASSERT_EQ(run.exitCode, 0);
  const std::vector<std::string> expected = {
      "DisketteDuel, version 1.0, by The DisketteDuel Team.",
      "Play with Computer: C, Two players: T, Demo: D, or see Instructions: I?",
      "I: instructions.",
      "The object of the game is to hit the other computer with the flying diskette. The disk "
      "is aimed by giving an angle in degrees and a velocity in meters per second. Zero "
      "degrees is horizontally toward your opponent and ninety degrees will shoot the disk "
      "straight up. To spice up the action, wind is added with random velocities. The "
      "direction of the wind is indicated by the arrow below the score box.",
      "Command Line Parameters DSKDUEL %1 %2 \"trace\" : the path of the projectile is left "
      "on the screen. \"maccheat\" : the Mac will aim directly at the IBM if the Mac is lower "
      "than the IBM (only works for games against the computer or the demo)",
      "Any key goes back to the title.",
      "DisketteDuel, version 1.0, by The DisketteDuel Team.",
      "Play with Computer: C, Two players: T, Demo: D, or see Instructions: I?",
      "C: play with the computer. You are the IBM, on the left; the computer plays the Mac.",
      "Play game to how many points?",
      "1",
      "A match to 1 point.",
      "New scene: the Mac stands 370 metres to the right of the IBM and 62 metres lower than the "
      "IBM.",
      "The tallest building between them is 53 metres higher than the IBM's roof.",
      "Score: IBM 0, Mac 0.",
      "Wind to the left, moderate.",
      "IBM, please enter angle.",
      "1",
      "8",
      "0",
      "Angle 180.",
      "Please enter velocity.",
      "1",
      "0",
      "0",
      "Velocity 100.",
      "The diskette hits a building 71 metres behind the IBM.",
      "The Mac throws.",
      "The diskette hits a building 335 metres short of the IBM.",
      "IBM, please enter angle.",
      "9",
      "a",
      "cleared",
      "9",
      "0",
      "Angle 90.",
      "Please enter velocity.",
      "1",
      "0",
      "Velocity 10.",
      "The IBM is hit by its own diskette! IBM 0, Mac 1.",
      "Game over: the Mac wins, IBM 0, Mac 1. Any key goes on.",
      "If you enjoyed DISKETTEDUEL, please send $10 to The DisketteDuel Team, RE: DisketteDuel, "
      "or to The DisketteDuel Team, RE: DisketteDuel.",
      "Have a nice day!",
  };
  EXPECT_EQ(Texts(run.heard), expected);
  // Only the hit and the result cut in.
  for (const Heard& h : run.heard) {
    const bool urgent =
        h.text.find(" is hit") != std::string::npos || h.text.starts_with("Game over");
    EXPECT_EQ(h.urgency, urgent ? Urgency::Assertive : Urgency::Polite) << h.text;
  }
}

// Saying is not doing: the same matches with and without a listener end on the
// same picture, the same sound log and the same virtual time.
TEST(Narration, ListeningChangesNothingInTheRun) {
  for (const auto& [keys, seed] :
       std::vector<std::pair<std::string, uint32_t>>{{"d3\rxy", 4},
                                                     {"t2\r45\r60\r30\r70\r90\r10\r90\r10\rxy", 2},
                                                     {"c1\r\r\r90\r10\rxy", 9}}) {
    const ListenedRun heard = PlayListening(keys, seed, true);
    const ListenedRun unheard = PlayListening(keys, seed, false);
    ASSERT_FALSE(heard.heard.empty());
    EXPECT_EQ(heard.exitCode, unheard.exitCode) << keys;
    EXPECT_EQ(heard.pixels, unheard.pixels) << keys;
    EXPECT_EQ(heard.soundLog, unheard.soundLog) << keys;
    EXPECT_EQ(heard.virtualMs, unheard.virtualMs) << keys;
  }
}

}  // namespace
