// The program around the game: reads the options, picks the host, plays the run
// and writes what the options ask for when it ends, whatever ended it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machine/backend.h"

// Returns the process's exit code.
int RunDskDuel(int argc, char** argv);

// Plays one whole run in this process on the headless host, as
// "dskduel --headless --seed seed" with these words and keys would, and returns
// its exit code. It writes nothing, not even the note that the keys ran out.
int PlayHeadlessRun(uint32_t seed, const std::vector<std::string>& words,
                    const std::vector<HostKey>& keys);
