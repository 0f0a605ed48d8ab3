// The program around the game: reads the options, picks the host, plays the run
// and writes what the options ask for when it ends, whatever ended it.
#pragma once

// Returns the process's exit code.
int RunDskDuel(int argc, char** argv);
