// The window host driven directly on a private X server: keys typed with
// xdotool come out as PC key codes, a presented picture is what the window
// shows, closing the window ends the run, and the speaker reaches the sound card.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "hosts/screenshot.h"
#include "hosts/sdl/sdl_host.h"
#include "support/golden.h"
#include "support/key_codes.h"
#include "support/media_files.h"
#include "support/x_session.h"

namespace {

class SdlHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XServer::Available()) GTEST_SKIP() << "Xvfb is not installed";
    x_ = std::make_unique<XServer>();
    ASSERT_TRUE(x_->Running()) << "Xvfb did not start";
    setenv("DISPLAY", x_->Display().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  void TearDown() override { host_.reset(); }

  // Opens the host and finds its window.
  void Open(int scale) {
    WindowOptions options;
    options.scale = scale;
    options.mute = true;
    host_ = MakeSdlHost(options);
    ASSERT_TRUE(host_->HasDisplay());
    window_ = x_->FindWindow("DisketteDuel");
    ASSERT_NE(window_, 0u);
  }

  // Opens the host with its sound written to file by SDL's disk driver.
  void OpenWithSoundTo(const std::string& file) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    WindowOptions options;
    options.scale = 1;
    host_ = MakeSdlHost(options);
    ASSERT_TRUE(host_->HasDisplay());
  }

  // Looks for a window of this title while the host waits for a key, as the
  // game does between pictures: the window takes its events only then.
  unsigned long FindWindowWhileWaiting(const std::string& title, int timeoutMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
      host_->WaitKey(50);
      if (const unsigned long found = x_->FindWindow(title, 0)) return found;
    } while (std::chrono::steady_clock::now() < until);
    return 0;
  }

  // The keys the host delivers within a moment.
  std::vector<HostKey> TakeKeys(size_t expected) {
    std::vector<HostKey> keys;
    for (int tries = 0; tries < 40 && keys.size() < expected; ++tries) {
      host_->WaitKey(50);
      HostKey key;
      while (host_->PollKey(key)) keys.push_back(key);
    }
    // A moment more, so a key too many shows.
    host_->WaitKey(150);
    HostKey key;
    while (host_->PollKey(key)) keys.push_back(key);
    return keys;
  }

  std::unique_ptr<XServer> x_;
  std::unique_ptr<Backend> host_;
  unsigned long window_ = 0;
};

std::vector<HostKey> Chars(std::initializer_list<int> codes) {
  std::vector<HostKey> keys;
  for (const int code : codes) keys.push_back({HostKey::Kind::Char, static_cast<uint8_t>(code)});
  return keys;
}

