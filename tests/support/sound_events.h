// Reading a sound log in tests: its events without their times, and the events
// a hit on a computer makes.
#pragma once

#include <string>
#include <vector>

// The log's lines without their leading times: "beep", "tone 180", "off", ...
std::vector<std::string> SoundEvents(const std::string& log);

// The bell, then the sweep's tones from one frequency to the other, each ended by "off".
std::vector<std::string> BeepAndSweep(int from, int to);
