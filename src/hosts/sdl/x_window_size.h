// The window's size as the X server has it, apart from SDL's own idea of it.
// Kept in a file of its own: the X headers it needs clash with the game's names.
#pragma once

struct SDL_Window;

// The size the X server gives the window, in pixels. SDL's own idea can be
// wrong: without a window manager a request for full screen is never answered,
// yet SDL takes the window for as large as the desktop from then on, and back
// in a window for as large as it last thought. False when this is not X.
bool XWindowSize(SDL_Window* window, int& w, int& h);
