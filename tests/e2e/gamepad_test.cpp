// A gamepad types keys: SDL's virtual controller pressed button by button, its
// events turned into the keys a keyboard would type, first without a window,
// then through the window host on a private X server.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hosts/sdl/sdl_gamepad.h"
#include "hosts/sdl/sdl_host.h"
#include "support/key_codes.h"
#include "support/x_session.h"

namespace {

using Button = SDL_GameControllerButton;
constexpr Button kA = SDL_CONTROLLER_BUTTON_A;
constexpr Button kB = SDL_CONTROLLER_BUTTON_B;
constexpr Button kX = SDL_CONTROLLER_BUTTON_X;
constexpr Button kY = SDL_CONTROLLER_BUTTON_Y;
constexpr Button kStart = SDL_CONTROLLER_BUTTON_START;
constexpr Button kBack = SDL_CONTROLLER_BUTTON_BACK;
constexpr Button kUp = SDL_CONTROLLER_BUTTON_DPAD_UP;
constexpr Button kDown = SDL_CONTROLLER_BUTTON_DPAD_DOWN;
constexpr Button kLeft = SDL_CONTROLLER_BUTTON_DPAD_LEFT;
constexpr Button kRight = SDL_CONTROLLER_BUTTON_DPAD_RIGHT;
constexpr Button kShoulder = SDL_CONTROLLER_BUTTON_LEFTSHOULDER;

std::vector<HostKey> Chars(std::initializer_list<int> codes) {
  std::vector<HostKey> keys;
  for (const int code : codes) keys.push_back({HostKey::Kind::Char, static_cast<uint8_t>(code)});
  return keys;
}

// A virtual controller with every button of a game controller.
int AttachPad() {
  return SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                   SDL_CONTROLLER_BUTTON_MAX, 0);
}

// Where SDL lists a joystick now: a device removed before it moves the rest up.
int DeviceIndexOf(SDL_Joystick* joystick) {
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    if (SDL_JoystickGetDeviceInstanceID(i) == SDL_JoystickInstanceID(joystick)) return i;
  }
  return -1;
}

// SDL's game controllers with no window: the events go straight to GamepadEvent.
class PadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // the test runner's signals stay its own
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    device_ = AttachPad();
    ASSERT_GE(device_, 0) << SDL_GetError();
    joystick_ = SDL_JoystickOpen(device_);
    ASSERT_NE(joystick_, nullptr) << SDL_GetError();
    Pump();
    ASSERT_EQ(pad_.open.size(), 1u) << "the virtual controller was not taken as a game controller";
  }
  void TearDown() override {
    for (SDL_GameController* controller : pad_.open) SDL_GameControllerClose(controller);
    if (joystick_ != nullptr) SDL_JoystickClose(joystick_);
    if (device_ >= 0) SDL_JoystickDetachVirtual(device_);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  }

  // Hands every event SDL has to the pad; returns the keys typed.
  std::vector<HostKey> Pump() {
    std::vector<HostKey> typed;
    SDL_Event event;
    SDL_PumpEvents();
    while (SDL_PollEvent(&event) != 0) {
      std::vector<HostKey> keys;
      GamepadEvent(event, nullptr, pad_, keys);
      typed.insert(typed.end(), keys.begin(), keys.end());
    }
    return typed;
  }

  // Presses and releases each button in turn, as a player would.
  std::vector<HostKey> Press(const std::vector<Button>& buttons) {
    std::vector<HostKey> typed;
    for (const Button button : buttons) {
      for (const Uint8 state : {Uint8{1}, Uint8{0}}) {
        SDL_JoystickSetVirtualButton(joystick_, button, state);
        const std::vector<HostKey> keys = Pump();
        typed.insert(typed.end(), keys.begin(), keys.end());
      }
    }
    return typed;
  }

  Gamepad pad_;
  int device_ = -1;
  SDL_Joystick* joystick_ = nullptr;
};

