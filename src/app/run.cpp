// The program around the game: options, the host, the machine and the game,
// the program order, and what is left behind when the run ends.
#include "app/run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <utility>

#include "app/data_dirs.h"
#include "app/match_files.h"
#include "app/net_match.h"
#include "app/options.h"
#include "app/player_host.h"
#include "app/run_files.h"
#include "app/settings.h"
#include "app/speech.h"
#include "app/window_module.h"
#include "game.h"
#include "hosts/ending_signals.h"
#include "hosts/headless/headless_host.h"
#include "machine/program_exit.h"
#include "record/replay_file.h"
#include "record/replay_host.h"
#include "shell/shell.h"

namespace {

// The stroked fonts come from the first data folder that has them; looked says
// where they were looked for when none has.
std::vector<std::string> FontDirs(std::string& looked) {
  return FontDirsFrom(DataDirCandidates(ExecutableDir(), std::getenv("DSKDUEL_DATA")), looked);
}

// A run without --seed still has one seed, taken from the clock, so that a
// replay file can keep it.
uint32_t ClockSeed() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  uint64_t x =
      static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
  x = (x ^ (x >> 33)) * 0xFF51AFD7ED558CCDull;
  x = (x ^ (x >> 33)) * 0xC4CEB9FE1A85EC53ull;
  return static_cast<uint32_t>(x ^ (x >> 33));
}

// The exit code for a replay that ended on another screen than its recording:
// another build of the game played it differently.
constexpr int kExitReplayDiffers = 5;
// The exit code of a run ended by the player or a signal, as the console ends it.
constexpr int kExitInterrupted = 255;

// Whether the replay ended where its recording ended; says so on err when not.
bool EndsAsRecorded(const Replay& replay, const Machine& machine, std::ostream& err) {
  if (!replay.screen ||
      ScreenHash(machine.graph.Pixels(), machine.console.Screen()) == *replay.screen) {
    return true;
  }
  err << "dskduel: this replay ends on another screen than the one recorded";
  if (replay.game != DD_VERSION) {
    err << " (recorded by dskduel " << (replay.game.empty() ? "of an unknown version" : replay.game)
        << ", played by " << DD_VERSION << ")";
  }
  err << ": it was not the recorded match (exit code " << kExitReplayDiffers << ")\n";
  return false;
}

// A program started with stdin, stdout or stderr closed would hand that number
// to the first file it opens, and its messages would land inside an output
// file; /dev/null takes any such gap first.
void MakeStandardFdsSafe() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = open("/dev/null", O_RDWR | O_NOCTTY);
    if (opened >= 0 && opened != fd) close(opened);
  }
}

// Plays the program order to its end and returns the exit code it ended with.
int PlayGame(Game& game) {
  try {
    RunProgram(game);
  } catch (const ProgramExit& exit) {
    return exit.code;
  }
}

// The help or the version that did not reach stdout (a full disk, a closed
// pipe) is a failure, not a success.
int EndBeforeTheGame(int early) {
  if (early == 0 && !std::cout.flush()) {
    std::cout.clear();
    std::cerr << "dskduel: could not write to stdout\n";
    return kExitWriteFailed;
  }
  return early;
}

// A replay brings its own seed, words and level.
bool TakeReplay(Options& options, Replay& replay) {
  std::string error;
  if (!LoadReplay(options.replay, replay, error)) {
    std::cerr << "dskduel: " << error << '\n';
    return false;
  }
  options.seed = replay.seed;
  options.words = replay.words;
  options.skill = replay.skill;
  return true;
}

// The window remembers its settings; the command line wins over the file and
// is remembered in turn. A headless run neither reads nor writes them.
SettingsFile* OpenSettings(Options& options, SettingsFile& file) {
  if (options.headless) return nullptr;
  ApplySettings(file, options.chosen, options.window, std::cerr);
  return &file;
}

// Speech, asked for on the command line or in a window's settings: without it
// the game plays on, and says why once.
std::unique_ptr<SpokenNarration> OpenSpeech(const Options& options, const SettingsFile* settings) {
  if (!options.speak && !(settings != nullptr && settings->Values().speak.value_or(false))) {
    return nullptr;
  }
  auto spoken = std::make_unique<SpokenNarration>();
  if (!spoken->Speaking()) {
    std::cerr << "dskduel: no speech (" << spoken->Problem() << "); the game plays on without it\n";
    return nullptr;
  }
  return spoken;
}

// The level: the replay's, the command line's, the settings file's at a window
// (never in a networked match, whose two sides must aim alike), else 1.
void ChooseSkill(Options& options, const SettingsFile* settings) {
  const bool networked = options.net.role != NetPlay::Role::None;
  if (options.skill == 0 && settings != nullptr && !networked) {
    options.skill = settings->Values().skill.value_or(1);
  }
  if (options.skill == 0) options.skill = 1;
}

// The host the game plays on, and the two wrappers a run may need to reach.
struct RunHosts {
  std::unique_ptr<Backend> host;
  PlayerHost* player = nullptr;
  ReplayHost* replayHost = nullptr;
};