TEST_F(SdlHostTest, KeysArriveAsThePcKeyboardGaveThem) {
  Open(1);
  const struct {
    std::vector<std::string> keys;  // xdotool key names
    std::vector<HostKey> expected;
  } cases[] = {
      {{"a"}, Chars({'a'})},
      {{"shift+a"}, Chars({'A'})},
      {{"space"}, Chars({' '})},
      {{"Return"}, Chars({13})},
      {{"KP_Enter"}, Chars({13})},
      {{"BackSpace"}, Chars({8})},
      {{"Escape"}, Chars({27})},
      {{"Tab"}, Chars({9})},
      {{"shift+Tab"}, Chars({0, 15})},
      {{"ctrl+a"}, Chars({1})},
      {{"ctrl+z"}, Chars({26})},
      {{"Up"}, Chars({0, 72})},
      {{"Down"}, Chars({0, 80})},
      {{"Left"}, Chars({0, 75})},
      {{"Right"}, Chars({0, 77})},
      {{"Home"}, Chars({0, 71})},
      {{"End"}, Chars({0, 79})},
      {{"Prior"}, Chars({0, 73})},
      {{"Next"}, Chars({0, 81})},
      {{"Insert"}, Chars({0, 82})},
      {{"Delete"}, Chars({0, 83})},
      {{"F1"}, Chars({0, 59})},
      {{"F10"}, Chars({0, 68})},
      {{"alt+Return"}, {}},  // full screen on and off, never a key
      {{"alt+Return"}, {}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(x_->Keys(window_, c.keys)) << c.keys[0];
    const std::vector<HostKey> keys = TakeKeys(c.expected.size());
    EXPECT_EQ(KeyCodes(keys), KeyCodes(c.expected)) << c.keys[0];
  }
}

TEST_F(SdlHostTest, TextIsTypedInCodePage437AndWhatItLacksIsDropped) {
  ASSERT_TRUE(x_->MapKeysyms({"eacute", "EuroSign", "dead_acute"}));
  Open(1);
  ASSERT_TRUE(x_->Type(window_, "é"));
  EXPECT_EQ(KeyCodes(TakeKeys(1)), KeyCodes(Chars({130})));
  // A dead key, as layouts with accents have: the input method composes it
  // with the next key into one character.
  ASSERT_TRUE(x_->Keys(window_, {"dead_acute", "e"}));
  EXPECT_EQ(KeyCodes(TakeKeys(1)), KeyCodes(Chars({130})));
  ASSERT_TRUE(x_->Type(window_, "€x"));
  EXPECT_EQ(KeyCodes(TakeKeys(1)), KeyCodes(Chars({'x'})));
  ASSERT_TRUE(x_->Type(window_, "Zz9!"));
  EXPECT_EQ(KeyCodes(TakeKeys(4)), KeyCodes(Chars({'Z', 'z', '9', '!'})));
}

TEST_F(SdlHostTest, AHeldKeyRepeats) {
  Open(1);
  ASSERT_TRUE(x_->XDoTool({"windowfocus", "--sync", std::to_string(window_)}));
  ASSERT_TRUE(x_->XDoTool({"keydown", "BackSpace", "sleep", "1.5", "keyup", "BackSpace"}));
  const std::vector<HostKey> keys = TakeKeys(2);
  ASSERT_GE(keys.size(), 2u) << KeyCodes(keys);
  for (const HostKey& key : keys) EXPECT_EQ(key.code, 8);
}

TEST_F(SdlHostTest, PrintScreenSavesWhatIsShownUnderAFreshName) {
  Open(1);
  const std::string dir = FreshDir("prtsc");
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  std::vector<uint8_t> frame(640 * 480, 0);
  for (int x = 0; x < 640; ++x) frame[static_cast<size_t>(100 * 640 + x)] = 14;
  Display display;
  display.pixels = frame.data();
  host_->Present(display);
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(x_->Keys(window_, {"Print", "Print"}));
  // The window writes the pictures when the keys reach it, which on a loaded
  // machine can take a while, so wait for both files.
  std::vector<std::string> names;
  std::vector<HostKey> keys;
  for (int tries = 0; tries < 100 && names.size() < 2; ++tries) {
    host_->WaitKey(50);
    HostKey key;
    while (host_->PollKey(key)) keys.push_back(key);
    names.clear();
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      names.push_back(entry.path().filename());
  }
  const std::vector<HostKey> more = TakeKeys(0);
  keys.insert(keys.end(), more.begin(), more.end());
  EXPECT_TRUE(keys.empty()) << KeyCodes(keys);
  // The title says what was saved, then goes back to the game's name.
  EXPECT_EQ(FindWindowWhileWaiting("Saved dskduel-002.png", 3000), window_);
  EXPECT_EQ(FindWindowWhileWaiting("DisketteDuel", 4000), window_);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "dskduel: saved dskduel-001.png\ndskduel: saved dskduel-002.png\n");
  std::filesystem::current_path(before);

  names.clear();
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names, (std::vector<std::string>{"dskduel-001.png", "dskduel-002.png"}));
  Picture saved;
  ASSERT_TRUE(ReadIndexedPng(dir + "/dskduel-001.png", saved.colours, saved.width, saved.height));
  EXPECT_EQ(saved.colours, frame);
}

