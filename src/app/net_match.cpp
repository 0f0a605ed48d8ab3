// Bringing two players together and ending a networked run. While the host
// waits, its window shows a line saying so and Esc gives up; a headless run
// just waits.
#include "app/net_match.h"

#include <chrono>
#include <random>
#include <string>
#include <utility>

#include "app/game_watch.h"
#include "machine/console.h"
#include "machine/key_codes.h"
#include "machine/program_exit.h"
#include "net/door.h"
#include "net/handshake.h"

namespace {

// Picks a direct or a relay link, greets the other side over it, then wraps the local host in the
// key source the game runs on. A host calls Listen and then Connect; a joiner or watcher calls
// Connect alone, which makes the link itself. Both kinds of link are used through link_, so most
// steps after the choice are shared. From Listen and Connect, -1 means carry on and any other
// value is the exit code. Watch and ReportEnd need a Connect that returned -1, since that is what
// makes keys_ or watcher_.
void WriteLine(TextScreen& screen, int row, const std::string& text) {
  for (std::size_t i = 0; i < text.size() && i < static_cast<std::size_t>(kTextCols); ++i) {
    // Rows count from 1, so row 2 starts at cell kTextCols. Text past the right edge is cut, since
    // it would run on into the next row.
    screen.cells[static_cast<std::size_t>((row - 1) * kTextCols) + i].ch =
        static_cast<uint8_t>(text[i]);
  }
}

}  // namespace

NetMatch::NetMatch(Backend& local, bool liveKeyboard, NetLimits limits)
    : local_(local), liveKeyboard_(liveKeyboard), limits_(std::move(limits)) {}

bool NetMatch::UseRelay(const Options& options, RelayAddress& relay, std::ostream& err) {
  std::string error;
  if (!ParseRelayAddress(options.net.relay, relay, error)) {
    err << "dskduel: " << error << '\n';
    return false;
  }
  relay_ = std::make_unique<RelayLink>(limits_.link);
  // link_ only borrows the link; relay_ owns it and has to outlive its use.
  link_ = relay_.get();
  return true;
}

int NetMatch::Listen(const Options& options, std::ostream& err) {
  std::string error;
  if (!options.net.relay.empty()) {
    RelayAddress relay;
    if (!UseRelay(options, relay, err)) return 2;
    relay_->OpenRoom(relay);
    // The room is asked for at once, so that its code can be given to the other player.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(limits_.link.connectMs);
    // A code, an ended link or the deadline stops this wait. Only a code means success, so it is
    // tested again below, and the link's state then picks the message.
    while (relay_->Code().empty() && relay_->State() != LinkState::Ended &&
           std::chrono::steady_clock::now() < deadline) {
      relay_->WaitChange(50);
    }
    if (relay_->Code().empty()) {
      err << "dskduel: "
          << (relay_->State() == LinkState::Ended ? relay_->EndReason()
                                                  : "the relay gave no room in time")
          << '\n';
      return kNetworkFault;
    }
    return -1;
  }
  direct_ = std::make_unique<Link>(limits_.link);
  link_ = direct_.get();
  if (!direct_->Listen(options.net.address, options.net.port, error)) {
    err << "dskduel: " << error << '\n';
    return kNetworkFault;
  }
  // Chosen once the port is held; MeetAsHost both shows it and gives it to the door.
  joinCode_ = NewJoinCode();
  return -1;
}

int NetMatch::Connect(Options& options, const char* version, std::ostream& err) {
  if (options.net.role == NetPlay::Role::Watch) return WatchRoom(options, version, err);
  const bool hosting = options.net.role == NetPlay::Role::Host;
  Hello ours;
  if (!OurHello(options, version, hosting, ours, err)) return 2;
  // The window shows what it waits for, and its Esc and Ctrl-Break give up, as
  // do a closed window and a signal. No match has begun, so there are no files.
  TextScreen waiting;
  // The hook keeps a reference to waiting, so the screen is declared first and outlives it.
  const WaitingHook idle = GiveUpHook(waiting);
  try {
    if (hosting) {
      MeetAsHost(options, ours, waiting, idle, err);
    } else {
      const int code = MeetAsJoiner(options, ours, waiting, idle, err);
      if (code >= 0) return code;
    }
  } catch (const ProgramExit& exit) {
    // Giving up comes out of the greeting as an exception thrown by the idle hook, and turns into
    // a plain exit code here.
    return exit.code;
  }
  // A headless host already holds the script's keys, so they are handed over as typed ahead only
  // for a window.
  MakeKeys(options, liveKeyboard_ ? options.keys : std::vector<HostKey>{});
  return -1;
}