// In a window the --keys come first and the real keyboard follows them; in a
// networked match they wait for this side's turns; a replay's keys take the
// keyboard's place.
RunHosts OpenHosts(const Options& options, const Replay* replay) {
  RunHosts hosts;
  const auto note = [](const std::string& text) { std::cerr << "dskduel: " << text << std::endl; };
  const auto replayKeys = [&](std::unique_ptr<Backend> keyboard) {
    auto wrapped = std::make_unique<ReplayHost>(std::move(keyboard), replay->keys, replay->waits,
                                                !options.headless, note);
    hosts.replayHost = wrapped.get();
    return wrapped;
  };
  if (options.headless) {
    if (replay != nullptr) {
      hosts.host = replayKeys(std::make_unique<HeadlessHost>());
    } else {
      hosts.host = std::make_unique<HeadlessHost>(options.keys);
    }
    return hosts;
  }
  std::unique_ptr<Backend> keyboard = OpenWindowHost(options.window, std::cerr);
  // With no window host to route them, the signals do what they always do.
  SetEndingSignalsBlocked(false);
  if (replay != nullptr) keyboard = replayKeys(std::move(keyboard));
  const bool networked = options.net.role != NetPlay::Role::None;
  auto window = std::make_unique<PlayerHost>(
      std::move(keyboard), networked ? std::vector<HostKey>{} : options.keys, std::cout);
  hosts.player = window.get();
  hosts.host = std::move(window);
  return hosts;
}

// Brings the two sides together; -1 when they met, else the exit code to end with.
int MeetOtherSide(NetMatch& net, Options& options) {
  int ended = options.net.role == NetPlay::Role::Host ? net.Listen(options, std::cerr) : -1;
  if (ended < 0) ended = net.Connect(options, DD_VERSION, std::cerr);
  return ended;
}

MachineOptions MatchMachineOptions(const Options& options, RunFiles& files, MatchFiles& matchFiles,
                                   ReplayHost* replayHost, RunObserver* spoken) {
  MachineOptions machineOptions;
  machineOptions.console = ConsoleOptions{options.words, options.seed, files.SoundLog()};
  machineOptions.console.observers = matchFiles.Observers();
  if (replayHost != nullptr) machineOptions.console.observers.push_back(replayHost->Pace());
  if (spoken != nullptr) machineOptions.console.observers.push_back(spoken);
  std::string looked;
  machineOptions.fontDirs = FontDirs(looked);
  if (machineOptions.fontDirs.empty()) {
    std::cerr << "dskduel: no game data found (looked in " << looked
              << "); the text is drawn in the 8 x 8 font\n";
  }
  return machineOptions;
}

// Writes the run's and the match's files; false with the first error.
bool FinishFiles(Machine& machine, int code, bool endedInGame, RunFiles& files,
                 MatchFiles& matchFiles, std::string& error) {
  bool written = files.Finish(machine, error);
  std::string matchError;
  if (!matchFiles.Finish(machine, code, endedInGame, matchError) && written) {
    written = false;
    error = matchError;
  }
  return written;
}

// How a match ended: its exit code, and whether its files were written (the
// error says why not).
struct MatchEnd {
  int code = 0;
  bool written = true;
  std::string error;
  // What the match left for another one in the room: its text screen and the
  // keys typed and not read.
  TextScreen screen;
  std::vector<HostKey> unread;
};

// The game on its machine, from the first screen to the last, and the files
// it leaves behind.
MatchEnd PlayMatch(const Options& options, const RunHosts& hosts, NetMatch* net, RunFiles& files,
                   MatchFiles& matchFiles, const Replay* replay, RunObserver* spoken) {
  MatchEnd end;
  Backend& keys = net != nullptr ? net->Keys() : *hosts.host;
  Machine machine(keys, MatchMachineOptions(options, files, matchFiles, hosts.replayHost, spoken));
  Game game(machine);
  game.skill = options.skill;
  if (net != nullptr) net->Watch(game);
  try {
    end.code = PlayGame(game);
    if (net != nullptr) net->ReportEnd(machine, std::cerr);
  } catch (...) {
    // A fault in the game still leaves its files behind for the bug report.
    files.Finish(machine, end.error);
    matchFiles.Finish(machine, -1, false, end.error);
    throw;
  }
  // Where the game ended the run itself, a replay of it ends there too; a
  // run cut off from outside (the window, a signal, the player stopping a
  // replay, the other side of a network match) ends where no replay can.
  const bool endedInGame = keys.Interrupted() == HostInterrupt::Nothing &&
                           (hosts.replayHost == nullptr || !hosts.replayHost->EndedFromOutside()) &&
                           (net == nullptr || end.code == 0);
  end.written = FinishFiles(machine, end.code, endedInGame, files, matchFiles, end.error);
  if (hosts.player != nullptr && !machine.graph.IsOpen()) {
    hosts.player->EchoToTerminal(machine.console.Screen());
  }
  if (replay != nullptr && endedInGame && !EndsAsRecorded(*replay, machine, std::cerr)) {
    end.code = kExitReplayDiffers;
  }
  end.screen = machine.console.Screen();
  end.unread = machine.console.Unread();
  return end;
}