TEST_F(SdlHostTest, PrintScreenSaysWhyAPictureCouldNotBeSaved) {
  Open(1);
  const std::string dir = FreshDir("prtsc-gone");
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  std::filesystem::remove(dir);  // the current directory is gone: nothing can be written there
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(x_->Keys(window_, {"Print"}));
  const unsigned long titled =
      FindWindowWhileWaiting("Could not save dskduel-001.png: No such file or directory", 5000);
  std::filesystem::current_path(before);
  EXPECT_EQ(titled, window_);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "dskduel: could not save dskduel-001.png: No such file or directory\n");
}

TEST_F(SdlHostTest, AScaleLargerThanTheDesktopIsLoweredToWhatFits) {
  ::testing::internal::CaptureStderr();
  Open(3);  // the server's screen is 1280 x 1024
  const std::string said = ::testing::internal::GetCapturedStderr();
  int width = 0, height = 0;
  ASSERT_FALSE(x_->Grab(window_, width, height).empty());
  EXPECT_EQ(width, 1280);
  EXPECT_EQ(height, 960);
  EXPECT_EQ(said, "dskduel: --scale 3 does not fit the desktop (1280 x 1024); using 2\n");
}

// Every colour in stripes, and a checkerboard that blurring would smear.
std::vector<uint8_t> TestFrame() {
  std::vector<uint8_t> frame(640 * 480);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      frame[static_cast<size_t>(y * 640 + x)] =
          y < 240 ? static_cast<uint8_t>(x / 40) : static_cast<uint8_t>(((x + y) & 1) ? 15 : 0);
    }
  }
  return frame;
}

TEST_F(SdlHostTest, TheWindowShowsThePresentedPictureAtScaleOne) {
  Open(1);
  Picture expected{640, 480, TestFrame()};
  Display display;
  display.pixels = expected.colours.data();
  host_->Present(display);
  EXPECT_TRUE(WindowShows(*x_, window_, expected, "scale1"));
}

TEST_F(SdlHostTest, EachPixelBecomesASharpSquareAtScaleTwo) {
  Open(2);
  const std::vector<uint8_t> frame = TestFrame();
  Display display;
  display.pixels = frame.data();
  host_->Present(display);
  Picture expected{1280, 960, std::vector<uint8_t>(1280 * 960)};
  for (int y = 0; y < 960; ++y) {
    for (int x = 0; x < 1280; ++x) {
      expected.colours[static_cast<size_t>(y * 1280 + x)] =
          frame[static_cast<size_t>((y / 2) * 640 + x / 2)];
    }
  }
  EXPECT_TRUE(WindowShows(*x_, window_, expected, "scale2"));
}

TEST_F(SdlHostTest, TheDefaultScaleIsTheLargestThatFitsTheDesktop) {
  Open(0);  // the server's screen is 1280 x 1024: twice 640 x 480 fits, three times does not
  int width = 0, height = 0;
  ASSERT_FALSE(x_->Grab(window_, width, height).empty());
  EXPECT_EQ(width, 1280);
  EXPECT_EQ(height, 960);
}

// Scaled by whole numbers and centred in a w x h window, black around it.
Picture Centred(const std::vector<uint8_t>& frame, int w, int h, int scale) {
  Picture picture{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * static_cast<size_t>(h), 0)};
  const int left = (w - 640 * scale) / 2;
  const int top = (h - 480 * scale) / 2;
  for (int y = 0; y < 480 * scale; ++y) {
    for (int x = 0; x < 640 * scale; ++x) {
      picture.colours[static_cast<size_t>((top + y) * w + left + x)] =
          frame[static_cast<size_t>((y / scale) * 640 + x / scale)];
    }
  }
  return picture;
}

