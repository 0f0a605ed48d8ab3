// The two keyboard rules every part of the game shares (Esc at a prompt ends
// the program, and a pause waits for any key), and how keys and numbers are
// put into words.
#include "game.h"

#include <cmath>
#include <cstdio>

#include "machine/key_codes.h"

void QuitOnEscape(Game& game, uint8_t key) {
  if (key != kEsc) return;
  game.graph.CloseGraph();
  game.console.Halt(1);
}

void WaitForAnyKey(Game& game) {
  while (!game.console.KeyPressed()) {
  }
}

std::string KeyName(uint8_t key) {
  if (key == ' ') return "space";
  if (key > ' ' && key < 127) return std::string(1, static_cast<char>(key));
  return "code " + std::to_string(key);
}

std::string SpokenNumber(double value) {
  char text[32];
  if (value == std::trunc(value) && std::fabs(value) < 1e9) {
    std::snprintf(text, sizeof text, "%.0f", value);
  } else {
    std::snprintf(text, sizeof text, "%.1f", value);
  }
  return text;
}
