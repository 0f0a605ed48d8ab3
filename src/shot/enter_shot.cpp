// The shot prompts: typed entry of the angle and the velocity with echo,
// Backspace and Enter, or the computer's aim for a side it plays.
#include <cstddef>
#include <numbers>
#include <string>
#include <string_view>

#include "machine/concat.h"
#include "machine/key_codes.h"
#include "shot/shot.h"

namespace {

constexpr int kFullField = 5;  // the count after four keys

// The keys of a finished field as a number. No key is tested for being a digit:
// each one counts as its code minus 48, so "1a" is 59 and "-5" is -25.
// Returns false when the field ended with no value (count 1 or 5).
bool FieldValue(const FieldKeys& keys, double& value) {
  if (keys.count < 2 || keys.count > 4) return false;
  int16_t number = 0;
  // count is 2 to 4 here, so every position read lies in the store.
  for (std::size_t i = 1; i < static_cast<std::size_t>(keys.count); ++i) {
    number = static_cast<int16_t>(10 * number + (keys.key[i] - 48));
  }
  value = number;
  return true;
}

}  // namespace

bool IsTypedSide(const Game& game, uint16_t promptX) {
  const uint8_t mode = game.match.playMode;
  // The key is compared exactly as typed: only lower-case t and d count.
  return (mode == 't' || promptX < game.graph.GetMaxX() / 2) && mode != 'd';
}

int ReadNumberField(Game& game, int fieldX, int fieldY, ClearRect clear, FieldKeys& keys) {
  for (;;) {
    // count runs from 1 to 4 here: the field ends when it reaches 5.
    const uint8_t key = game.console.ReadKey();
    keys.key[static_cast<std::size_t>(keys.count)] = key;
    QuitOnEscape(game, key);
    if (key == kBackspace) {
      // The whole field goes, not just the last key. The bar uses the fill in
      // force, which every scene, crater and shot entry leaves solid black.
      keys.count = 1;
      game.graph.Bar(clear.x1, clear.y1, clear.x2, clear.y2);
      game.graph.MoveTo(fieldX, fieldY);
      Say(game, "cleared");
    } else if (key == kEnter) {
      return keys.count;
    } else {
      const char echo = static_cast<char>(key);
      game.graph.OutText(std::string_view(&echo, 1));
      Say(game, KeyName(key));
      ++keys.count;
    }
    if (keys.count == kFullField) return keys.count;
  }
}

void EnterShot(Game& game, uint16_t promptX, double& velocity, double& angle) {
  const int p = promptX;
  FieldKeys keys;  // one store serves both fields
  const bool typed = IsTypedSide(game, promptX);
  const std::string side = promptX < game.graph.GetMaxX() / 2 ? "IBM" : "Mac";
  // A computer's prompts vanish as soon as they are drawn: a listener hears
  // only whose turn it is, and the flight says where the shot went.
  Say(game, typed ? Concat(side, ", please enter angle.") : Concat("The ", side, " throws."));

  game.graph.SetColor(WhiteColor(game));
  game.graph.MoveTo(p, 5);
  game.graph.OutText("Please Enter Angle: ");
  keys.count = 1;
  const int w = game.graph.TextWidth("9");
  const int h = game.graph.TextHeight("9");

  // A field that ends with no value (Enter first, or four keys) repeats what that
  // field held at the previous shot, the angle in degrees: the value left in
  // ShotParams is already in radians and would be converted a second time, and
  // before the first shot there is nothing there at all.
  if (IsTypedSide(game, promptX)) {
    ReadNumberField(game, p + 20 * w, 5, {p + 20 * w, 5, p + 24 * w, h + 5}, keys);
    if (!FieldValue(keys, angle)) angle = game.lastAngleDegrees;
    Say(game, Concat("Angle ", SpokenNumber(angle), "."));
  } else {
    angle = ComputerAngle(game, promptX);
  }

  game.graph.MoveTo(p, h + 7);
  game.graph.OutText("Please enter velocity: ");
  keys.count = 1;
  if (IsTypedSide(game, promptX)) {
    Say(game, "Please enter velocity.");
    ReadNumberField(game, p + 23 * w, h + 7, {p + 23 * w, h + 7, p + 27 * w, 2 * h + 7}, keys);
    if (!FieldValue(keys, velocity)) velocity = game.lastVelocity;
    Say(game, Concat("Velocity ", SpokenNumber(velocity), "."));
  } else {
    velocity = ComputerVelocity(game, promptX);
  }

  game.graph.SetFillPattern(kSolidFillPattern, 0);
  game.graph.Bar(p, 1, game.graph.GetMaxX(), 2 * game.graph.TextHeight("P") + 9);

  game.lastAngleDegrees = angle;
  game.lastVelocity = velocity;
  // Divided first, then multiplied: the order decides the last bit of the radians.
  angle = angle / 180 * std::numbers::pi;
}