TEST_F(SdlHostTest, FullScreenAndBackLeavesThePictureInPlace) {
  // No window manager runs here, so a request for full screen goes unanswered
  // and the window keeps its size; whatever size it has, the picture is drawn
  // whole and centred in it, in full screen, back, and for every later picture.
  Open(1);
  const std::vector<uint8_t> frame = TestFrame();
  Display display;
  display.pixels = frame.data();
  host_->Present(display);
  ASSERT_TRUE(WindowShows(*x_, window_, Centred(frame, 640, 480, 1), "windowed"));
  const auto shownInPlace = [&](const std::vector<uint8_t>& picture, const std::string& name) {
    int w = 0, h = 0;
    x_->Grab(window_, w, h);
    const int scale = std::max(1, std::min(w / 640, h / 480));
    return WindowShows(*x_, window_, Centred(picture, w, h, scale), name);
  };
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(x_->Keys(window_, {"alt+Return"}));
    EXPECT_TRUE(shownInPlace(frame, "full-screen")) << "round " << round;
    ASSERT_TRUE(x_->Keys(window_, {"alt+Return"}));
    EXPECT_TRUE(WindowShows(*x_, window_, Centred(frame, 640, 480, 1), "back"))
        << "round " << round;
  }
  std::vector<uint8_t> later(frame.rbegin(), frame.rend());
  display.pixels = later.data();
  host_->Present(display);
  EXPECT_TRUE(WindowShows(*x_, window_, Centred(later, 640, 480, 1), "later"));
}

TEST_F(SdlHostTest, TheTextScreenIsShownInTheShapeOfTheMonitor) {
  Open(1);
  TextScreen text;
  const std::string line = "\xC9\xCD\xBB Have a nice day! \x01\x02";
  for (size_t i = 0; i < line.size(); ++i) {
    text.cells[i] = TextCell{static_cast<uint8_t>(line[i]), static_cast<uint8_t>(0x1F)};
  }
  text.At(kTextCols, kTextRows) = TextCell{'Z', 0x4E};
  Display display;
  display.text = &text;
  host_->Present(display);
  const Picture expected = AsShown(Picture{640, 400, RenderTextScreen(text)});
  EXPECT_TRUE(WindowShows(*x_, window_, expected, "text"));
}

// A live Ctrl+C or Ctrl+Break, or the window closed, interrupts the run: the
// wait under way ends at once, and so does every wait after it. Each case gets
// a window of its own, as an interruption lasts.
TEST_F(SdlHostTest, CtrlBreakAndClosingTheWindowInterruptEveryWait) {
  const struct {
    std::vector<std::string> keys;  // xdotool key names; none: the window is closed
    HostInterrupt expected;
  } cases[] = {
      {{"ctrl+c"}, HostInterrupt::Break},
      {{"ctrl+Pause"}, HostInterrupt::Break},
      {{}, HostInterrupt::Quit},
  };
  for (const auto& c : cases) {
    const std::string name = c.keys.empty() ? "close" : c.keys[0];
    Open(1);
    EXPECT_EQ(host_->Interrupted(), HostInterrupt::Nothing) << name;
    // Keys typed before it stay where they are; the console throws them away.
    ASSERT_TRUE(x_->Type(window_, "a"));
    if (c.keys.empty()) {
      ASSERT_TRUE(x_->CloseWindow(window_));
    } else {
      ASSERT_TRUE(x_->Keys(window_, c.keys));
    }
    const auto start = std::chrono::steady_clock::now();
    for (int tries = 0; tries < 100 && host_->Interrupted() == HostInterrupt::Nothing; ++tries) {
      host_->Sleep(100);
    }
    EXPECT_EQ(host_->Interrupted(), c.expected) << name;
    EXPECT_FALSE(host_->WaitKey(-1)) << name << ": no key for ever, but the wait ends";
    host_->Sleep(60000);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << name;
    host_.reset();
    window_ = 0;
  }
}

// Live keys wait in a type-ahead of 15 keystrokes, as a PC's keyboard buffer
// held: of a flood of 3,000 the first 15 are kept and the rest dropped with the
// buffer-full beep, so a key typed after the flood (Esc) is the next one taken.
TEST_F(SdlHostTest, AFloodOfKeysKeepsFifteenAndBeepsForTheRest) {
  const std::string file = FreshDir("type-ahead") + "/samples.raw";
  ASSERT_NO_FATAL_FAILURE(OpenWithSoundTo(file));
  window_ = x_->FindWindow("DisketteDuel");
  ASSERT_NE(window_, 0u);
  ASSERT_TRUE(x_->XDoTool({"windowfocus", "--sync", std::to_string(window_)}));
  ASSERT_TRUE(x_->XDoTool({"type", "--delay", "0", std::string(3000, 'a')}));
  // Nothing is taken meanwhile: the window sees the whole flood first.
  host_->Sleep(2000);
  EXPECT_EQ(KeyCodes(TakeKeys(15)),
            KeyCodes(std::vector<HostKey>(15, HostKey{HostKey::Kind::Char, 'a'})));
  ASSERT_TRUE(x_->Keys(window_, {"Escape"}));
  EXPECT_EQ(KeyCodes(TakeKeys(1)), KeyCodes(Chars({27})));
  host_.reset();
  const std::string bytes = Slurp(file);
  EXPECT_NE(bytes.find_first_not_of('\0'), std::string::npos) << "no beep was heard";
}

