// The pictures captured once per run, and the building of each scene.
#pragma once

#include "game.h"

// Draws and captures the four diskette frames and the two computers; leaves the
// IBM, the fourth frame and the Mac on the screen.
void BuildSpriteSet(Game& game);

// Sets the match's text style and captures the building column; leaves the screen clear.
void CaptureBuildingTile(Game& game);

// Chooses the wind, draws a new skyline with both computers, the score box and
// the wind arrow, and fills game.playfield.
void SetupScene(Game& game);
