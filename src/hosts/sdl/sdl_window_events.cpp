// What the window does with SDL's events (keys into the type-ahead, closing,
// full screen, PrtSc) and how it draws the picture: at whole-number scale,
// centred.
#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "hosts/screenshot.h"
#include "hosts/sdl/sdl_keys.h"
#include "hosts/sdl/sdl_window.h"
#include "hosts/sdl/x11_watch.h"
#include "hosts/sdl/x_window_size.h"
#include "machine/palette.h"

namespace {

// Keystrokes in a run of keys: an extended key is its 0 and its scan code.
int Keystrokes(const std::deque<HostKey>& keys) {
  int count = 0;
  for (std::size_t i = 0; i < keys.size(); ++i, ++count) {
    if (keys[i].code == 0 && i + 1 < keys.size()) ++i;
  }
  return count;
}

}  // namespace

// One event of SDL's, on the game's thread inside a wait. Whatever else wants
// to see each event (a game controller, say) is called from here.
void SdlWindow::Handle(const SDL_Event& event) {
  eventKeys_.clear();
  switch (event.type) {
    case SDL_QUIT: Interrupt(HostInterrupt::Quit); return;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
        Interrupt(HostInterrupt::Quit);
      } else {
        redraw_ = true;  // shown, exposed, resized: the picture is drawn again
      }
      return;
    case SDL_SYSWMEVENT:
      // Destroyed by another program (xdotool windowclose, xkill): as closed.
      if (X11IsDestroyOf(event, window_)) Interrupt(HostInterrupt::Quit);
      return;
    case SDL_KEYDOWN: {
      const WindowAction action = KeyDownToKeys(event.key.keysym, eventKeys_);
      if (action == WindowAction::ToggleFullscreen && event.key.repeat == 0) ToggleFullscreen();
      if (action == WindowAction::SaveScreenshot && event.key.repeat == 0) SaveScreenshot();
      break;
    }
    case SDL_TEXTINPUT: TextToKeys(event.text.text, eventKeys_); break;
    default: break;
  }
  // A gamepad types keys as the keyboard does (and follows the keyboard's).
  GamepadEvent(event, window_, gamepad_, eventKeys_);
  // A live Ctrl+C or Ctrl+Break ends the run at once, not at the next key wait.
  for (const HostKey& key : eventKeys_) {
    if (key.kind == HostKey::Kind::Break) {
      Interrupt(HostInterrupt::Break);
      return;
    }
  }
  if (!eventKeys_.empty() && !AddKeys(eventKeys_) && !options_.mute) {
    speaker_.Beep(SteadyNs());
    sound_.SoundWaiting();
  }
}

// Puts live keys into the type-ahead; false when it was full and some were
// dropped (the PC beeped for each of them; one beep stands for them all here).
bool SdlWindow::AddKeys(const std::vector<HostKey>& keys) {
  bool dropped = false;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const std::size_t length = keys[i].code == 0 && i + 1 < keys.size() ? 2 : 1;
    if (Keystrokes(keys_) >= kTypeAheadKeystrokes) {
      dropped = true;
    } else {
      keys_.insert(keys_.end(), keys.begin() + static_cast<std::ptrdiff_t>(i),
                   keys.begin() + static_cast<std::ptrdiff_t>(i + length));
    }
    i += length - 1;
  }
  return !dropped;
}

void SdlWindow::Draw() {
  // A graphics frame is converted from its own colour numbers; only the text
  // screen is laid out as a picture first.
  const uint8_t* colours = frame_.pixels.Pixels();
  if (frame_.isText) {
    ShownColours(frame_, colours_);
    colours = colours_.data();
  }
  // Drawn straight into the window's own picture (the memory the X server
  // reads, shared with it where it can), scaled and centred on the way: no
  // renderer and no texture, which would hold a second copy of the picture.
  // After a resize SDL makes the window's picture anew.
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface != nullptr) {
    // Sizes in pixels, not in points, so a high-density display stays sharp.
    // The part of the picture the window really shows is its top left corner,
    // as large as the window is: the game's picture is centred in that.
    int drawW = surface->w, drawH = surface->h;
    int realW = 0, realH = 0;
    if (XWindowSize(window_, realW, realH)) {
      drawW = std::min(drawW, realW);
      drawH = std::min(drawH, realH);
    }
    const int scale = std::max(1, std::min(drawW / kScreenWidth, drawH / kScreenHeight));
    const SDL_Rect target{(drawW - kScreenWidth * scale) / 2, (drawH - kScreenHeight * scale) / 2,
                          kScreenWidth * scale, kScreenHeight * scale};
    DrawScaled(colours, surface, target, scale);
    SDL_UpdateWindowSurface(window_);
    if (!sizeHeld_ && pictureShown_) {
      // Setting the window's smallest size waits for the display server to
      // answer, so it waits for the game's first picture too.
      HoldPictureSize(surface->w, surface->h);
      sizeHeld_ = true;
    }
  }
  lastDraw_ = Clock::now();
  if (framePending_) pictureShown_ = true;
  framePending_ = false;
  redraw_ = false;
}