// The frequency of a square wave from the spacing of its rising edges in [from, to).
double Frequency(const std::vector<int16_t>& samples, size_t from, size_t to, int rate) {
  size_t first = 0, last = 0;
  int edges = 0;
  for (size_t i = from + 1; i < to; ++i) {
    if (samples[i - 1] <= 0 && samples[i] > 0) {
      if (edges == 0) first = i;
      last = i;
      ++edges;
    }
  }
  return edges < 2 ? 0 : rate * (edges - 1) / static_cast<double>(last - first);
}

TEST_F(SdlHostTest, TheSpeakerReachesTheSoundCard) {
  const std::string file = FreshDir("speaker") + "/samples.raw";
  ASSERT_NO_FATAL_FAILURE(OpenWithSoundTo(file));
  host_->Sleep(200);
  host_->ToneOn(440);
  host_->Sleep(300);
  host_->ToneOn(1000);
  host_->Sleep(300);
  host_->ToneOff();
  // Long enough for a sound card that falls behind on a busy machine (the disk
  // writer sleeps a buffer's time after each one) to reach the end of the sound.
  host_->Sleep(800);
  host_.reset();

  const std::vector<int16_t> samples = ReadRawSamples(file);
  size_t first = 0;
  while (first < samples.size() && samples[first] == 0) ++first;
  size_t last = samples.size();
  while (last > first && samples[last - 1] == 0) --last;
  ASSERT_LT(first, last) << "no sound was written";
  constexpr int kRate = 48000;
  const double seconds = static_cast<double>(last - first) / kRate;
  EXPECT_GT(seconds, 0.55);
  EXPECT_LT(seconds, 0.75);
  // The middle of each tone, clear of the moment the game changed it.
  const size_t tenth = kRate / 10;
  EXPECT_NEAR(Frequency(samples, first + tenth / 2, first + 2 * tenth, kRate), 440.126, 0.5);
  EXPECT_NEAR(Frequency(samples, last - 2 * tenth, last - tenth / 2, kRate), 1000.153, 1.0);
}

// SDL's sound threads in this process: one while a sound device is open.
int SoundThreads() {
  int count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name.rfind("SDLAudioP", 0) == 0) ++count;
  }
  return count;
}

// The game's moving opens the sound device before any sound, so the bell that
// ends a flight finds it open; standing still, it closes again and a game
// waiting for a key runs no sound thread.
TEST_F(SdlHostTest, TheSoundDeviceIsOpenWhileTheGameMoves) {
  WindowOptions options;
  options.scale = 1;
  host_ = MakeSdlHost(options);
  ASSERT_TRUE(host_->HasDisplay());
  host_->WaitKey(300);
  EXPECT_EQ(SoundThreads(), 0) << "a device open with no sound and no move";
  host_->Sleep(5);  // a flight's step
  for (int tries = 0; tries < 100 && SoundThreads() == 0; ++tries) host_->WaitKey(20);
  EXPECT_EQ(SoundThreads(), 1) << "the move did not open the device";
  // Moving on for longer than the silence that closes the device keeps it.
  for (int step = 0; step < 150; ++step) host_->Sleep(5);
  EXPECT_EQ(SoundThreads(), 1) << "the device closed while the game moved";
  for (int tries = 0; tries < 150 && SoundThreads() != 0; ++tries) host_->WaitKey(20);
  EXPECT_EQ(SoundThreads(), 0) << "the device stayed open while the game stood still";
}

}  // namespace
