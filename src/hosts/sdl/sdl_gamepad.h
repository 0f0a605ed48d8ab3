// A gamepad types keys into the window as the keyboard does, so the game cannot
// tell them apart and its screen never changes. The d-pad dials a digit that
// the window's title shows; a button types it, one erases, one is Enter, one is
// Esc; at the title the face buttons type the menu's letters.
//
// DEPENDENCIES: SDL2's game controller support, started and used on the thread
// that takes the window's events. LIMITATIONS: whether the game is at its title
// is followed from the keys typed in this window (the pad's and the
// keyboard's), so keys from elsewhere (a key script typed ahead) leave the pad
// a screen behind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <SDL.h>

#include "hosts/sdl/device_watch.h"
#include "machine/backend.h"

// Which of its two sets of buttons the pad offers.
enum class PadScreen : uint8_t { Title, Instructions, Elsewhere };

struct Gamepad {
  std::vector<SDL_GameController*> open;  // the controllers attached now
  int digit = 0;                          // the digit the d-pad has dialled
  PadScreen at = PadScreen::Title;        // where the keys typed so far have led
  bool started = false;                   // SDL's game controllers are running
  DeviceWatch devices;                    // where a controller is plugged in, once started
  std::string announced;                  // what the window's title says now
  // What the title begins with: the game's name, or where a match stands.
  std::string name = "DisketteDuel";
};

// While a pad is attached the thread taking events must look at least this often:
// SDL reads a controller only when its events are pumped.
constexpr int kPadLookMs = 10;

// Starts SDL's game controllers; the ones already plugged in arrive as events.
// Called once the first picture is shown, as starting them takes a while. The
// controllers' device folders are watched from then on (pad.devices), so that
// a wait with no end can wake for a pad plugged in.
void StartGamepads(Gamepad& pad);
void StopGamepads(Gamepad& pad);

// Takes a pad's event (attached, removed, a button pressed) and appends the keys
// a pressed button types; then follows every key in keys, the keyboard's too,
// and says in the window's title what the pad offers. Any event may be given.
void GamepadEvent(const SDL_Event& event, SDL_Window* window, Gamepad& pad,
                  std::vector<HostKey>& keys);

// The longest the event thread may sleep, timeoutMs (-1: no limit) or, while a
// pad is attached, at most kPadLookMs.
int GamepadWaitMs(const Gamepad& pad, int timeoutMs);

// The keys one pressed button types, the dial turned by the d-pad, and where
// those keys lead; the table without SDL's events around it.
void PadButtonKeys(Gamepad& pad, SDL_GameControllerButton button, std::vector<HostKey>& keys);

// Where the game is after these keys: the first key at the title picks a mode or
// the instructions, and any key leaves the instructions for the title again.
void FollowKeys(Gamepad& pad, const std::vector<HostKey>& keys);

// What the window's title says for this pad: the name alone without one.
std::string PadAnnouncement(const Gamepad& pad);
