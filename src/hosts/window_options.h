// What the command line and the settings file ask of a window, whichever host
// opens it: the program above the hosts speaks only of these.
#pragma once

#include <functional>

// What the command line and the settings file accept for the window's zoom and
// the speaker's loudness, a percentage of its full amplitude.
constexpr int kScaleMin = 1;
constexpr int kScaleMax = 32;
constexpr int kVolumeMin = 0;
constexpr int kVolumeMax = 100;
constexpr int kVolumeDefault = 25;

struct WindowOptions {
  int scale = 0;  // 0: the largest whole number that fits the desktop
  bool fullscreen = false;
  bool mute = false;
  int volume = kVolumeDefault;  // the speaker's loudness
  // Called on the game's thread, inside a wait, when the player toggles full screen.
  std::function<void(bool fullscreen)> fullscreenChanged;
};
