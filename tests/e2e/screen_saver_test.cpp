// The X server's own screen saver, set to come after a second, on a private
// X server: a window waiting for a key with no end keeps it off without
// waking, still hears the key, and the saver comes again once the window has
// gone; the window's own request keeps it off where SDL leaves it on.
#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "hosts/sdl/sdl_host.h"
#include "hosts/sdl/x11_watch.h"
#include "support/x_session.h"

namespace {

using namespace std::chrono_literals;

// Long past the saver's second, so that a saver not held off would be on.
constexpr auto kPastTheSaver = 2500ms;

class ScreenSaverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XServer::Available()) GTEST_SKIP() << "Xvfb is not installed";
    x_ = std::make_unique<XServer>();
    ASSERT_TRUE(x_->Running()) << "Xvfb did not start";
    setenv("DISPLAY", x_->Display().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // As the game runs with no session bus named.
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    if (x_->ScreenSaverOn() < 0) GTEST_SKIP() << "the server has no MIT-SCREEN-SAVER extension";
    ASSERT_TRUE(x_->SetScreenSaverTimeout(1));
  }

  // Whether the saver comes within a few seconds.
  bool SaverComes() const {
    for (int tries = 0; tries < 40; ++tries) {
      if (x_->ScreenSaverOn() == 1) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  std::unique_ptr<XServer> x_;
};

TEST_F(ScreenSaverTest, AnEndlessKeyWaitHoldsTheSaverOffAndStillHearsAKey) {
  WindowOptions options;
  options.scale = 1;
  options.mute = true;
  std::unique_ptr<Backend> host = MakeSdlHost(options);
  ASSERT_TRUE(host->HasDisplay());
  const unsigned long window = x_->FindWindow("DisketteDuel");
  ASSERT_NE(window, 0u);
  std::vector<uint8_t> frame(640 * 480, 1);
  Display display;
  display.pixels = frame.data();
  host->Present(display);

  // Another thread looks at the saver while the game's thread waits, then
  // types; should the key never be heard, it ends the wait after a while.
  std::atomic<int> saverWhileWaiting{-1};
  std::mutex mutex;
  std::condition_variable returned;
  bool done = false;
  std::thread other([&] {
    std::this_thread::sleep_for(kPastTheSaver);
    saverWhileWaiting = x_->ScreenSaverOn();
    x_->Type(window, "a");
    std::unique_lock<std::mutex> lock(mutex);
    if (!returned.wait_for(lock, 10s, [&] { return done; })) host->Wake();
  });
  const bool key = host->WaitKey(-1);
  {
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
  }
  returned.notify_one();
  other.join();

  EXPECT_EQ(saverWhileWaiting.load(), 0) << "the saver came while the window waited";
  ASSERT_TRUE(key) << "the wait with no end did not wake for the key";
  HostKey typed;
  ASSERT_TRUE(host->PollKey(typed));
  EXPECT_EQ(typed.code, 'a');
  host.reset();
  EXPECT_TRUE(SaverComes()) << "the saver stayed off with no window: the test cannot fail";
}

// SDL asks over the session bus instead where a desktop takes the request, and
// then leaves the server's own saver to the heartbeat of its event pump: the
// window's request holds it off without one. Here SDL is told to leave it on.
TEST_F(ScreenSaverTest, TheWindowsRequestHoldsTheServersSaverOffUntilItCloses) {
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_Window* window = SDL_CreateWindow("Saver", 0, 0, 64, 64, 0);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  EXPECT_TRUE(SaverComes()) << "SDL kept the saver off although told not to";

  // Input ends the saver; the request keeps it from coming again.
  const unsigned long id = x_->FindWindow("Saver");
  ASSERT_TRUE(x_->XDoTool({"mousemove", "--window", std::to_string(id), "5", "5"}));
  ASSERT_TRUE(X11SuspendScreenSaver(window));
  std::this_thread::sleep_for(kPastTheSaver);
  EXPECT_EQ(x_->ScreenSaverOn(), 0) << "the saver came although the window asked it not to";

  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, nullptr);
  EXPECT_TRUE(SaverComes()) << "the request outlived the window's connection";
}

}  // namespace