// The 640 x 480 colour numbers into the window's picture at target (scale
// times as large), black around it; pixels off the picture are left off.
void SdlWindow::DrawScaled(const uint8_t* colours, SDL_Surface* surface, const SDL_Rect& target,
                           int scale) {
  const SDL_PixelFormat* format = surface->format;
  if (format->BytesPerPixel != 4) {
    // A display of another depth: a picture in 32 bits, blitted (and scaled)
    // by SDL, made when first needed.
    if (oddDepth_ == nullptr) {
      oddDepth_ = SDL_CreateRGBSurfaceWithFormat(0, kScreenWidth, kScreenHeight, 32,
                                                 SDL_PIXELFORMAT_ARGB8888);
      if (oddDepth_ == nullptr) return;
    }
    for (int y = 0; y < kScreenHeight; ++y) {
      ColoursToArgb(colours + static_cast<std::size_t>(y) * kScreenWidth,
                    reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(oddDepth_->pixels) +
                                                static_cast<std::size_t>(y) *
                                                    static_cast<std::size_t>(oddDepth_->pitch)),
                    kScreenWidth);
    }
    SDL_FillRect(surface, nullptr, SDL_MapRGB(format, 0, 0, 0));
    SDL_Rect to = target;
    SDL_BlitScaled(oddDepth_, nullptr, surface, &to);
    return;
  }
  if (SDL_LockSurface(surface) != 0) return;
  auto* base = static_cast<uint8_t*>(surface->pixels);
  const auto pitch = static_cast<std::size_t>(surface->pitch);
  uint32_t palette[16];
  for (int i = 0; i < 16; ++i) {
    const Rgb c = kVgaPalette[static_cast<std::size_t>(i)];
    palette[i] = SDL_MapRGB(format, c.r, c.g, c.b);
  }
  const uint32_t black = SDL_MapRGB(format, 0, 0, 0);
  const int w = surface->w;
  const int h = surface->h;
  // The columns the picture covers; a window smaller than the picture shows
  // its middle.
  const int left = std::clamp(target.x, 0, w);
  const int right = std::clamp(target.x + target.w, left, w);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(base + static_cast<std::size_t>(y) * pitch);
    const int down = y - target.y;  // rows into the scaled picture
    if (down < 0 || down >= target.h) {
      std::fill(row, row + w, black);
      continue;
    }
    std::fill(row, row + left, black);
    std::fill(row + right, row + w, black);
    if (down % scale != 0 && y > 0) {
      // A row the one above repeats.
      const auto* above =
          reinterpret_cast<const uint32_t*>(base + static_cast<std::size_t>(y - 1) * pitch);
      std::copy(above + left, above + right, row + left);
      continue;
    }
    const uint8_t* source = colours + static_cast<std::size_t>(down / scale) * kScreenWidth;
    if (scale == 1) {
      for (int x = left; x < right; ++x) row[x] = palette[source[x - target.x] & 0x0F];
      continue;
    }
    int column = (left - target.x) / scale;
    int repeat = (left - target.x) % scale;
    for (int x = left; x < right; ++x) {
      row[x] = palette[source[column] & 0x0F];
      if (++repeat == scale) {
        repeat = 0;
        ++column;
      }
    }
  }
  SDL_UnlockSurface(surface);
}

void SdlWindow::ToggleFullscreen() {
  fullscreen_ = !fullscreen_;
  SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  SDL_ShowCursor(fullscreen_ ? SDL_DISABLE : SDL_ENABLE);
  if (options_.fullscreenChanged) options_.fullscreenChanged(fullscreen_);
  redraw_ = true;
}

void SdlWindow::SaveScreenshot() {
  // The picture handed over last is drawn first, so the file holds what the
  // window shows once the key has been seen to.
  Draw();
  // The first free name: a file already there is never overwritten, not even by
  // another copy of the game saving at the same moment.
  std::string said = "Could not save a picture: dskduel-001.png to dskduel-9999.png all exist";
  for (int number = 1; number <= 9999; ++number) {
    char name[32];
    std::snprintf(name, sizeof name, "dskduel-%03d.png", number);
    std::FILE* file = std::fopen(name, "wbx");
    if (file == nullptr) {
      if (errno == EEXIST) continue;
      said = std::string("Could not save ") + name + ": " + std::strerror(errno);
      break;
    }
    const bool written = WriteScreenshot(file, frame_.View());
    const bool closed = std::fclose(file) == 0;
    if (written && closed) {
      said = std::string("Saved ") + name;
    } else {
      said = std::string("Could not save ") + name + ": " + std::strerror(errno);
      std::remove(name);  // half a picture is no use to anyone
    }
    break;
  }
  // The player looks at the window, a script at stderr: both are told.
  std::fprintf(stderr, "dskduel: %c%s\n", std::tolower(static_cast<unsigned char>(said[0])),
               said.c_str() + 1);
  SDL_SetWindowTitle(window_, said.c_str());
  titleUntil_ = Clock::now() + std::chrono::seconds(2);
}
