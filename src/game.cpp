// The two keyboard rules every part of the game shares: Esc at a prompt ends
// the program, and a pause waits for any key.
#include "game.h"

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