bool NetMatch::OurHello(Options& options, const char* version, bool hosting, Hello& ours,
                        std::ostream& err) {
  ours.program = version;
  ours.fromHost = hosting;
  // Only a direct joiner sends a join code; through a relay, the room's code in
  // options.net.address does that work.
  if (!hosting && options.net.relay.empty()) ours.code = options.net.code;
  if (!hosting) return true;
  ours.words = GameWords(options.words);
  // The words travel in the greeting, so their number and lengths are checked here, before
  // anything is sent.
  if (ours.words.size() > kMaxWords) {
    err << "dskduel: a networked match takes at most " << kMaxWords << " words\n";
    return false;
  }
  for (const std::string& word : ours.words) {
    if (word.size() > kMaxWordLength) {
      err << "dskduel: a networked match takes words of at most " << kMaxWordLength
          << " characters\n";
      return false;
    }
  }
  // The chosen seed is stored in options as well as in the greeting, so that the host's own game
  // starts from the number the joiner receives.
  if (!options.seed) options.seed = std::random_device{}();
  ours.seed = *options.seed;
  return true;
}

WaitingHook NetMatch::GiveUpHook(const TextScreen& waiting) {
  return [this, &waiting] {
    if (!liveKeyboard_) return;
    if (local_.Interrupted() != HostInterrupt::Nothing) throw ProgramExit{255};
    // Presented afresh at each call, so lines written after the hook was made appear too.
    local_.Present(Display{nullptr, &waiting});
    HostKey key;
    // Every waiting key is taken. Break ends with 255 and Esc with 1; other keys are dropped, so
    // what is typed during the wait does not reach the match.
    while (local_.PollKey(key)) {
      if (key.kind == HostKey::Kind::Break) throw ProgramExit{255};
      if (key.code == kEsc) throw ProgramExit{1};
    }
  };
}

void NetMatch::MeetAsHost(const Options& options, const Hello& ours, TextScreen& waiting,
                          const WaitingHook& idle, std::ostream& err) {
  const std::string where =
      relay_ ? "in room " + relay_->Code()
             : "on port " + std::to_string(Port()) + " with join code " + joinCode_;
  // This machine's address is the player's to give: it may be any of several.
  const std::string how =
      relay_ ? "dskduel --relay " + options.net.relay + " --join " + relay_->Code()
             : "dskduel --join ADDRESS:" + std::to_string(Port()) + "/" + joinCode_;
  WriteLine(waiting, 2, "Waiting for the other player " + where + " ...");
  WriteLine(waiting, 3, "They join with: " + how);
  if (direct_) {
    WriteLine(waiting, 4, "(ADDRESS: this machine's, as the other player reaches it)");
    // The door is given the greeting and the join code before AcceptPlayer starts to wait. A relay
    // link has no such step, as its room was opened in Listen.
    direct_->OpenDoor(ours, joinCode_);
  }
  // Through a relay, anyone may follow the room's match.
  const std::string watch =
      relay_ ? "dskduel --relay " + options.net.relay + " --watch " + relay_->Code() : "";
  // Row 4 serves both kinds of link, because a host has either direct_ or relay_, not both.
  if (relay_) WriteLine(waiting, 4, "Others watch with: " + watch);
  WriteLine(waiting, 6, "Esc gives up.");
  // Repeated on stderr for a headless host, which shows no screen, and flushed at once because the
  // other player needs the code while this side waits.
  err << "dskduel: waiting for the other player " << where << std::endl;
  err << "dskduel: they join with: " << how << std::endl;
  if (relay_) err << "dskduel: others watch with: " << watch << std::endl;
  AcceptPlayer(*link_, ours, limits_.handshake, idle,
               [&err](const std::string& note) { err << "dskduel: " << note << std::endl; });
  err << "dskduel: playing the IBM against " << link_->Peer() << std::endl;
}

int NetMatch::MeetAsJoiner(Options& options, const Hello& ours, TextScreen& waiting,
                           const WaitingHook& idle, std::ostream& err) {
  // Fails only for a relay address that cannot be parsed, hence the command line's exit code 2.
  // Trouble in reaching the host shows up in JoinHost, as a network fault.
  if (!ReachHost(options, waiting, err)) return 2;
  WriteLine(waiting, 4, "Esc gives up.");
  Hello theirs;
  std::string error;
  if (!JoinHost(*link_, ours, limits_.handshake, idle, theirs, error)) {
    err << "dskduel: " << error << '\n';
    return kNetworkFault;
  }
  // The host's seed and words replace whatever this side was given, so that both machines play the
  // same game.
  options.seed = theirs.seed;
  options.words = theirs.words;
  err << "dskduel: playing the Mac against " << link_->Peer() << std::endl;
  return -1;
}

