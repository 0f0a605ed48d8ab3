// Where the game's data (the stroked fonts) is found: an installed tree can be
// moved to another prefix, and a build folder finds the source tree, so no
// absolute path is compiled in.
#pragma once

#include <string>
#include <vector>

// The data folders to try, in order: $DSKDUEL_DATA when set, the share folder
// beside the executable's (exeDir/../share/dskduel), and the source tree's data
// folder when exeDir is (or lies just under) a CMake build folder of the game.
// Each data folder keeps the stroked fonts in fonts/.
std::vector<std::string> DataDirCandidates(const std::string& exeDir, const char* dataEnv);

// The font folders of the data folders that exist, in the same order. When none
// exists, looked is set to a one-line list of the places tried.
std::vector<std::string> FontDirsFrom(const std::vector<std::string>& dataDirs,
                                      std::string& looked);

// The folder of the running executable (Linux: /proc/self/exe), or "" when it
// cannot be read.
std::string ExecutableDir();
