// The computer's levels above the first: each correction follows where the
// side's own last shot went, a new scene starts afresh, the cheat word still
// wins, and the draws keep a match its seed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flight/flight.h"
#include "playfield/playfield.h"
#include "shell/shell.h"
#include "shot/shot.h"
#include "support/test_rig.h"

namespace {

constexpr uint16_t kIbmPrompt = 5;
constexpr uint16_t kMacPrompt = 329;

// A rig at the given level with the IBM and the Mac on level roofs, 412 pixels
// apart, in a scene of its own.
struct SkillRig {
  explicit SkillRig(int skill, std::vector<std::string> words = {}) : rig("", std::move(words), 3) {
    rig.OpenGraphics();
    rig.game.console.Randomize();
    rig.game.skill = skill;
    rig.game.scenesBuilt = 1;
    rig.game.playfield.ibmPos = {101, 300};
    rig.game.playfield.macPos = {513, 300};
    rig.game.playfield.buildingTop.fill(400);
  }
  // The side's next shot, as EnterShot takes it: the angle first, then the velocity.
  void Aim(uint16_t promptX, double& angle, double& velocity) {
    angle = ComputerAngle(rig.game, promptX);
    velocity = ComputerVelocity(rig.game, promptX);
  }
  // Says where the side's last shot ended, as FlyDisk would.
  void Landed(int side, int x, int y, bool leftScreen = false) {
    rig.game.flightEnds[static_cast<std::size_t>(side)] = FlightEnd{true, leftScreen, x, y};
  }
  TestRig rig;
};

// After a short throw the next is faster, after a long one slower, and a throw
// that went off the far edge counts as long: for every learning level and both sides.
TEST(ComputerSkill, TheNextThrowCorrectsTowardTheTarget) {
  struct Miss {
    const char* what;
    int dx;  // forward of the target's corner, pixels
    bool leftScreen;
    bool faster;
  };
  const Miss misses[] = {
      {"short", -150, false, true},
      {"long", +120, false, false},
      {"off the far edge", +200, true, false},
  };
  for (int skill = 2; skill <= 5; ++skill) {
    for (const Miss& miss : misses) {
      for (const uint16_t prompt : {kIbmPrompt, kMacPrompt}) {
        SCOPED_TRACE(std::string("level ") + std::to_string(skill) + ", " + miss.what + ", " +
                     (prompt == kMacPrompt ? "Mac" : "IBM"));
        SkillRig s(skill);
        const int side = prompt == kMacPrompt ? 1 : 0;
        const int direction = side == 0 ? 1 : -1;
        const ScreenPos target =
            side == 0 ? s.rig.game.playfield.macPos : s.rig.game.playfield.ibmPos;
        double angle = 0, velocity = 0;
        s.Aim(prompt, angle, velocity);
        // The end lies at the target's own height, so nothing but the speed was wrong.
        s.Landed(side, target.x + direction * miss.dx, target.y, miss.leftScreen);
        double nextAngle = 0, nextVelocity = 0;
        s.Aim(prompt, nextAngle, nextVelocity);
        EXPECT_EQ(nextAngle, angle);
        if (miss.faster) {
          EXPECT_GT(nextVelocity, velocity);
        } else {
          EXPECT_LT(nextVelocity, velocity);
        }
        EXPECT_EQ(nextVelocity, std::round(nextVelocity)) << "a whole number, as typed";
      }
    }
  }
}

// A throw that struck the wall right in front of the thrower is no matter of
// speed: from level 3 on the next one goes steeper.
TEST(ComputerSkill, AThrowStoppedByABuildingGoesSteeper) {
  for (int skill = 3; skill <= 5; ++skill) {
    SCOPED_TRACE(skill);
    SkillRig s(skill);
    double angle = 0, velocity = 0;
    s.Aim(kMacPrompt, angle, velocity);
    s.Landed(1, 500, 280);
    double nextAngle = 0, nextVelocity = 0;
    s.Aim(kMacPrompt, nextAngle, nextVelocity);
    EXPECT_GE(nextAngle, angle + 10);
    EXPECT_LE(nextAngle, 80);
  }
}

// Both sides learn apart: the IBM's miss says nothing about the Mac's next throw,
// and a new scene forgets the old one's shots.
TEST(ComputerSkill, EachSideAndSceneKeepsItsOwnShots) {
  SkillRig a(4);
  SkillRig b(4);
  double angle = 0, velocity = 0;
  a.Aim(kMacPrompt, angle, velocity);
  double twinAngle = 0, twinVelocity = 0;
  b.Aim(kMacPrompt, twinAngle, twinVelocity);
  ASSERT_EQ(velocity, twinVelocity);

  // The IBM throws and misses in one rig only; the Mac's second throws agree.
  a.Aim(kIbmPrompt, angle, velocity);
  a.Landed(0, 300, 380);
  b.Aim(kIbmPrompt, angle, velocity);
  a.Landed(1, 300, 300);
  b.Landed(1, 300, 300);
  a.Aim(kMacPrompt, angle, velocity);
  b.Aim(kMacPrompt, twinAngle, twinVelocity);
  EXPECT_EQ(velocity, twinVelocity);
  EXPECT_EQ(a.rig.game.aimMemory[1].shots, 2);

  // In a new scene the Mac throws a first shot again.
  ++a.rig.game.scenesBuilt;
  a.Landed(1, 110, 300);
  a.Aim(kMacPrompt, angle, velocity);
  EXPECT_EQ(a.rig.game.aimMemory[1].shots, 1);
  EXPECT_EQ(a.rig.game.aimMemory[1].shortVelocity, 0.0);
  EXPECT_EQ(a.rig.game.aimMemory[1].longVelocity, 0.0);
}

// The cheat word beats every level, and draws nothing from the random source.
TEST(ComputerSkill, TheCheatWordWinsAtEveryLevel) {
  for (int skill = 1; skill <= 5; ++skill) {
    SkillRig s(skill, {"maccheat"});
    s.rig.game.playfield.ibmPos = {100, 150};
    s.rig.game.playfield.macPos = {512, 250};
    double angle = 0, velocity = 0;
    s.Aim(kMacPrompt, angle, velocity);
    EXPECT_EQ(angle, 14) << skill;
    EXPECT_EQ(velocity, 200.0) << skill;
  }
}

// A real scene at level 5, the Mac throwing until it hits: the shots keep
// closing in, it hits the IBM, and the same seed throws the same shots.
TEST(ComputerSkill, TheStrongestLevelHitsAndRepeatsItselfFromTheSeed) {
  const auto play = [](uint32_t seed) {
    TestRig rig("", {}, seed);
    rig.game.skill = 5;
    StartGraphics(rig.game);
    BuildSpriteSet(rig.game);
    CaptureBuildingTile(rig.game);
    SetupScene(rig.game);
    std::vector<double> shots;
    for (int n = 0; n < 12; ++n) {
      EnterShot(rig.game, kMacPrompt, rig.game.shot.velocity, rig.game.shot.angle);
      shots.push_back(rig.game.lastAngleDegrees * 1000 + rig.game.shot.velocity);
      if (FlyDisk(rig.game, rig.game.shot.velocity, rig.game.shot.angle, 9.81,
                  rig.game.playfield.macPos.x, rig.game.playfield.macPos.y, -1)) {
        EXPECT_EQ(rig.game.match.macScore, 1) << "seed " << seed << ": the IBM was hit";
        return shots;
      }
    }
    ADD_FAILURE() << "seed " << seed << ": no hit in 12 shots";
    return shots;
  };
  for (const uint32_t seed : {1u, 2u, 9u, 26u}) {
    EXPECT_EQ(play(seed), play(seed)) << "seed " << seed;
  }
}

}  // namespace
