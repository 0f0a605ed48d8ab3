// The hit test: what lies under the diskette's centre, judged from the scene's
// record and the colour the screen shows there.
#include "flight/flight.h"

namespace {

constexpr int kSearchedBuildings = 11;  // buildings 0 to 10; 11 is the fallback
constexpr uint16_t kSearchWidth = 49;
constexpr uint16_t kIbmBoxWidth = 41;
constexpr uint16_t kMacBoxWidth = 23;
constexpr uint16_t kBoxHeight = 36;

// Both bounds are exclusive on every side.
bool InsideBox(uint16_t x, uint16_t y, ScreenPos corner, uint16_t width, uint16_t height) {
  return corner.x < x && x < corner.x + width && corner.y < y && y < corner.y + height;
}

}  // namespace

HitKind ClassifyHit(Game& game, uint16_t x, uint16_t y) {
  const Playfield& pf = game.playfield;
  // The search width leaves gaps at each building's first and last columns, and
  // building 11 is taken without testing its range: points in the gaps and right
  // of building 10 are judged against building 11's roof.
  std::size_t i = kSearchedBuildings;
  for (std::size_t b = 0; b < kSearchedBuildings; ++b) {
    if (pf.buildingLeft[b] < x && x < pf.buildingLeft[b] + kSearchWidth) {
      i = b;
      break;
    }
  }

  HitKind kind = HitKind::HitNone;
  const int color = game.graph.GetPixel(x, y);
  // By design the roof row itself never counts, and neither black (windows,
  // craters) nor the diskette's yellow is ever a building.
  if (pf.buildingTop[i] < y && color != DiskColor(game) && color != 0) kind = HitKind::HitBuilding;
  // A computer's box beats a building, and the Mac beats the IBM.
  if (InsideBox(x, y, pf.ibmPos, kIbmBoxWidth, kBoxHeight)) kind = HitKind::HitIbm;
  if (InsideBox(x, y, pf.macPos, kMacBoxWidth, kBoxHeight)) kind = HitKind::HitMac;
  return kind;
}
