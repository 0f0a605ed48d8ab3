// Every way a window run can end from outside, played as the real program on a
// private X server: a signal, the window closed or destroyed by another
// program, the display server killed or frozen, each at a chosen moment (while
// the window opens, at a key wait, while a shot flies, during the sweep of a hit).
// Each ends with its exit code and no hang, and leaves the three output files
// whole. The sound goes through SDL's disk driver, so the audio thread calls
// back the whole time. The same endings hold through the hosts in front of the
// window: a replay, and either side of a networked match, whose other side
// then ends with 3 and says the other player left.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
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
// VideoStart: as soon as the program has a socket, the display server's
// connection that SDL's video start has just made, with the server answering.
enum class Moment { Start, VideoStart, Opening, KeyWait, MidFlight, MidSweep, GameOver };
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

// Whether the process has a socket open, from the kernel's account of it.
bool HasSocket(pid_t pid) {
  std::error_code error;
  const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& fd : std::filesystem::directory_iterator(fds, error)) {
    const std::filesystem::path target = std::filesystem::read_symlink(fd.path(), error);
    if (!error && target.native().rfind("socket:", 0) == 0) return true;
  }
  return false;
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

// The three files of a run asked for them under stem are whole: a PNG that
// reads back, 25 rows of text, a sound log to its end line.
void ExpectWholeFiles(const std::string& stem) {
  Picture picture;
  EXPECT_TRUE(ReadIndexedPng(stem + ".png", picture.colours, picture.width, picture.height));
  const std::string text = Slurp(stem + ".txt");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 25) << text;
  const std::string sound = Slurp(stem + ".log");
  EXPECT_EQ(LogLines(sound, "end"), 1) << sound;
  EXPECT_EQ(sound.rfind(" end\n"), sound.size() - 5) << sound;
}

