// Shot entry: the angle and velocity prompts, typed or aimed by the computer.
#pragma once

#include <array>
#include <cstdint>

#include "game.h"

// The four keys of one number field and the next free position (1 to 5).
struct FieldKeys {
  std::array<uint8_t, 5> key{};  // positions 1 to 4 are used
  int count = 1;
};

struct ClearRect {
  int x1, y1, x2, y2;
};

// Fills velocity and angle (radians on return) for the side whose prompts stand at promptX.
void EnterShot(Game& game, uint16_t promptX, double& velocity, double& angle);

// True when the side at promptX types its shot, false when the computer aims it.
bool IsTypedSide(const Game& game, uint16_t promptX);

// The keyboard loop of one field; returns the count at its end.
int ReadNumberField(Game& game, int fieldX, int fieldY, ClearRect clear, FieldKeys& keys);

bool CheatAimApplies(Game& game, uint16_t promptX);
double ComputerAngle(Game& game, uint16_t promptX);     // whole degrees
double ComputerVelocity(Game& game, uint16_t promptX);  // metres per second

// Levels 2 to 5: works out the side's next angle and velocity into its AimMemory.
void PlanComputerShot(Game& game, uint16_t promptX);
