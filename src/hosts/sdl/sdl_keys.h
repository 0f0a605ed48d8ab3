// SDL's key and text events turned into the codes a PC's keyboard BIOS gave.
#pragma once

#include <vector>

#include <SDL.h>

#include "machine/backend.h"

// What a key press asks of the window rather than of the game.
enum class WindowAction { None, ToggleFullscreen, SaveScreenshot };

// Keys that give no text: Enter, Backspace, Esc, Tab, Ctrl+letter, Ctrl+C and
// Ctrl+Break, and the extended keys as 0 and their scan code. Printable keys
// are left to TextToKeys, so that every keyboard layout types what its keys show.
WindowAction KeyDownToKeys(const SDL_Keysym& key, std::vector<HostKey>& keys);

// Text typed, in UTF-8, as code page 437 characters; a character code page 437
// does not have is dropped.
void TextToKeys(const char* utf8, std::vector<HostKey>& keys);
