// The player's own files, written as the player set them up: a symbolic link
// (a dotfiles folder, say) is written through to the file it names and stays a
// link, and a new version is made in a hidden temporary file beside that file
// and renamed over it, so the old one is whole until the new one is.
#pragma once

#include <string>

// The name a write to path ends in: path itself, or the file a symbolic link
// (or a chain of them) names, whether that file exists yet or not, with its
// folder made absolute and free of links, so that two spellings of one file
// give one name. False with the reason in why when there is none: a loop of
// links, a folder that does not exist.
bool ResolveWritePath(const std::string& path, std::string& resolved, std::string& why);

// Opens a new, empty, hidden file for writing beside target (a resolved path),
// named after it; mode 0666 less the umask, as for any new file. Its name is
// put in temp. -1 when the folder takes no new file.
int OpenTemporaryBeside(const std::string& target, std::string& temp);
