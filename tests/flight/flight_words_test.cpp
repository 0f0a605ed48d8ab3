// What a flight's end is said as: a computer hit with the new score (cutting
// in), a building hit, or the edge the diskette left by, each measured from
// the side that was aimed at. Fixed scenes with the wind calmed, as in the
// flight tests, so that each shot ends one known way.
#include <gtest/gtest.h>

#include <numbers>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "flight/flight.h"
#include "playfield/playfield.h"
#include "shell/shell.h"
#include "support/radians.h"
#include "support/test_rig.h"

namespace {

class Listener : public RunObserver {
 public:
  void Narrated(std::string_view text, Urgency urgency) override {
    said.emplace_back(std::string(text), urgency);
  }
  std::vector<std::pair<std::string, Urgency>> said;
};

// A built scene on seed with the wind calmed, heard by a listener.
struct HeardScene {
  explicit HeardScene(uint32_t seed)
      : host(std::vector<HostKey>{}), machine(host, Options(seed, listener)), game(machine) {
    StartGraphics(game);
    BuildSpriteSet(game);
    CaptureBuildingTile(game);
    SetupScene(game);
    game.playfield.wind = 0.0;
    game.graph.SetColor(WhiteColor(game));
    listener.said.clear();
  }

  static MachineOptions Options(uint32_t seed, Listener& listener) {
    MachineOptions options;
    options.console.seed = seed;
    options.console.observers = {&listener};
    options.fontDirs = {DD_BINARY_DIR, std::string(DD_SOURCE_DIR) + "/data/fonts"};
    return options;
  }

  Listener listener;
  HeadlessHost host;
  Machine machine;
  Game game;
};

struct FlightCase {
  const char* name;
  uint32_t seed;
  double velocity;
  double degrees;
  bool fromMac;
  std::string said;  // a pattern for the one sentence the flight ends with
  Urgency urgency;
};

TEST(FlightWords, EachWayAFlightEndsIsSaidOnce) {
  const FlightCase cases[] = {
      {"backward off the left edge", 2, 40, 150, false,
       "The diskette flies off the left edge of the screen, behind the IBM\\.", Urgency::Polite},
      {"the Mac's backward off the right edge", 2, 40, 150, true,
       "The diskette flies off the right edge of the screen, behind the Mac\\.", Urgency::Polite},
      {"the Mac's lob down right of the skyline", 2, 42.5, 100, true,
       "The diskette falls off the bottom of the screen [0-9]+ metres behind the Mac\\.",
       Urgency::Polite},
      {"the IBM hits the Mac", 2, 61.5, 45, false, "The Mac is hit! IBM 1, Mac 0\\.",
       Urgency::Assertive},
      {"the Mac straight up onto itself", 2, 10, 90, true,
       "The Mac is hit by its own diskette! IBM 1, Mac 0\\.", Urgency::Assertive},
      {"the IBM level into the next building", 2, 30, 0, false,
       "The diskette hits a building [0-9]+ metres short of the Mac\\.", Urgency::Polite},
  };
  for (const FlightCase& c : cases) {
    SCOPED_TRACE(c.name);
    HeardScene scene(c.seed);
    const ScreenPos from = c.fromMac ? scene.game.playfield.macPos : scene.game.playfield.ibmPos;
    FlyDisk(scene.game, c.velocity, Radians(c.degrees), 9.81, from.x, from.y,
            static_cast<int16_t>(c.fromMac ? -1 : 1));
    ASSERT_EQ(scene.listener.said.size(), 1u);
    const auto& [text, urgency] = scene.listener.said.front();
    EXPECT_TRUE(std::regex_match(text, std::regex(c.said))) << text;
    EXPECT_EQ(urgency, c.urgency) << text;
  }
}

}  // namespace