TEST_F(EndingsTest, EachEndingEndsWithItsCodeAndLeavesTheFilesWhole) {
  const Ending endings[] = {
      {"SIGTERM as the program starts", Moment::Start, Way::Signal, SIGTERM},
      {"SIGTERM as the program starts, the display frozen", Moment::Start, Way::FrozenSignal,
       SIGTERM},
      {"SIGTERM while SDL's video starts", Moment::VideoStart, Way::Signal, SIGTERM},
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

    std::vector<std::string> argv = {DskDuelPath(),
                                     "--scale",
                                     "1",
                                     "--seed",
                                     std::to_string(kSeed),
                                     "--screenshot",
                                     screenshot,
                                     "--text-dump",
                                     textDump,
                                     "--sound-log",
                                     log};
    if (e.moment == Moment::MidFlight || e.moment == Moment::MidSweep ||
        e.moment == Moment::GameOver) {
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

    if (e.moment != Moment::Start && e.moment != Moment::VideoStart &&
        e.moment != Moment::Opening) {
      window_ = x_->FindWindow("DisketteDuel");
      ASSERT_NE(window_, 0u) << game_->Err();
    }
    switch (e.moment) {
      case Moment::Start:
        // Looked for often, so that the signal most likely comes while the
        // program holds it blocked, before the window host takes it.
        ASSERT_TRUE(WaitFor([&] { return TakesSignal(game_->Pid(), e.signal); }, 20s, 1ms));
        break;
      case Moment::VideoStart:
        ASSERT_TRUE(WaitFor([&] { return HasSocket(game_->Pid()); }, 20s, 1ms)) << game_->Err();
        break;
      case Moment::Opening:
        if (frozenFirst) {
          ASSERT_TRUE(WaitFor([&] { return TakesSignal(game_->Pid(), e.signal); }, 20s));
          std::this_thread::sleep_for(300ms);  // into the X library's connecting, most likely
          break;
        }
        ASSERT_TRUE(
            WaitFor([&] { return game_->Err().find("opening pauses") != std::string::npos; }, 20s))
            << game_->Err();
        break;
      case Moment::KeyWait: ASSERT_TRUE(ShowsAsHeadless(kSeed, "", "title")); break;
      case Moment::MidFlight: std::this_thread::sleep_for(1000ms); break;
      case Moment::MidSweep:
        ASSERT_TRUE(WaitFor([&] { return SoundStarted(samples); }, 30s)) << "no bell";
        std::this_thread::sleep_for(400ms);
        break;
      case Moment::GameOver: ASSERT_TRUE(ShowsAsHeadless(kSeed, "d1\\r", "game over")); break;
    }
    switch (e.way) {
      case Way::Signal: ASSERT_EQ(kill(game_->Pid(), e.signal), 0); break;
      case Way::CloseWindow: ASSERT_TRUE(x_->CloseWindow(window_)); break;
      case Way::DestroyWindow:
        ASSERT_TRUE(x_->XDoTool({"windowclose", std::to_string(window_)}));
        break;
      case Way::KillDisplay: x_->Stop(); break;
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

    ExpectWholeFiles(stem);
    const std::string sound = Slurp(log);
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

// The hosts in front of the window, and where the run stands when it is cut:
// a replay of the demo while a shot flies; a networked match at the title,
// where the host has the turn (its own prompt) and the joiner waits for it
// (the other side's turn); or the host still waiting for the other player.
enum class Front { Replay, NetHost, NetJoiner, NetHostWaiting };
// Ctrl+C typed into the window, or one of the others of the first table.
enum class Cut { CloseWindow, CtrlC, Signal, KillDisplay };

struct FrontEnding {
  const char* name;
  Front front;
  Cut cut;
  int signal = 0;
};

// One dskduel of a networked match or a replay, on an X server of its own.
struct Player {
  std::unique_ptr<XServer> x;
  std::unique_ptr<Child> game;
  unsigned long window = 0;
};

// Waits until the child's stderr matches pattern; the first group, if any.
std::optional<std::string> ErrMatch(Child& child, const std::string& pattern) {
  const std::regex re(pattern);
  for (int i = 0; i < 400; ++i) {
    std::smatch found;
    const std::string err = child.Err();
    if (std::regex_search(err, found, re)) return found.size() > 1 ? found[1].str() : "";
    if (!child.Running()) return std::nullopt;
    std::this_thread::sleep_for(50ms);
  }
  return std::nullopt;
}

TEST_F(EndingsTest, EachEndingHoldsThroughAReplayAndEitherSideOfANetworkedMatch) {
  x_.reset();  // each player here has a server of its own
  const FrontEnding endings[] = {
      {"replay: window closed", Front::Replay, Cut::CloseWindow},
      {"replay: Ctrl+C typed", Front::Replay, Cut::CtrlC},
      {"replay: SIGINT", Front::Replay, Cut::Signal, SIGINT},
      {"replay: SIGTERM", Front::Replay, Cut::Signal, SIGTERM},
      {"replay: SIGHUP", Front::Replay, Cut::Signal, SIGHUP},
      {"replay: display killed", Front::Replay, Cut::KillDisplay},
      {"host at its own prompt: window closed", Front::NetHost, Cut::CloseWindow},
      {"host at its own prompt: Ctrl+C typed", Front::NetHost, Cut::CtrlC},
      {"host at its own prompt: SIGINT", Front::NetHost, Cut::Signal, SIGINT},
      {"host at its own prompt: SIGTERM", Front::NetHost, Cut::Signal, SIGTERM},
      {"host at its own prompt: SIGHUP", Front::NetHost, Cut::Signal, SIGHUP},
      {"host at its own prompt: display killed", Front::NetHost, Cut::KillDisplay},
      {"joiner at the other side's turn: window closed", Front::NetJoiner, Cut::CloseWindow},
      {"joiner at the other side's turn: Ctrl+C typed", Front::NetJoiner, Cut::CtrlC},
      {"joiner at the other side's turn: SIGINT", Front::NetJoiner, Cut::Signal, SIGINT},
      {"joiner at the other side's turn: SIGTERM", Front::NetJoiner, Cut::Signal, SIGTERM},
      {"joiner at the other side's turn: SIGHUP", Front::NetJoiner, Cut::Signal, SIGHUP},
      {"joiner at the other side's turn: display killed", Front::NetJoiner, Cut::KillDisplay},
      {"host waiting for the other player: window closed", Front::NetHostWaiting, Cut::CloseWindow},
      {"host waiting for the other player: SIGTERM", Front::NetHostWaiting, Cut::Signal, SIGTERM},
  };
  // The demo of this seed flies its shots for well over the time a row takes.
  const std::string demo = dir_ + "/demo.ddr";
  std::ofstream(demo) << "dskduel-replay 1\nseed " << kSeed << "\nkeys d9\\r\n";
  constexpr uint32_t kNetSeed = 3;
  const std::optional<Picture> title = HeadlessScreenshot(kNetSeed, "", dir_);
  ASSERT_TRUE(title);
  int row = 0;
  for (const FrontEnding& e : endings) {
    SCOPED_TRACE(e.name);
    ++row;
    const std::string stem = dir_ + "/w" + std::to_string(row);
    // The side that is cut, and for a network row the other side.
    Player cut, other;
    const auto start = [&](Player& p, std::vector<std::string> args, const std::string& files) {
      p.x = std::make_unique<XServer>();
      ASSERT_TRUE(p.x->Running()) << "Xvfb did not start";
      std::vector<std::string> argv = {DskDuelPath(),  "--scale",      "1",
                                       "--screenshot", files + ".png", "--text-dump",
                                       files + ".txt", "--sound-log",  files + ".log"};
      argv.insert(argv.end(), args.begin(), args.end());
      EnvChanges env = p.x->Env();
      env.insert(env.end(), {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", files + ".raw"}});
      p.game = std::make_unique<Child>(argv, env, dir_);
      ASSERT_TRUE(p.game->Started());
      // A networked side's title says whose turn it is once its match begins.
      p.window = p.x->FindWindow("DisketteDuel.*");
      ASSERT_NE(p.window, 0u) << p.game->Err();
    };

    if (e.front == Front::Replay) {
      ASSERT_NO_FATAL_FAILURE(start(cut, {"--replay", demo}, stem));
      std::this_thread::sleep_for(1000ms);  // into the first shot's flight
      ASSERT_TRUE(cut.game->Running()) << cut.game->Err();
    } else {
      Player& host = e.front == Front::NetJoiner ? other : cut;
      Player& joiner = e.front == Front::NetJoiner ? cut : other;
      ASSERT_NO_FATAL_FAILURE(
          start(host, {"--host", "0", "--bind", "127.0.0.1", "--seed", std::to_string(kNetSeed)},
                e.front == Front::NetJoiner ? stem + "-other" : stem));
      const std::optional<std::string> port =
          ErrMatch(*host.game, "waiting for the other player on port ([0-9]+)");
      ASSERT_TRUE(port) << host.game->Err();
      const std::optional<std::string> code = ErrMatch(*host.game, "with join code ([A-Z0-9]+)");
      ASSERT_TRUE(code) << host.game->Err();
      if (e.front != Front::NetHostWaiting) {
        ASSERT_NO_FATAL_FAILURE(start(joiner, {"--join", "127.0.0.1:" + *port + "/" + *code},
                                      e.front == Front::NetJoiner ? stem : stem + "-other"));
        ASSERT_TRUE(ErrMatch(*host.game, "playing the IBM against")) << host.game->Err();
        ASSERT_TRUE(ErrMatch(*joiner.game, "playing the Mac against")) << joiner.game->Err();
        // Both at the title's key wait.
        EXPECT_TRUE(WindowShows(*host.x, host.window, AsShown(*title), "title-host", 30000));
        EXPECT_TRUE(WindowShows(*joiner.x, joiner.window, AsShown(*title), "title-joiner", 30000));
      }
    }

    switch (e.cut) {
      case Cut::CloseWindow: ASSERT_TRUE(cut.x->CloseWindow(cut.window)); break;
      case Cut::CtrlC: ASSERT_TRUE(cut.x->Keys(cut.window, {"ctrl+c"})); break;
      case Cut::Signal: ASSERT_EQ(kill(cut.game->Pid(), e.signal), 0); break;
      case Cut::KillDisplay: cut.x->Stop(); break;
    }
    EXPECT_EQ(cut.game->Wait(10000), 255) << cut.game->Err();
    if (e.front == Front::NetHostWaiting) {
      // No match began, so none is kept.
      EXPECT_FALSE(std::ifstream(stem + ".png").good());
      continue;
    }
    ExpectWholeFiles(stem);
    if (e.front == Front::Replay) {
      EXPECT_EQ(cut.game->Err().find("used up"), std::string::npos) << cut.game->Err();
      continue;
    }
    // The other side says so on its screen and in a line, and ends with 3 on a
    // key, its window closed or a signal, as each row takes its turn.
    EXPECT_TRUE(ErrMatch(*other.game, "the other side closed the connection")) << other.game->Err();
    switch (row % 3) {
      case 0: ASSERT_TRUE(other.x->Type(other.window, "x")); break;
      case 1: ASSERT_TRUE(other.x->CloseWindow(other.window)); break;
      case 2: ASSERT_EQ(kill(other.game->Pid(), SIGTERM), 0); break;
    }
    EXPECT_EQ(other.game->Wait(10000), 3) << other.game->Err();
    ExpectWholeFiles(stem + "-other");
  }
}

}  // namespace
