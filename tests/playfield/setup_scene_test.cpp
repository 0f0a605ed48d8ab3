// Scene building: the skyline, the wind and the computers' places over many
// seeds, the colour rule for walls, the score box and what a scene leaves set.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "platform/fonts/fonts.h"
#include "playfield/playfield.h"
#include "support/golden.h"
#include "support/test_rig.h"

namespace {


// The random draws of one scene, in the order a scene makes them.
struct SceneDraws {
  double magnitude = 0.0;
  int sign = 0;
  std::array<int, 12> heightDraw{};
  std::array<int, 12> colorDraw{};
  int macShift = 0;
};

// Makes the same draws from a fresh machine with the same seed, so the test knows
// what each scene should have drawn without looking at the scene.
std::vector<SceneDraws> ReplayDraws(uint32_t seed, int scenes) {
  TestRig replay("", {}, seed);
  Console& console = replay.machine.console;
  std::vector<SceneDraws> all;
  for (int s = 0; s < scenes; ++s) {
    SceneDraws d;
    console.Randomize();
    d.magnitude = console.Random();
    d.sign = console.Random(2);
    for (int i = 0; i < 12; ++i) {
      d.heightDraw[static_cast<std::size_t>(i)] = console.Random(209);
      d.colorDraw[static_cast<std::size_t>(i)] = console.Random(15);
    }
    d.macShift = console.Random(11);
    all.push_back(d);
  }
  return all;
}

// The wall colour each building should show: its own draw, or for a draw of 14
// the last earlier non-14 draw of the scene, or the fill the scene began with.
std::array<int, 12> ExpectedWalls(const SceneDraws& d, int fillAtStart) {
  std::array<int, 12> walls{};
  int fill = fillAtStart;
  for (std::size_t i = 0; i < 12; ++i) {
    if (d.colorDraw[i] != kYellow) fill = d.colorDraw[i];
    walls[i] = fill;
  }
  return walls;
}

struct Box {
  int x1, y1, x2, y2;
  bool Contains(int x, int y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
};
constexpr Box kScoreBox{250, 452, 390, 477};

class Scenes {
 public:
  explicit Scenes(uint32_t seed) : rig("", {}, seed) {
    rig.OpenGraphics();
    BuildSpriteSet(rig.game);
    CaptureBuildingTile(rig.game);
  }
  TestRig rig;
};

// Checks that the 8 x 8 cell at (x, y) shows the glyph of ch in white on black.
::testing::AssertionResult ShowsGlyph(const TestRig& rig, int x, int y, uint8_t ch) {
  const uint8_t* glyph = DefaultGlyph(ch);
  for (int row = 0; row < 8; ++row) {
    for (int col = 0; col < 8; ++col) {
      const bool set = (glyph[row] & (0x80 >> col)) != 0;
      const int c = rig.Pixel(x + col, y + row);
      if (c != (set ? kWhite : 0)) {
        return ::testing::AssertionFailure()
               << "character " << int{ch} << " at (" << x << ", " << y << "): pixel (" << col << ", "
               << row << ") is " << c;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(SetupSceneTest, ScenesFollowTheirDrawsOverManySeeds) {
  constexpr int kScenesPerSeed = 3;
  int firstSceneWhiteWalls = 0;
  int laterSceneBlackFromStart = 0;
  int inheritedWalls = 0;
  for (uint32_t seed = 1; seed <= 100; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Scenes s(seed);
    const std::vector<SceneDraws> draws = ReplayDraws(seed, kScenesPerSeed);
    for (int scene = 0; scene < kScenesPerSeed; ++scene) {
      SCOPED_TRACE("scene " + std::to_string(scene));
      SetupScene(s.rig.game);
      const Playfield& pf = s.rig.game.playfield;
      const SceneDraws& d = draws[static_cast<std::size_t>(scene)];

      EXPECT_DOUBLE_EQ(pf.wind, d.sign == 1 ? d.magnitude : -d.magnitude);
      EXPECT_GT(pf.wind, -1.0);
      EXPECT_LT(pf.wind, 1.0);

      const std::array<int, 12> walls = ExpectedWalls(d, scene == 0 ? kWhite : 0);
      for (std::size_t i = 0; i < 12; ++i) {
        const int x = static_cast<int>(50 * i);
        const int top = pf.buildingTop[i];
        EXPECT_EQ(pf.buildingLeft[i], x);
        EXPECT_EQ(top, 449 - d.heightDraw[i]);
        EXPECT_GE(top, 241);
        EXPECT_LE(top, 449);

        // The roof (right of where the IBM's blank row lies on building 2), the
        // wall where the fill starts, the wall between the first two windows,
        // and the windows themselves.
        EXPECT_EQ(s.rig.Pixel(x + 46, top), kLightMagenta) << "building " << i;
        for (const auto& [wx, wy] : {std::pair{x + 5, top + 5}, std::pair{x + 25, top + 30}}) {
          if (!kScoreBox.Contains(wx, wy)) {
            EXPECT_EQ(s.rig.Pixel(wx, wy), walls[i]) << "building " << i;
            EXPECT_NE(s.rig.Pixel(wx, wy), kYellow) << "building " << i;
            if (scene > 0) {
              EXPECT_NE(s.rig.Pixel(wx, wy), kWhite) << "building " << i;
            }
          }
        }
        for (int r = 0; top + 50 * r + 40 <= 479; ++r) {
          for (int wx : {x + 14, x + 36}) {
            const int wy = top + 50 * r + 24;
            if (!kScoreBox.Contains(wx, wy)) {
              EXPECT_EQ(s.rig.Pixel(wx, wy), 0) << "window of building " << i;
            }
          }
        }

        if (d.colorDraw[i] == kYellow) {
          bool earlierFill = false;
          for (std::size_t j = 0; j < i; ++j) earlierFill = earlierFill || d.colorDraw[j] != kYellow;
          if (earlierFill) {
            ++inheritedWalls;
          } else {
            (scene == 0 ? firstSceneWhiteWalls : laterSceneBlackFromStart) += 1;
          }
        }
      }

      EXPECT_EQ(pf.ibmPos.x, 101);
      EXPECT_EQ(pf.ibmPos.y, pf.buildingTop[2] - 38);
      EXPECT_EQ(pf.macPos.x, 513 + d.macShift);
      EXPECT_EQ(pf.macPos.y, pf.buildingTop[10] - 38);
      EXPECT_GE(pf.macPos.x, 513);
      EXPECT_LE(pf.macPos.x, 523);
    }
  }
  // The seeds must have exercised every branch of the colour rule.
  EXPECT_GT(firstSceneWhiteWalls, 0);
  EXPECT_GT(laterSceneBlackFromStart, 0);
  EXPECT_GT(inheritedWalls, 0);
}

TEST(SetupSceneTest, ComputersAreCopiedOntoTheirRoofs) {
  Scenes s(7);
  SetupScene(s.rig.game);
  const Playfield& pf = s.rig.game.playfield;
  const SpriteSet& sp = s.rig.game.sprites;
  for (int y = 0; y < 39; ++y) {
    for (int x = 0; x < 43; ++x) {
      ASSERT_EQ(s.rig.Pixel(pf.ibmPos.x + x, pf.ibmPos.y + y),
                sp.ibmSprite.pixels[static_cast<std::size_t>(y * 43 + x)]);
    }
  }
  for (int y = 0; y < 38; ++y) {
    for (int x = 0; x < 25; ++x) {
      ASSERT_EQ(s.rig.Pixel(pf.macPos.x + x, pf.macPos.y + y),
                sp.macSprite.pixels[static_cast<std::size_t>(y * 25 + x)]);
    }
  }
  // The IBM's blank bottom row blacks out its roof from x 101 to 143 only.
  const int roof = pf.buildingTop[2];
  for (int x = 101; x <= 143; ++x) EXPECT_EQ(s.rig.Pixel(x, roof), 0) << x;
  EXPECT_EQ(s.rig.Pixel(100, roof), kLightMagenta);
  EXPECT_EQ(s.rig.Pixel(144, roof), kLightMagenta);
  // The Mac's lowest row sits on the row just above its roof.
  EXPECT_EQ(s.rig.Pixel(pf.macPos.x, pf.buildingTop[10] - 1), kWhite);
  EXPECT_EQ(s.rig.Pixel(pf.macPos.x, pf.buildingTop[10]), kLightMagenta);
}

TEST(SetupSceneTest, NothingStandsRightOfTheLastBuilding) {
  Scenes s(11);
  SetupScene(s.rig.game);
  const int top11 = s.rig.game.playfield.buildingTop[11];
  for (int y = top11; y < kScreenHeight; ++y) {
    EXPECT_EQ(s.rig.Pixel(601, y), kLightMagenta) << y;
    for (int x = 602; x < kScreenWidth; ++x) ASSERT_EQ(s.rig.Pixel(x, y), 0) << x << "," << y;
  }
}

TEST(SetupSceneTest, ScoreBoxShowsBothScoresAndTheWindArrow) {
  struct ScoreCase {
    uint16_t ibm, mac;
    std::string line;
  };
  const ScoreCase cases[] = {
      {0, 0, "0 <- Score -> 0"},
      {3, 7, "3 <- Score -> 7"},
      {12, 5, "12 <- Score -> 5"},
  };
  for (const ScoreCase& c : cases) {
    SCOPED_TRACE(c.line);
    Scenes s(21);
    s.rig.game.match.ibmScore = c.ibm;
    s.rig.game.match.macScore = c.mac;
    SetupScene(s.rig.game);
    for (std::size_t k = 0; k < c.line.size(); ++k) {
      EXPECT_TRUE(ShowsGlyph(s.rig, 259 + static_cast<int>(8 * k), 453, static_cast<uint8_t>(c.line[k])));
    }
    const uint8_t arrow = s.rig.game.playfield.wind > 0 ? 26 : 27;
    EXPECT_TRUE(ShowsGlyph(s.rig, 318, 467, arrow));
    // The rest of the box is black, with no outline.
    const int textEnd = 259 + 8 * static_cast<int>(c.line.size());
    for (int y = 452; y <= 477; ++y) {
      for (int x = 250; x <= 390; ++x) {
        const bool inText = y >= 453 && y <= 460 && x >= 259 && x < textEnd;
        const bool inArrow = y >= 467 && y <= 474 && x >= 318 && x <= 325;
        if (!inText && !inArrow) {
          ASSERT_EQ(s.rig.Pixel(x, y), 0) << x << "," << y;
        }
      }
    }
  }
}

TEST(SetupSceneTest, ArrowFollowsTheSignOfTheWind) {
  int right = 0;
  int left = 0;
  for (uint32_t seed = 1; seed <= 30; ++seed) {
    Scenes s(seed);
    SetupScene(s.rig.game);
    const bool blowsRight = s.rig.game.playfield.wind > 0;
    (blowsRight ? right : left) += 1;
    EXPECT_TRUE(ShowsGlyph(s.rig, 318, 467, blowsRight ? 26 : 27)) << "seed " << seed;
  }
  EXPECT_GT(right, 0);
  EXPECT_GT(left, 0);
}

TEST(SetupSceneTest, LeavesWhiteDrawingSolidBlackFillAndThePositionAfterTheArrow) {
  Scenes s(3);
  SetupScene(s.rig.game);
  Graph& graph = s.rig.machine.graph;
  EXPECT_EQ(graph.GetColor(), kWhite);
  EXPECT_EQ(graph.GetX(), 326);
  EXPECT_EQ(graph.GetY(), 467);
  // A bar over a wall comes out solid black.
  const int top = s.rig.game.playfield.buildingTop[0];
  graph.Bar(2, top + 2, 6, top + 6);
  for (int y = top + 2; y <= top + 6; ++y) {
    for (int x = 2; x <= 6; ++x) EXPECT_EQ(s.rig.Pixel(x, y), 0);
  }
}

TEST(SetupSceneTest, SameSeedGivesTheSameSceneAndEachSceneIsNew) {
  Scenes a(42);
  Scenes b(42);
  SetupScene(a.rig.game);
  SetupScene(b.rig.game);
  const std::vector<uint8_t> first(a.rig.machine.graph.Pixels(),
                                   a.rig.machine.graph.Pixels() + kScreenWidth * kScreenHeight);
  EXPECT_EQ(first, std::vector<uint8_t>(b.rig.machine.graph.Pixels(),
                                        b.rig.machine.graph.Pixels() + kScreenWidth * kScreenHeight));
  EXPECT_EQ(a.rig.game.playfield.buildingTop, b.rig.game.playfield.buildingTop);
  EXPECT_EQ(a.rig.game.playfield.wind, b.rig.game.playfield.wind);

  const std::array<uint16_t, 12> firstTops = a.rig.game.playfield.buildingTop;
  SetupScene(a.rig.game);
  EXPECT_NE(a.rig.game.playfield.buildingTop, firstTops) << "every scene reseeds and draws anew";
}

TEST(SetupSceneTest, SceneMatchesGolden) {
  Scenes s(5);
  s.rig.game.match.ibmScore = 2;
  s.rig.game.match.macScore = 1;
  SetupScene(s.rig.game);
  EXPECT_TRUE(MatchesGolden("scene", s.rig.machine.graph.Pixels(), kScreenWidth, kScreenHeight));
}

}  // namespace
