// The game shell: start-up, the first screens, the match loop and the end screens.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "game.h"

// One line of the instructions screen, drawn from x = kInstructionsLeft at row y
// in the triplex font at size 1.
struct InstructionLine {
  int y;
  std::string_view text;
};
constexpr int kInstructionsLeft = 20;
extern const std::array<InstructionLine, 12> kInstructionLines;

// Runs the whole program order; ends only by throwing ProgramExit.
[[noreturn]] void RunProgram(Game& game);

void StartGraphics(Game& game);
uint8_t RunTitleMenu(Game& game);
void ShowInstructions(Game& game);
uint16_t AskPointsToPlay(Game& game);

[[noreturn]] void RunMatch(Game& game);
void ShowGameOver(Game& game);
void DrawTextFrame(Game& game, int16_t col, int16_t row, int16_t width, int16_t height);
void ShowClosingScreen(Game& game);