TEST_F(PadTest, ButtonsTypeWhatAKeyboardWould) {
  const struct {
    const char* what;
    std::vector<Button> buttons;
    std::vector<HostKey> expected;
  } cases[] = {
      {"the title's choices", {kA}, Chars({'c'})},
      {"two players", {kX}, Chars({'t'})},
      {"demo", {kY}, Chars({'d'})},
      {"start plays against the computer", {kStart}, Chars({'c'})},
      {"Esc at the title", {kBack}, Chars({27})},
      {"the d-pad types nothing at the title", {kUp, kRight, kLeft, kShoulder, kA}, Chars({'c'})},
      {"points: dial up twice, type, Enter", {kA, kUp, kUp, kA, kStart}, Chars({'c', '2', 13})},
      {"the dial wraps below 0 and above 9", {kA, kDown, kRight, kUp, kA}, Chars({'c', '9', '0'})},
      {"the digit stays dialled after typing",
       {kX, kUp, kA, kA, kRight},
       Chars({'t', '1', '1', '1'})},
      {"B and d-pad left erase", {kA, kB, kLeft}, Chars({'c', 8, 8})},
      {"Esc in a field", {kA, kBack}, Chars({'c', 27})},
      {"X and Y type nothing in a field", {kA, kX, kY, kShoulder}, Chars({'c'})},
      {"instructions, any key, the title again", {kB, kA, kY}, Chars({'i', '0', 'd'})},
      {"instructions twice", {kB, kStart, kB, kRight, kX}, Chars({'i', 13, 'i', '0', 't'})},
  };
  for (const auto& c : cases) {
    pad_.digit = 0;
    pad_.at = PadScreen::Title;
    EXPECT_EQ(KeyCodes(Press(c.buttons)), KeyCodes(c.expected)) << c.what;
  }
}

// The keyboard moves the pad on too: its keys decide where the game is.
TEST_F(PadTest, TheKeyboardsKeysLeadThePadFromTheTitle) {
  const struct {
    std::vector<HostKey> typed;     // by the keyboard, at the title
    std::vector<HostKey> expected;  // then A on the pad
  } cases[] = {
      {Chars({'c'}), Chars({'0'})},
      {Chars({'T'}), Chars({'0'})},
      {Chars({'I'}), Chars({'0'})},      // the instructions take any key
      {Chars({'i', 13}), Chars({'c'})},  // and lead back to the title
      {Chars({0, 72}), Chars({'0'})},    // a cursor key's 0 is the menu's key
      {{{HostKey::Kind::Break, 0}}, Chars({'c'})},
  };
  for (const auto& c : cases) {
    pad_.at = PadScreen::Title;
    pad_.digit = 0;
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::vector<HostKey> keys = c.typed;
    GamepadEvent(text, nullptr, pad_, keys);
    EXPECT_EQ(KeyCodes(keys), KeyCodes(c.typed)) << "the keyboard's keys are left as they are";
    EXPECT_EQ(KeyCodes(Press({kA})), KeyCodes(c.expected)) << KeyCodes(c.typed);
  }
}

TEST_F(PadTest, TheTitleSaysWhatThePadOffersUntilItIsRemoved) {
  EXPECT_EQ(pad_.announced,
            "DisketteDuel - pad: A Computer, X Two players, Y Demo, B Instructions, Back Esc");
  EXPECT_EQ(GamepadWaitMs(pad_, 1000), kPadLookMs);
  Press({kA, kDown, kDown});
  EXPECT_EQ(pad_.announced,
            "DisketteDuel - pad digit 8: up/down dials, A types it, B erases, Start is Enter, Back "
            "is Esc");

  SDL_JoystickClose(joystick_);
  joystick_ = nullptr;
  ASSERT_EQ(SDL_JoystickDetachVirtual(device_), 0) << SDL_GetError();
  device_ = -1;
  Pump();
  EXPECT_TRUE(pad_.open.empty());
  EXPECT_EQ(pad_.announced, "DisketteDuel");
  EXPECT_EQ(GamepadWaitMs(pad_, 1000), 1000) << "with no pad the thread sleeps as long as it likes";
}

