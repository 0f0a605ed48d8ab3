// Every way a window run can end from outside, played as the real program on a
// private X server: a signal, the window closed or destroyed by another
// program, the display server killed or frozen, each at a chosen moment (while
// the window opens, at a key wait, while a shot flies, during the sweep of a hit).
// Each ends with its exit code and no hang, and leaves the three output files
// whole. The sound goes through SDL's disk driver, so the audio thread calls
// back the whole time.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/game_window_test.h"
#include "support/golden.h"

namespace {

using namespace std::chrono_literals;

// GameOver: the key wait after the demo's one hit, its bell and sweep played.
// Start: as soon as the program holds the signal, before the window host is loaded.
enum class Moment { Start, Opening, KeyWait, MidFlight, MidSweep, GameOver };
// FrozenSignal: the display server stops answering (without going away), then
// the signal comes; for the opening, it is frozen before the game starts.
// IgnoredSignal: the signal changes nothing (the game still runs a while
// later), and the window is closed then.
enum class Way { Signal, CloseWindow, DestroyWindow, KillDisplay, FrozenSignal, IgnoredSignal };

struct Ending {
  const char* name;
  Moment moment;
  Way way;
  int signal = 0;
  // Failing: the sound card's writes fail from the first sound on. Frozen: the
  // sound server takes the connection and never answers.
  enum class Sound { Disk, Failing, Frozen } sound = Sound::Disk;
};

// A sound server that has stopped answering: a socket that listens but never
// accepts, so a client's connecting succeeds and its first question waits for ever.
class SilentServer {
 public:
  explicit SilentServer(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ >= 0 && (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                     listen(fd_, 8) != 0)) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~SilentServer() {
    if (fd_ >= 0) close(fd_);
  }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;
  bool Listening() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// In the demo of this seed the first shot flies for about 2.7 s, hits (a bell)
// and sweeps for about 1.2 s more.
constexpr uint32_t kSeed = 30;

class EndingsTest : public GameWindowTest {
 protected:
  // Waits until fn() holds, up to timeout.
  template <typename Fn>
  static bool WaitFor(Fn fn, std::chrono::milliseconds timeout,
                      std::chrono::milliseconds every = 20ms) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!fn()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(every);
    }
    return true;
  }

  // Whether the sound card has been sent anything but silence yet.
  static bool SoundStarted(const std::string& samplesPath) {
    const std::string bytes = Slurp(samplesPath);
    for (const char byte : bytes) {
      if (byte != 0) return true;
    }
    return false;
  }
};

// Whether the process takes the signal now (it has a handler for it, or holds
// it blocked until it has), from the kernel's account of it.
bool TakesSignal(pid_t pid, int signal) {
  std::istringstream status(Slurp("/proc/" + std::to_string(pid) + "/status"));
  unsigned long long masks = 0;
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigBlk:", 0) == 0 || line.rfind("SigCgt:", 0) == 0) {
      masks |= std::stoull(line.substr(7), nullptr, 16);
    }
  }
  return (masks >> (signal - 1) & 1) != 0;
}

// The sound log's lines of one kind ("beep", "tone", "off", "end").
int LogLines(const std::string& log, const std::string& what) {
  std::istringstream lines(log);
  int count = 0;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    long ms = 0;
    std::string word;
    words >> ms >> word;
    count += word == what ? 1 : 0;
  }
  return count;
}

