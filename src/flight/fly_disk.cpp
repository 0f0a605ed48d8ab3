// The flight loop: draws the spinning diskette step by step along its path,
// leaves the trace dots, asks the hit test about every position on the screen
// and ends when the diskette leaves the screen or strikes something.
#include <string>

#include "flight/flight.h"

namespace {

constexpr int kSpinCycle = 20;     // steps for one whole turn of the diskette
constexpr int kStepsPerFrame = 5;  // steps each diskette frame is shown
constexpr uint16_t kStepDelayMs = 5;
constexpr uint16_t kEndPauseMs = 500;

}  // namespace

bool TraceOptionOn(const Game& game) {
  for (int n = 1; n <= 2; ++n) {
    const std::string word = game.console.ParamStr(n);
    if (word == "trace" || word == "TRACE") return true;
  }
  return false;
}

bool FlyDisk(Game& game, double velocity, double angle, double gravity, uint16_t x0, uint16_t y0,
             int16_t direction) {
  Graph& graph = game.graph;
  game.inFlight = true;
  bool computerHit = false;
  int spinStep = 1;
  double t = 0.0;
  FlightPoint point;  // the launch point; the model is not asked for t = 0
  const LaunchFrame frame = MakeLaunchFrame(game, x0, y0, direction);
  const LaunchAngle launch = MakeLaunchAngle(angle);
  // The command line cannot change during a run, so one look serves every step.
  const bool trace = TraceOptionOn(game);
  // The thrower sees where the diskette went: a computer-aimed side learns from it.
  FlightEnd& end = game.flightEnds[direction > 0 ? 0 : 1];
  end = FlightEnd{true, true, 0, 0};
  HitKind impact = HitKind::HitNone;
  FlightExit flightExit = FlightExit::Impact;

  for (;;) {
    const ScreenXY s = ScreenPoint(game, point, frame);
    const int32_t fx = TruncPixel(s.sx);
    const int32_t fy = TruncPixel(s.sy);
    if (game.inFlight) {
      end.x = fx + 5;
      end.y = fy + 5;
    }
    // By design there is no test for the top edge: a diskette above the screen
    // flies on and comes back down.
    if (fy + 5 > graph.GetMaxY()) {
      flightExit = FlightExit::Bottom;
      break;
    }
    if (fx > graph.GetMaxX()) {
      flightExit = FlightExit::Right;
      break;
    }
    if (fx < 0) {
      flightExit = FlightExit::Left;
      break;
    }
    if (!game.inFlight) break;

    const Image& disk =
        game.sprites.diskFrames[static_cast<std::size_t>((spinStep - 1) / kStepsPerFrame)];
    const bool onScreen = fy >= 0;
    if (onScreen) graph.PutImage(fx, fy, disk, PutMode::OrPut);
    if (trace) graph.PutPixel(TruncPixel(s.sx + 5.0), TruncPixel(s.sy + 11.0), DiskColor(game));
    t += kTimeStep;
    if (onScreen) {
      // The point tested is the frame's centre pixel, where the diskette was drawn.
      const HitKind kind = ClassifyHit(game, static_cast<uint16_t>(TruncPixel(s.sx + 5.0)),
                                       static_cast<uint16_t>(fy + 5));
      if (ResolveImpact(game, kind, fx, fy)) computerHit = true;
      if (!game.inFlight) {
        end.leftScreen = false;
        impact = kind;
      }
    }
    game.console.Delay(kStepDelayMs);
    // After an impact the frame stays: the crater or the explosion covers it.
    if (game.inFlight) graph.PutImage(fx, fy, disk, PutMode::XORPut);
    point = TrajectoryPoint(game, velocity, launch, t, gravity);
    spinStep = spinStep % kSpinCycle + 1;
  }

  SayFlightEnd(game, direction, impact, flightExit, end.x);
  game.console.Delay(kEndPauseMs);
  return computerHit;
}
