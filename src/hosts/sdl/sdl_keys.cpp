// The PC keyboard over SDL: scan codes for the extended keys, control codes for
// the Ctrl combinations, code page 437 for text.
#include "hosts/sdl/sdl_keys.h"

#include <string_view>

#include "machine/fonts/fonts.h"
#include "machine/utf8.h"

namespace {

void Char(std::vector<HostKey>& keys, uint8_t code) { keys.push_back({HostKey::Kind::Char, code}); }

void Extended(std::vector<HostKey>& keys, uint8_t scan) {
  Char(keys, 0);
  Char(keys, scan);
}

// The scan code the BIOS gives for a key that has no character, 0 for none.
uint8_t ScanCodeOf(SDL_Keycode sym, bool numLock) {
  switch (sym) {
    case SDLK_F1: return 59;
    case SDLK_F2: return 60;
    case SDLK_F3: return 61;
    case SDLK_F4: return 62;
    case SDLK_F5: return 63;
    case SDLK_F6: return 64;
    case SDLK_F7: return 65;
    case SDLK_F8: return 66;
    case SDLK_F9: return 67;
    case SDLK_F10: return 68;
    case SDLK_HOME: return 71;
    case SDLK_UP: return 72;
    case SDLK_PAGEUP: return 73;
    case SDLK_LEFT: return 75;
    case SDLK_RIGHT: return 77;
    case SDLK_END: return 79;
    case SDLK_DOWN: return 80;
    case SDLK_PAGEDOWN: return 81;
    case SDLK_INSERT: return 82;
    case SDLK_DELETE: return 83;
    default: break;
  }
  // With Num Lock off the keypad is the cursor block; with it on it types digits,
  // which arrive as text.
  if (numLock) return 0;
  switch (sym) {
    case SDLK_KP_7: return 71;
    case SDLK_KP_8: return 72;
    case SDLK_KP_9: return 73;
    case SDLK_KP_4: return 75;
    case SDLK_KP_6: return 77;
    case SDLK_KP_1: return 79;
    case SDLK_KP_2: return 80;
    case SDLK_KP_3: return 81;
    case SDLK_KP_0: return 82;
    case SDLK_KP_PERIOD: return 83;
    default: return 0;
  }
}

}  // namespace

WindowAction KeyDownToKeys(const SDL_Keysym& key, std::vector<HostKey>& keys) {
  const bool ctrl = (key.mod & KMOD_CTRL) != 0;
  const bool alt = (key.mod & KMOD_ALT) != 0;
  const bool shift = (key.mod & KMOD_SHIFT) != 0;
  const SDL_Keycode sym = key.sym;

  if (key.scancode == SDL_SCANCODE_PRINTSCREEN) return WindowAction::SaveScreenshot;
  if (alt && (sym == SDLK_RETURN || sym == SDLK_KP_ENTER)) return WindowAction::ToggleFullscreen;

  if (sym == SDLK_RETURN || sym == SDLK_KP_ENTER || sym == SDLK_RETURN2) {
    Char(keys, 13);
  } else if (sym == SDLK_BACKSPACE) {
    Char(keys, 8);
  } else if (sym == SDLK_ESCAPE) {
    Char(keys, 27);
  } else if (sym == SDLK_TAB) {
    if (shift) {
      Extended(keys, 15);  // Shift+Tab, the back-tab key
    } else {
      Char(keys, 9);
    }
  } else if (ctrl && (sym == SDLK_PAUSE || sym == SDLK_CANCEL || sym == SDLK_c)) {
    keys.push_back({HostKey::Kind::Break, 0});
  } else if (ctrl && !alt && sym >= SDLK_a && sym <= SDLK_z) {
    Char(keys, static_cast<uint8_t>(sym - SDLK_a + 1));
  } else if (const uint8_t scan = ScanCodeOf(sym, (key.mod & KMOD_NUM) != 0); scan != 0) {
    Extended(keys, scan);
  }
  return WindowAction::None;
}

void TextToKeys(const char* utf8, std::vector<HostKey>& keys) {
  const std::string_view text(utf8);
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t c = 0;
    const std::size_t length = DecodeUtf8(text, i, c);
    if (length == 0) {
      ++i;  // not a well-formed character: skipped byte by byte
      continue;
    }
    i += length;
    // Text never carries control characters; a code below 32 here would be one of
    // the PC's picture characters, which are typed as symbols, not as these codes.
    if (c < 0x20 || c == 0x7F) continue;
    const int code = UnicodeToCp437(c);
    if (code > 0) Char(keys, static_cast<uint8_t>(code));
  }
}
