// The game shell: start-up, the first screens, the match loop and the end screens.
#pragma once

#include <cstdint>

#include "game.h"

// Runs the whole program order; ends only by throwing ProgramExit.
[[noreturn]] void RunProgram(Game& game);

void QuitOnEscape(Game& game, uint8_t key);
void StartGraphics(Game& game);
uint8_t RunTitleMenu(Game& game);
void ShowInstructions(Game& game);
uint16_t AskPointsToPlay(Game& game);

[[noreturn]] void RunMatch(Game& game);
void ShowGameOver(Game& game);
void DrawTextFrame(Game& game, int16_t col, int16_t row, int16_t width, int16_t height);
void ShowClosingScreen(Game& game);