// Two pads at once both type, and taking one away leaves the other.
TEST_F(PadTest, EachAttachedPadTypesAndRemovingOneLeavesTheOther) {
  const int second = AttachPad();
  ASSERT_GE(second, 0) << SDL_GetError();
  SDL_Joystick* other = SDL_JoystickOpen(second);
  ASSERT_NE(other, nullptr);
  Pump();
  ASSERT_EQ(pad_.open.size(), 2u);
  SDL_JoystickSetVirtualButton(other, kA, 1);
  EXPECT_EQ(KeyCodes(Pump()), KeyCodes(Chars({'c'})));
  SDL_JoystickSetVirtualButton(other, kA, 0);
  Pump();

  SDL_JoystickClose(joystick_);
  joystick_ = nullptr;
  SDL_JoystickDetachVirtual(device_);
  device_ = -1;
  Pump();
  ASSERT_EQ(pad_.open.size(), 1u);
  SDL_JoystickSetVirtualButton(other, kUp, 1);
  Pump();
  SDL_JoystickSetVirtualButton(other, kUp, 0);
  SDL_JoystickSetVirtualButton(other, kA, 1);
  EXPECT_EQ(KeyCodes(Pump()), KeyCodes(Chars({'1'})));
  const int index = DeviceIndexOf(other);
  SDL_JoystickClose(other);
  ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0) << SDL_GetError();
  Pump();
  EXPECT_TRUE(pad_.open.empty());
}

// The window host on a private X server, with a virtual controller plugged in
// while it runs: the window's title tells the player, and the keys arrive as
// the keyboard's do.
TEST(PadWindowTest, AVirtualPadTypesIntoTheWindowHost) {
  if (!XServer::Available()) GTEST_SKIP() << "Xvfb is not installed";
  XServer x;
  ASSERT_TRUE(x.Running()) << "Xvfb did not start";
  setenv("DISPLAY", x.Display().c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("SDL_VIDEODRIVER");
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  WindowOptions options;
  options.scale = 1;
  options.mute = true;
  std::unique_ptr<Backend> host = MakeSdlHost(options);
  ASSERT_TRUE(host->HasDisplay());
  const unsigned long window = x.FindWindow("DisketteDuel");
  ASSERT_NE(window, 0u);
  // Pads are looked for once the first picture is shown.
  std::vector<uint8_t> frame(640 * 480, 0);
  Display display;
  display.pixels = frame.data();
  host->Present(display);
  for (int tries = 0; tries < 200 && SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_NE(SDL_WasInit(SDL_INIT_GAMECONTROLLER), 0u) << "the window host never started its pads";
  // The window takes SDL's events only inside the host's calls, as the game's
  // waits make them: the test waits as the game does, keeping what is typed.
  std::vector<HostKey> typed;
  const auto wait = [&](int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
      host->WaitKey(10);
      HostKey key;
      while (host->PollKey(key)) typed.push_back(key);
    } while (std::chrono::steady_clock::now() < until);
  };
  const auto findTitle = [&](const std::string& title) -> unsigned long {
    for (int tries = 0; tries < 100; ++tries) {
      if (const unsigned long found = x.FindWindow(title, 0)) return found;
      wait(50);
    }
    return 0;
  };
  wait(200);  // let SDL finish starting them

  // SDL hands a pad's buttons only to a window that has the keyboard.
  ASSERT_TRUE(x.XDoTool({"windowfocus", "--sync", std::to_string(window)}));
  const int device = AttachPad();
  ASSERT_GE(device, 0) << SDL_GetError();
  SDL_Joystick* joystick = SDL_JoystickOpen(device);
  ASSERT_NE(joystick, nullptr);
  EXPECT_EQ(
      findTitle("DisketteDuel - pad: A Computer, X Two players, Y Demo, B Instructions, Back Esc"),
      window);

  for (const Button button : {kA, kUp, kA, kStart}) {
    SDL_JoystickSetVirtualButton(joystick, button, 1);
    wait(100);  // held as a finger holds it
    SDL_JoystickSetVirtualButton(joystick, button, 0);
    wait(100);
  }
  for (int tries = 0; tries < 40 && typed.size() < 3; ++tries) wait(50);
  EXPECT_EQ(KeyCodes(typed), KeyCodes(Chars({'c', '1', 13})));
  EXPECT_EQ(
      findTitle("DisketteDuel - pad digit 1: up/down dials, A types it, B erases, Start is Enter, "
                "Back is Esc"),
      window);

  // Pulled out: the title is the game's name alone again.
  SDL_JoystickClose(joystick);
  SDL_JoystickDetachVirtual(device);
  EXPECT_EQ(findTitle("DisketteDuel"), window);
  host.reset();
}

}  // namespace
