// Scene building: the skyline, the wind and the computers' places over many
// seeds, the colour rule for walls, the score box and what a scene leaves set.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "machine/fonts/fonts.h"
#include "playfield/playfield.h"
#include "support/golden.h"
#include "support/test_rig.h"

namespace {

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
        return ::testing::AssertionFailure() << "character " << int{ch} << " at (" << x << ", " << y
                                             << "): pixel (" << col << ", " << row << ") is " << c;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// The points where a building's wall shows its colour: where the fill starts,
// and between its first two windows. Either may lie under the score box.
std::vector<std::pair<int, int>> WallPoints(int x, int top) {
  std::vector<std::pair<int, int>> points;
  for (const auto& p : {std::pair{x + 5, top + 5}, std::pair{x + 25, top + 30}}) {
    if (!kScoreBox.Contains(p.first, p.second)) points.push_back(p);
  }
  return points;
}

// What holds for every scene, whatever its draws: the places and ranges, the
// roofs and windows, and the colour rule as the screen shows it. A building's
// wall is never the diskette's colour; White can only come from the fill a run
// starts with, so it shows only in the first scene, on the leftmost buildings.
TEST(SetupSceneTest, EveryScenesPlacesRangesAndWallsOverManySeeds) {
  constexpr int kScenesPerSeed = 3;
  for (uint32_t seed = 1; seed <= 100; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Scenes s(seed);
    for (int scene = 0; scene < kScenesPerSeed; ++scene) {
      SCOPED_TRACE("scene " + std::to_string(scene));
      SetupScene(s.rig.game);
      const Playfield& pf = s.rig.game.playfield;

      EXPECT_GT(pf.wind, -1.0);
      EXPECT_LT(pf.wind, 1.0);

      bool whiteSoFar = true;
      for (std::size_t i = 0; i < 12; ++i) {
        const int x = static_cast<int>(50 * i);
        const int top = pf.buildingTop[i];
        EXPECT_EQ(pf.buildingLeft[i], x);
        EXPECT_GE(top, 241);
        EXPECT_LE(top, 449);

        // The roof, right of where the IBM's blank row lies on building 2.
        EXPECT_EQ(s.rig.Pixel(x + 46, top), kLightMagenta) << "building " << i;
        const std::vector<std::pair<int, int>> wall = WallPoints(x, top);
        for (const auto& [wx, wy] : wall) {
          const int c = s.rig.Pixel(wx, wy);
          EXPECT_EQ(c, s.rig.Pixel(wall.front().first, wall.front().second)) << "building " << i;
          EXPECT_NE(c, kYellow) << "building " << i;
          if (scene > 0 || !whiteSoFar) {
            EXPECT_NE(c, kWhite) << "building " << i;
          }
          whiteSoFar = whiteSoFar && c == kWhite;
        }
        for (int r = 0; top + 50 * r + 40 <= 479; ++r) {
          for (int wx : {x + 14, x + 36}) {
            const int wy = top + 50 * r + 24;
            if (!kScoreBox.Contains(wx, wy)) {
              EXPECT_EQ(s.rig.Pixel(wx, wy), 0) << "window of building " << i;
            }
          }
        }
      }

      EXPECT_EQ(pf.ibmPos.x, 101);
      EXPECT_EQ(pf.ibmPos.y, pf.buildingTop[2] - 38);
      EXPECT_GE(pf.macPos.x, 513);
      EXPECT_LE(pf.macPos.x, 523);
      EXPECT_EQ(pf.macPos.y, pf.buildingTop[10] - 38);
    }
  }
}

// Fixed scenes, kept as data: the wind, the roofs, the walls and the Mac's place
// that a seed's first, second or third scene shows. They pin the order of the
// draws (the wind's magnitude and sign, then height and colour for each building
// in turn, then the Mac's shift) and each branch of the colour rule: a building
// that draws the diskette's colour takes the wall of the nearest earlier one that
// did not, or with none before it the fill the scene began with, White in the
// first scene of a run and black in every later one.
TEST(SetupSceneTest, FixedSeedsGiveTheirScenes) {
  struct SceneCase {
    uint32_t seed;
    int scene;  // 0 for the first scene of the run
    double wind;
    std::array<int, 12> tops;
    std::array<int, 12> walls;
    int macX;
    const char* what;
  };
  const SceneCase cases[] = {
      {52,
       0,
       0.094769354443997145,
       {412, 397, 308, 444, 252, 411, 399, 428, 386, 299, 393, 406},
       {kWhite, 6, 6, 1, 13, 9, 13, 12, 8, 13, 13, 12},
       519,
       "buildings 0, 2 and 10 drew 14: White from the start, then 6 and 13 from their left"},
      {13,
       1,
       0.35851475060917437,
       {443, 351, 444, 321, 401, 430, 259, 271, 338, 285, 298, 396},
       {0, 11, 2, 8, 4, 1, 1, 1, 12, 10, 3, 7},
       520,
       "a second scene: building 0 drew 14 and stays black, building 6 takes 1 from building 5"},
      {62,
       0,
       0.073557062307372689,
       {346, 327, 274, 341, 427, 309, 420, 265, 295, 438, 415, 311},
       {10, 10, 1, 5, 5, 1, 1, 5, 5, 5, 5, 12},
       521,
       "a run of 14s, buildings 8 to 10, all take 5 from building 7"},
      {62,
       2,
       0.8337080308701843,
       {359, 384, 292, 250, 393, 258, 345, 429, 293, 313, 291, 358},
       {0, 7, 3, 3, 13, 13, 10, 2, 2, 8, 9, 2},
       521,
       "a third scene: building 0 drew 14 and stays black"},
      {1,
       0,
       -0.32866159151308239,
       {241, 331, 329, 297, 280, 377, 440, 342, 342, 270, 398, 256},
       {5, 3, 3, 0, 9, 2, 2, 12, 0, 0, 0, 7},
       514,
       "no 14 drawn; a west wind; the highest roof"},
  };
  for (const SceneCase& c : cases) {
    SCOPED_TRACE("seed " + std::to_string(c.seed) + ", scene " + std::to_string(c.scene) + ": " +
                 c.what);
    Scenes s(c.seed);
    for (int scene = 0; scene <= c.scene; ++scene) SetupScene(s.rig.game);
    const Playfield& pf = s.rig.game.playfield;
    EXPECT_DOUBLE_EQ(pf.wind, c.wind);
    EXPECT_TRUE(ShowsGlyph(s.rig, 318, 467, c.wind > 0 ? 26 : 27));
    for (std::size_t i = 0; i < 12; ++i) {
      EXPECT_EQ(pf.buildingTop[i], c.tops[i]) << "building " << i;
      for (const auto& [wx, wy] : WallPoints(static_cast<int>(50 * i), c.tops[i])) {
        EXPECT_EQ(s.rig.Pixel(wx, wy), c.walls[i]) << "building " << i;
      }
    }
    EXPECT_EQ(pf.macPos.x, c.macX);
  }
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
      EXPECT_TRUE(
          ShowsGlyph(s.rig, 259 + static_cast<int>(8 * k), 453, static_cast<uint8_t>(c.line[k])));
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
  EXPECT_EQ(first,
            std::vector<uint8_t>(b.rig.machine.graph.Pixels(),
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
