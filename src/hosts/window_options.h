// What the command line and the settings file ask of a window, whichever host
// opens it: the program above the hosts speaks only of these.
#pragma once

#include <functional>

struct WindowOptions {
  int scale = 0;  // 0: the largest whole number that fits the desktop
  bool fullscreen = false;
  bool mute = false;
  int volume = 25;  // the speaker's loudness, 0-100 (25: SpeakerSynth's default)
  // Called on the game's thread, inside a wait, when the player toggles full screen.
  std::function<void(bool fullscreen)> fullscreenChanged;
};
