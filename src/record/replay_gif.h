// The animated GIF of a kept match, made by playing its replay headless on the
// virtual clock: the run --headless --replay FILE --gif makes, whatever host
// the match was played on. The page makes its GIFs this way, so that they come
// from the same clock, and the same code, as the desktop's.
#pragma once

#include <string>
#include <vector>

#include "record/replay_file.h"

// Plays replay to its end (or to where its keys run out) with the stroked
// fonts found in fontDirs, and gives the GIF of that run.
std::string MakeReplayGif(const Replay& replay, const std::vector<std::string>& fontDirs);
