// The host a player meets: an SDL2 window, keyboard and speaker.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/backend.h"

struct SdlOptions {
  int scale = 0;  // 0: the largest whole number that fits the desktop
  bool fullscreen = false;
  bool mute = false;
  int volume = 25;  // the speaker's loudness, 0-100 (25: SpeakerSynth's default)
  // Called on the window's own thread when the player toggles full screen.
  std::function<void(bool fullscreen)> fullscreenChanged;
};

// Never null. When no window can be opened, the host's HasDisplay() is false and
// the game takes its no-VGA path.
std::unique_ptr<Backend> MakeSdlHost(const SdlOptions& options);
