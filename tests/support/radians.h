// Degrees to radians in the order the game computes them (degrees / 180 * pi),
// so that an angle the game worked out compares equal to the last bit.
#pragma once

#include <numbers>

inline double Radians(double degrees) { return degrees / 180 * std::numbers::pi; }
