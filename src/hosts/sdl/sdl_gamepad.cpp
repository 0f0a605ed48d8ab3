// The gamepad's buttons as keys: one table for the title and one for every
// other screen, the dial's digit, and the window's title that shows them.
#include "hosts/sdl/sdl_gamepad.h"

#include <algorithm>
#include <array>

#include "machine/key_codes.h"

namespace {

// What a button does: types a key, types the dial's digit, or turns the dial.
struct PadKey {
  enum class Kind : uint8_t { None, Char, Digit, DialUp, DialDown };
  Kind kind = Kind::None;
  uint8_t code = 0;
};

constexpr PadKey Key(uint8_t code) { return {PadKey::Kind::Char, code}; }
constexpr PadKey kNothing{};
constexpr PadKey kDigit{PadKey::Kind::Digit, 0};
constexpr PadKey kUp{PadKey::Kind::DialUp, 0};
constexpr PadKey kDown{PadKey::Kind::DialDown, 0};

struct PadRow {
  SDL_GameControllerButton button;
  PadKey atTitle;    // the title's menu: its letters, as on its screen
  PadKey elsewhere;  // numbers: the dial, Backspace, Enter and Esc
};

// Start at the title plays against the computer, as the menu's first choice.
// The instructions screen takes any key, so it has the numbers' buttons.
constexpr std::array<PadRow, 10> kPadTable{{
    {SDL_CONTROLLER_BUTTON_A, Key('c'), kDigit},
    {SDL_CONTROLLER_BUTTON_X, Key('t'), kNothing},
    {SDL_CONTROLLER_BUTTON_Y, Key('d'), kNothing},
    {SDL_CONTROLLER_BUTTON_B, Key('i'), Key(kBackspace)},
    {SDL_CONTROLLER_BUTTON_START, Key('c'), Key(kEnter)},
    {SDL_CONTROLLER_BUTTON_BACK, Key(kEsc), Key(kEsc)},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, kNothing, kUp},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, kNothing, kDown},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, kNothing, kDigit},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, kNothing, Key(kBackspace)},
}};

void Announce(SDL_Window* window, Gamepad& pad) {
  std::string said = PadAnnouncement(pad);
  if (said == pad.announced) return;
  pad.announced = std::move(said);
  if (window != nullptr) SDL_SetWindowTitle(window, pad.announced.c_str());
}

}  // namespace

void StartGamepads(Gamepad& pad) {
  if (pad.started) return;
  pad.started = true;
  // Without them the keyboard still plays; SDL's reason is of no use to a player.
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) {
    StartDeviceWatch(pad.devices, ControllerFolders());
  }
}

void StopGamepads(Gamepad& pad) { StopDeviceWatch(pad.devices); }

void PadButtonKeys(Gamepad& pad, SDL_GameControllerButton button, std::vector<HostKey>& keys) {
  const auto row = std::find_if(kPadTable.begin(), kPadTable.end(),
                                [button](const PadRow& r) { return r.button == button; });
  if (row == kPadTable.end()) return;
  const PadKey key = pad.at == PadScreen::Title ? row->atTitle : row->elsewhere;
  switch (key.kind) {
    case PadKey::Kind::None: return;
    case PadKey::Kind::Char: keys.push_back({HostKey::Kind::Char, key.code}); return;
    case PadKey::Kind::Digit:
      keys.push_back({HostKey::Kind::Char, static_cast<uint8_t>('0' + pad.digit)});
      return;
    case PadKey::Kind::DialUp: pad.digit = (pad.digit + 1) % 10; return;
    case PadKey::Kind::DialDown: pad.digit = (pad.digit + 9) % 10; return;
  }
}

void FollowKeys(Gamepad& pad, const std::vector<HostKey>& keys) {
  for (const HostKey& key : keys) {
    if (key.kind != HostKey::Kind::Char) continue;
    if (pad.at == PadScreen::Title) {
      pad.at = key.code == 'i' || key.code == 'I' ? PadScreen::Instructions : PadScreen::Elsewhere;
    } else if (pad.at == PadScreen::Instructions) {
      pad.at = PadScreen::Title;
    }
  }
}

std::string PadAnnouncement(const Gamepad& pad) {
  std::string said = pad.name;
  if (pad.open.empty()) return said;
  if (pad.at == PadScreen::Title) {
    return said + " - pad: A Computer, X Two players, Y Demo, B Instructions, Back Esc";
  }
  return said + " - pad digit " + std::to_string(pad.digit) +
         ": up/down dials, A types it, B erases, Start is Enter, Back is Esc";
}

void GamepadEvent(const SDL_Event& event, SDL_Window* window, Gamepad& pad,
                  std::vector<HostKey>& keys) {
  switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED:
      // The event names the device by its place in SDL's list, not by its id.
      // A joystick that becomes a controller later (a mapping added) is
      // announced again: it is kept once, so that its removal is seen.
      if (SDL_GameController* controller = SDL_GameControllerOpen(event.cdevice.which)) {
        if (std::find(pad.open.begin(), pad.open.end(), controller) == pad.open.end()) {
          pad.open.push_back(controller);
        } else {
          SDL_GameControllerClose(controller);
        }
      }
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      for (auto it = pad.open.begin(); it != pad.open.end(); ++it) {
        if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(*it)) == event.cdevice.which) {
          SDL_GameControllerClose(*it);
          pad.open.erase(it);
          break;
        }
      }
      break;
    case SDL_CONTROLLERBUTTONDOWN:
      PadButtonKeys(pad, static_cast<SDL_GameControllerButton>(event.cbutton.button), keys);
      break;
    default: break;
  }
  FollowKeys(pad, keys);
  Announce(window, pad);
}

int GamepadWaitMs(const Gamepad& pad, int timeoutMs) {
  if (pad.open.empty()) return timeoutMs;
  return timeoutMs < 0 ? kPadLookMs : std::min(timeoutMs, kPadLookMs);
}