bool NetMatch::ReachHost(const Options& options, TextScreen& waiting, std::ostream& err) {
  if (!options.net.relay.empty()) {
    RelayAddress relay;
    if (!UseRelay(options, relay, err)) return false;
    relay_->JoinRoom(relay, options.net.address);
    WriteLine(waiting, 2, "Joining room " + options.net.address + " ...");
    return true;
  }
  direct_ = std::make_unique<Link>(limits_.link);
  link_ = direct_.get();
  // The link is only started here; the wait for an answer is JoinHost's, where the idle hook can
  // show the screen and let Esc give up.
  direct_->Connect(options.net.address, options.net.port);
  WriteLine(
      waiting, 2,
      "Joining the game at " + AddressAndPort(options.net.address, options.net.port) + " ...");
  return true;
}

void NetMatch::MakeKeys(const Options& options, std::vector<HostKey> typedAhead,
                        uint64_t clockStartMs) {
  NetKeysOptions keyOptions;
  // Every role but Host becomes the joiner. A watcher does not get here, as Connect sends it to
  // WatchRoom.
  keyOptions.side = options.net.role == NetPlay::Role::Host ? Side::Host : Side::Joiner;
  keyOptions.liveKeyboard = liveKeyboard_;
  keyOptions.typedAhead = std::move(typedAhead);
  // The link stays open after the match, for another one.
  keyOptions.keepLink = true;
  keyOptions.clockStartMs = clockStartMs;
  // The key source before goes first: it stops the link's wake-ups as it goes.
  keys_.reset();
  // Assignment alone would build the new source before destroying the old one, which is why the
  // reset stands apart.
  keys_ = std::make_unique<NetKeys>(local_, *link_, std::move(keyOptions));
}

int NetMatch::WatchRoom(Options& options, const char* version, std::ostream& err) {
  RelayAddress relay;
  if (!UseRelay(options, relay, err)) return 2;
  relay_->WatchRoom(relay, options.net.address);
  TextScreen waiting;
  WriteLine(waiting, 2,
            "Watching room " + options.net.address + ": waiting for its match to begin ...");
  WriteLine(waiting, 4, "Esc gives up.");
  const WaitingHook idle = GiveUpHook(waiting);
  Hello ours;
  // A watcher's greeting names its program only: the seed and words come from the host.
  ours.program = version;
  Hello host;
  std::string error;
  try {
    if (!AwaitMatch(*link_, ours, idle, host, error)) {
      err << "dskduel: " << error << '\n';
      return kNetworkFault;
    }
  } catch (const ProgramExit& exit) {
    return exit.code;
  }
  options.seed = host.seed;
  options.words = host.words;
  err << "dskduel: watching " << link_->Peer() << std::endl;
  WatchKeysOptions keyOptions;
  keyOptions.liveKeyboard = liveKeyboard_;
  if (liveKeyboard_) keyOptions.typedAhead = options.keys;
  // From here on Keys, Watch and ReportEnd use watcher_, and keys_ stays null.
  watcher_ = std::make_unique<WatchKeys>(local_, *link_, std::move(keyOptions));
  return -1;
}

void NetMatch::Watch(Game& game) {
  if (watcher_) {
    watcher_->Watch(WatchGame(game));
  } else {
    keys_->Watch(WatchGame(game));
  }
}

void NetMatch::WhenCatchingUp(std::function<void(bool)> told) {
  // For a player nothing is stored and told is not called, as only a watcher has a past to catch
  // up on.
  if (watcher_) watcher_->WhenCatchingUp(std::move(told));
}

void NetMatch::ReportEnd(Machine& machine, std::ostream& err) {
  // However the match ended, the title names the game again.
  local_.ShowStatus("");
  const std::string note = watcher_ ? watcher_->EndNote() : keys_->EndNote();
  // An empty note means there is nothing to explain, and the game's last screen is left as it is.
  if (note.empty()) return;
  err << "dskduel: " << note << std::endl;
  Console& console = machine.console;
  machine.graph.CloseGraph();
  console.TextBackground(0);
  console.TextColor(7);
  console.ClrScr();
  // Broken at blanks to fit the screen's width.
  std::string line;
  for (std::size_t start = 0; start < note.size();) {
    std::size_t end = note.find(' ', start);
    if (end == std::string::npos) end = note.size();
    const std::string word = note.substr(start, end - start);
    // The 1 is the blank before the word. With 80 columns a line holds 79 characters: after 70, a
    // word of 8 still fits (79) and one of 9 starts a new line (80). An empty line takes its word
    // whatever the length.
    if (!line.empty() && line.size() + 1 + word.size() > kTextCols - 1) {
      console.WriteLn(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    start = end + 1;
  }
  // The loop writes a line only when the next word overflows it, so the last one is still held
  // here.
  console.WriteLn(line);
  // A headless run has nobody to press a key, so it must not wait for one.
  if (!liveKeyboard_) return;
  console.WriteLn("Press any key.");
  try {
    console.ReadKey();
  } catch (const ProgramExit&) {
    // A closed window or Ctrl-Break is as good as a key here.
  }
}