// The files of a room's later matches: the Nth beside the first, "-N" before
// the extension ("shot.png", "shot-2.png"). A path that is no regular file (a
// FIFO, /dev/null) is written to again.
std::string MatchPath(const std::string& path, int match) {
  struct stat info {};
  if (path.empty() || match <= 1 || (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)))
    return path;
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
  const std::string suffix = "-" + std::to_string(match);
  if (dot == std::string::npos || dot <= name) return path + suffix;
  return path.substr(0, dot) + suffix + path.substr(dot);
}

Options MatchOptions(Options options, int match) {
  for (std::string* path : {&options.screenshot, &options.textDump, &options.soundLog,
                            &options.record, &options.gif, &options.wav, &options.transcript}) {
    *path = MatchPath(*path, match);
  }
  return options;
}

}  // namespace

int RunDskDuel(int argc, char** argv) {
  MakeStandardFdsSafe();
  // A closed pipe on stdout (dskduel --help | head -1) makes a failed write,
  // reported like any other, instead of ending the program half-way.
  std::signal(SIGPIPE, SIG_IGN);
  Options options;
  // The settings file is read only when a setting is wanted: its relay while the
  // command line is read, the window's after. A problem with it is said once,
  // by ApplySettings.
  SettingsFile settingsFile(SettingsPath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")));
  const auto savedRelay = [&settingsFile] {
    std::string saidLater;
    settingsFile.Load(saidLater);
    return settingsFile.Values().relay.value_or("");
  };
  const int early = ParseOptions(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc),
                                 options, std::cout, std::cerr, savedRelay);
  if (early >= 0) return EndBeforeTheGame(early);

  // The replay is read before the ending signals are held: it may come from a
  // FIFO or a slow pipe, and a signal while that waits ends the program as it
  // always does, with nothing made yet to leave behind.
  Replay replay;
  const bool replaying = !options.replay.empty();
  if (replaying && !TakeReplay(options, replay)) return 2;
  if (!options.seed) options.seed = ClockSeed();

  // A signal that comes before the window host routes the signals waits for it
  // (the host unblocks them), so that it too ends the run with the files
  // written, rather than killing the program half-way through its start.
  if (!options.headless) SetEndingSignalsBlocked(true);

  RunFiles files;
  std::string error;
  if (const int failed = files.Open(options, error); failed != 0) {
    std::cerr << "dskduel: " << error << '\n';
    return failed;
  }
  const SettingsFile* settings = OpenSettings(options, settingsFile);
  ChooseSkill(options, settings);
  RunHosts hosts = OpenHosts(options, replaying ? &replay : nullptr);

  // Without a display there is no match to share: the game says so on its own.
  std::unique_ptr<NetMatch> net;
  if (options.net.role != NetPlay::Role::None && hosts.host->HasDisplay()) {
    net = std::make_unique<NetMatch>(*hosts.host, !options.headless);
    if (const int ended = MeetOtherSide(*net, options); ended >= 0) return ended;
  }

  const std::unique_ptr<SpokenNarration> spoken = OpenSpeech(options, settings);
  if (net != nullptr && spoken != nullptr) {
    net->WhenCatchingUp([&spoken](bool on) { spoken->Hush(on); });
  }

  // Only now are the seed and words known: a joiner takes the host's. Through
  // a relay, the players may play again in the room, each match with files of
  // its own.
  RunFiles* matchRunFiles = &files;
  std::unique_ptr<RunFiles> laterFiles;
  MatchEnd end;
  for (int match = 1;; ++match) {
    MatchFiles matchFiles(*matchRunFiles, options, *options.seed);
    end = PlayMatch(options, hosts, net.get(), *matchRunFiles, matchFiles,
                    replaying ? &replay : nullptr, spoken.get());
    if (!end.written || net == nullptr || end.code != 0 ||
        !net->Rematch(options, end.screen, std::move(end.unread), DD_VERSION, std::cerr)) {
      break;
    }
    laterFiles = std::make_unique<RunFiles>();
    if (const int failed = laterFiles->Open(MatchOptions(options, match + 1), error); failed != 0) {
      std::cerr << "dskduel: " << error << '\n';
      return failed;
    }
    matchRunFiles = laterFiles.get();
  }
  // The match was whole and its files are; leaving the offer by an ending is
  // still an ending.
  if (net != nullptr && net->OfferInterrupted()) end.code = kExitInterrupted;
  net.reset();
  hosts.host.reset();
  if (!end.written) {
    std::cerr << "dskduel: " << end.error << '\n';
    return kExitWriteFailed;
  }
  return end.code;
}

int PlayHeadlessRun(uint32_t seed, const std::vector<std::string>& words,
                    const std::vector<HostKey>& keys) {
  HeadlessHost host(keys);
  host.SetQuiet(true);
  MachineOptions machineOptions;
  machineOptions.console = ConsoleOptions{words, seed, nullptr};
  std::string looked;
  machineOptions.fontDirs = FontDirs(looked);
  Machine machine(host, std::move(machineOptions));
  Game game(machine);
  return PlayGame(game);
}