TEST_F(EndingsTest, EachEndingEndsWithItsCodeAndLeavesTheFilesWhole) {
  const Ending endings[] = {
      {"SIGTERM as the program starts", Moment::Start, Way::Signal, SIGTERM},
      {"SIGTERM as the program starts, the display frozen", Moment::Start, Way::FrozenSignal,
       SIGTERM},
      {"SIGTERM while the window opens", Moment::Opening, Way::Signal, SIGTERM},
      {"display killed while the window opens", Moment::Opening, Way::KillDisplay},
      {"SIGTERM, the display frozen while the window opens", Moment::Opening, Way::FrozenSignal,
       SIGTERM},
      {"SIGHUP at a key wait", Moment::KeyWait, Way::Signal, SIGHUP},
      {"SIGINT at a key wait", Moment::KeyWait, Way::Signal, SIGINT},
      {"SIGTERM at a key wait", Moment::KeyWait, Way::Signal, SIGTERM},
      {"SIGQUIT at a key wait", Moment::KeyWait, Way::Signal, SIGQUIT},
      {"SIGUSR1 at a key wait", Moment::KeyWait, Way::Signal, SIGUSR1},
      {"SIGALRM at a key wait", Moment::KeyWait, Way::Signal, SIGALRM},
      {"SIGPIPE at a key wait (ignored), then the window closed", Moment::KeyWait,
       Way::IgnoredSignal, SIGPIPE},
      {"window closed at a key wait", Moment::KeyWait, Way::CloseWindow},
      {"window destroyed from outside", Moment::KeyWait, Way::DestroyWindow},
      {"display killed at a key wait", Moment::KeyWait, Way::KillDisplay},
      {"SIGINT, the display frozen at a key wait", Moment::KeyWait, Way::FrozenSignal, SIGINT},
      {"display killed mid-flight", Moment::MidFlight, Way::KillDisplay},
      {"SIGTERM mid-flight", Moment::MidFlight, Way::Signal, SIGTERM},
      {"display killed mid-sweep", Moment::MidSweep, Way::KillDisplay},
      {"SIGHUP mid-sweep", Moment::MidSweep, Way::Signal, SIGHUP},
      {"SIGTERM after the sound card failed", Moment::GameOver, Way::Signal, SIGTERM,
       Ending::Sound::Failing},
      {"SIGTERM, the sound server frozen", Moment::KeyWait, Way::Signal, SIGTERM,
       Ending::Sound::Frozen},
  };
  int row = 0;
  for (const Ending& e : endings) {
    SCOPED_TRACE(e.name);
    const std::string stem = dir_ + "/" + std::to_string(++row);
    const std::string screenshot = stem + ".png", textDump = stem + ".txt", log = stem + ".log";
    const std::string samples = stem + ".raw";
    if (!x_) x_ = std::make_unique<XServer>();
    ASSERT_TRUE(x_->Running()) << "Xvfb did not start";

    std::vector<std::string> argv = {DskDuelPath(), "--scale", "1", "--seed", std::to_string(kSeed),
                                     "--screenshot", screenshot, "--text-dump", textDump,
                                     "--sound-log", log};
    if (e.moment == Moment::MidFlight || e.moment == Moment::MidSweep || e.moment == Moment::GameOver) {
      argv.insert(argv.end(), {"--keys", "d1\\r"});
    }
    EnvChanges env = x_->Env();
    std::unique_ptr<SilentServer> soundServer;
    if (e.sound == Ending::Sound::Frozen) {
      soundServer = std::make_unique<SilentServer>(stem + ".sock");
      ASSERT_TRUE(soundServer->Listening());
      env.insert(env.end(), {{"SDL_AUDIODRIVER", "pulseaudio"},
                             {"PULSE_SERVER", "unix:" + stem + ".sock"},
                             {"PULSE_COOKIE", stem + ".cookie"}});
    } else {
      env.insert(env.end(), {{"SDL_AUDIODRIVER", "disk"},
                             {"SDL_DISKAUDIOFILE",
                              e.sound == Ending::Sound::Failing ? "/dev/full" : samples}});
    }
    const bool frozenFirst =
        (e.moment == Moment::Start || e.moment == Moment::Opening) && e.way == Way::FrozenSignal;
    if (e.moment == Moment::Opening && !frozenFirst) {
      env.push_back({"DSKDUEL_TEST_OPENING_PAUSE_MS", "2000"});
    }
    if (frozenFirst) x_->Freeze(true);
    game_ = std::make_unique<Child>(argv, env, dir_);
    ASSERT_TRUE(game_->Started());

    if (e.moment != Moment::Start && e.moment != Moment::Opening) {
      window_ = x_->FindWindow("DisketteDuel");
      ASSERT_NE(window_, 0u) << game_->Err();
    }
    switch (e.moment) {
      case Moment::Start:
        // Looked for often, so that the signal most likely comes while the
        // program holds it blocked, before the window host takes it.
        ASSERT_TRUE(WaitFor([&] { return TakesSignal(game_->Pid(), e.signal); }, 20s, 1ms));
        break;
      case Moment::Opening:
        if (frozenFirst) {
          ASSERT_TRUE(WaitFor([&] { return TakesSignal(game_->Pid(), e.signal); }, 20s));
          std::this_thread::sleep_for(300ms);  // into the X library's connecting, most likely
          break;
        }
        ASSERT_TRUE(WaitFor([&] { return game_->Err().find("opening pauses") != std::string::npos; },
                            20s))
            << game_->Err();
        break;
      case Moment::KeyWait:
        ASSERT_TRUE(ShowsAsHeadless(kSeed, "", "title"));
        break;
      case Moment::MidFlight:
        std::this_thread::sleep_for(1000ms);
        break;
      case Moment::MidSweep:
        ASSERT_TRUE(WaitFor([&] { return SoundStarted(samples); }, 30s)) << "no bell";
        std::this_thread::sleep_for(400ms);
        break;
      case Moment::GameOver:
        ASSERT_TRUE(ShowsAsHeadless(kSeed, "d1\\r", "game over"));
        break;
    }
    switch (e.way) {
      case Way::Signal:
        ASSERT_EQ(kill(game_->Pid(), e.signal), 0);
        break;
      case Way::CloseWindow:
        ASSERT_TRUE(x_->CloseWindow(window_));
        break;
      case Way::DestroyWindow:
        ASSERT_TRUE(x_->XDoTool({"windowclose", std::to_string(window_)}));
        break;
      case Way::KillDisplay:
        x_->Stop();
        break;
      case Way::IgnoredSignal:
        ASSERT_EQ(kill(game_->Pid(), e.signal), 0);
        std::this_thread::sleep_for(500ms);
        EXPECT_TRUE(game_->Running()) << game_->Err();
        ASSERT_TRUE(x_->CloseWindow(window_));
        break;
      case Way::FrozenSignal:
        x_->Freeze(true);
        ASSERT_EQ(kill(game_->Pid(), e.signal), 0);
        break;
    }
    EXPECT_EQ(game_->Wait(10000), 255) << game_->Err();

    // Whole files: a PNG that reads back, 25 rows of text, a log to its end line.
    Picture picture;
    EXPECT_TRUE(ReadIndexedPng(screenshot, picture.colours, picture.width, picture.height));
    const std::string text = Slurp(textDump);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 25) << text;
    const std::string sound = Slurp(log);
    EXPECT_EQ(LogLines(sound, "end"), 1) << sound;
    EXPECT_EQ(sound.rfind(" end\n"), sound.size() - 5) << sound;
    // The moment was the one meant: no hit before the flight's end, and the
    // sweep cut short.
    if (e.moment == Moment::MidFlight) {
      EXPECT_EQ(LogLines(sound, "beep"), 0) << sound;
    }
    if (e.moment == Moment::MidSweep) {
      EXPECT_EQ(LogLines(sound, "beep"), 1) << sound;
      EXPECT_LT(LogLines(sound, "tone"), 31) << sound;
    }
    if (e.moment == Moment::GameOver) {  // the whole sweep, though the card failed
      EXPECT_EQ(LogLines(sound, "beep"), 1) << sound;
      EXPECT_EQ(LogLines(sound, "tone"), 31) << sound;
    }
    // A server of its own for each row: one whose client has just gone may
    // still list that client's window.
    game_.reset();
    x_.reset();
  }
}

}  // namespace
