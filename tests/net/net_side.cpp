// The in-process sides of a networked match and the bare peer for the tests.
#include "net/net_side.h"

#ifndef ASIO_STANDALONE
#define ASIO_STANDALONE
#endif
#include <gtest/gtest.h>
#include <asio.hpp>

#include <algorithm>
#include <array>
#include <utility>

#include "machine/program_exit.h"
#include "shell/shell.h"

namespace {

using asio::ip::tcp;

// A keyboard whose keys arrive once the game shows its first graphics frame.
class LateKeyboard final : public Backend {
 public:
  // The script is parsed once here into keys_, and next_ then walks through it, so each key is
  // handed out a single time.
  explicit LateKeyboard(const std::string& keys) {
    std::string error;
    ParseKeyScript(keys, keys_, error);
  }
  bool HasDisplay() override { return true; }
  void Present(const Display& display) override {
    // The flag is set and never cleared, so keys keep coming even if a later display has no
    // pixels, as a text screen would.
    if (display.pixels != nullptr) armed_ = true;
  }
  bool PollKey(HostKey& key) override {
    // False covers both "not yet armed" and "script used up"; next_ moves only when a key is
    // really handed over.
    if (!armed_ || next_ >= keys_.size()) return false;
    key = keys_[next_++];
    return true;
  }
  // Answers at once whatever wait is asked for, and leaves clockMs_ alone; only Sleep moves this
  // clock.
  bool WaitKey(int) override { return armed_ && next_ < keys_.size(); }
  // Time is simulated: nothing really sleeps. A negative ms counts as 0, because its cast to
  // uint64_t would throw the clock far ahead; Sleep(20) then Sleep(-5) leaves it at 20.
  void Sleep(int ms) override { clockMs_ += static_cast<uint64_t>(std::max(ms, 0)); }
  HostInterrupt Interrupted() override { return HostInterrupt::Nothing; }
  uint64_t NowMs() override { return clockMs_; }
  void ToneOn(int) override {}
  void ToneOff() override {}
  void Beep() override {}

 private:
  std::vector<HostKey> keys_;
  std::size_t next_ = 0;
  bool armed_ = false;
  uint64_t clockMs_ = 0;
};

}  // namespace

NetLimits QuickLimits() {
  // Fields not set below keep the defaults of NetLimits. The values depend on each other:
  // silenceMs is eight times pingEveryMs (800 / 100), so several pings fit into one silence limit
  // even on a slow machine. Keep that margin when changing either.
  NetLimits limits;
  limits.link.silenceMs = 800;
  limits.link.pingEveryMs = 100;
  limits.link.connectMs = 2000;
  limits.link.closeMs = 500;
  limits.handshake.greetingMs = 400;
  limits.link.greetingMs = 400;
  limits.link.door.firstWrongCodeDelayMs = 300;
  return limits;
}

std::unique_ptr<NetSide> NetSide::Host(const std::string& keys, uint32_t seed,
                                       std::vector<std::string> words, NetLimits limits,
                                       const std::string& address) {
  std::unique_ptr<NetSide> side(new NetSide);
  Options options;
  options.net.role = NetPlay::Role::Host;
  options.net.address = address;
  // Port 0 asks the system for a free port, so sides running at once do not collide. Start reads
  // the actual number back from net_->Port().
  options.net.port = 0;
  options.seed = seed;
  options.words = std::move(words);
  side->Start(std::move(options), keys, limits, "");
  return side;
}

std::unique_ptr<NetSide> NetSide::HostViaRelay(const std::string& relay, const std::string& keys,
                                               uint32_t seed, std::vector<std::string> words) {
  std::unique_ptr<NetSide> side(new NetSide);
  Options options;
  options.net.role = NetPlay::Role::Host;
  // Setting a relay also switches on the rematch branch in Start, so this side may play several
  // matches in one run.
  options.net.relay = relay;
  options.seed = seed;
  options.words = std::move(words);
  side->Start(std::move(options), keys, QuickLimits(), "");
  return side;
}

std::unique_ptr<NetSide> NetSide::JoinViaRelay(const std::string& relay, const std::string& code,
                                               const std::string& keys,
                                               std::function<void(int)> matchStarts) {
  std::unique_ptr<NetSide> side(new NetSide);
  // Must be set before Start, which launches the thread that reads it.
  side->matchStarts_ = std::move(matchStarts);
  Options options;
  options.net.role = NetPlay::Role::Join;
  options.net.relay = relay;
  // Through a relay the code travels in net.address; a direct join puts it in net.code and uses
  // address for the machine.
  options.net.address = code;
  side->Start(std::move(options), keys, QuickLimits(), "");
  return side;
}

std::unique_ptr<NetSide> NetSide::JoinViaRelayWith(const std::string& relay,
                                                   const std::string& code, Backend& script) {
  std::unique_ptr<NetSide> side(new NetSide);
  Options options;
  options.net.role = NetPlay::Role::Join;
  options.net.relay = relay;
  options.net.address = code;
  // script stays the caller's and is used from the side's thread, so it must outlive the run. The
  // false keeps it from counting as a live keyboard.
  side->Start(std::move(options), "", QuickLimits(), "", &script, false);
  return side;
}

std::unique_ptr<NetSide> NetSide::WatchViaRelay(const std::string& relay, const std::string& code,
                                                const std::string& keys,
                                                const std::string& keyboard) {
  std::unique_ptr<NetSide> side(new NetSide);
  Options options;
  options.net.role = NetPlay::Role::Watch;
  options.net.relay = relay;
  options.net.address = code;
  // A non-empty keyboard makes Start use a LateKeyboard; otherwise a headless host is built on
  // keys.
  side->Start(std::move(options), keys, QuickLimits(), keyboard);
  return side;
}

std::unique_ptr<NetSide> NetSide::Join(const NetSide& host, const std::string& keys,
                                       NetLimits limits, const std::string& keyboard) {
  // The host's Start stores its port and code before its thread begins, so both can be read as
  // soon as Host returns.
  return JoinAt(host.Port(), host.Code(), keys, std::move(limits), keyboard);
}

std::unique_ptr<NetSide> NetSide::JoinAt(uint16_t port, const std::string& code,
                                         const std::string& keys, NetLimits limits,
                                         const std::string& keyboard, const std::string& address) {
  std::unique_ptr<NetSide> side(new NetSide);
  Options options;
  options.net.role = NetPlay::Role::Join;
  options.net.address = address;
  options.net.port = port;
  options.net.code = code;
  side->Start(std::move(options), keys, limits, keyboard);
  return side;
}

std::unique_ptr<NetSide> NetSide::JoinWith(Backend& keyboard, uint16_t port,
                                           const std::string& code, NetLimits limits) {
  std::unique_ptr<NetSide> side(new NetSide);
  Options options;
  options.net.role = NetPlay::Role::Join;
  options.net.address = "127.0.0.1";
  options.net.port = port;
  options.net.code = code;
  // The keyboard is borrowed, not owned: local_ stays empty, and the caller must keep the object
  // alive until the side has ended.
  side->Start(std::move(options), "", limits, "", &keyboard);
  return side;
}

void NetSide::Start(Options options, const std::string& keys, NetLimits limits,
                    const std::string& keyboard, Backend* own, bool ownIsKeyboard) {
  std::string error;
  // A bad script marks the test as failed but does not stop the side from starting.
  if (!ParseKeyScript(keys, options.keys, error)) ADD_FAILURE() << error;
  // There are three sources: the caller's own backend, which takes precedence, a LateKeyboard when
  // keyboard is non-empty, or a headless host. live tells NetMatch whether the chosen one acts as
  // a keyboard.
  const bool live = !keyboard.empty() || (own != nullptr && ownIsKeyboard);
  if (own == nullptr && live) {
    local_ = std::make_unique<LateKeyboard>(keyboard);
  } else if (own == nullptr) {
    auto headless = std::make_unique<HeadlessHost>(options.keys);
    headless->SetQuiet(true);
    local_ = std::move(headless);
  }
  Backend* local = own != nullptr ? own : local_.get();
  net_ = std::make_unique<NetMatch>(*local, live, limits);
  std::ostringstream listenErr;
  if (options.net.role == NetPlay::Role::Host) {
    // Listen and Connect share a convention: a negative code means carry on, and any other value
    // is an exit code.
    listening_ = net_->Listen(options, listenErr) == -1;
    // A machine without IPv6 has no ::1: the tests of it say so and skip.
    if (options.net.address != "::1") {
      EXPECT_TRUE(listening_) << listenErr.str();
    }
    if (!listening_) {
      // With no thread to fulfil the promise, an empty run is stored now, so Wait returns at once
      // instead of blocking.
      promise_.set_value(SideRun{});
      result_ = promise_.get_future();
      return;
    }
    // Copied while still on the caller's thread, since the side's thread later destroys net_.
    port_ = net_->Port();
    code_ = net_->Code();
  }
  result_ = promise_.get_future();
  // The thread gets its own copy of options, mutable because Connect and Rematch work on it. It
  // also uses this, so the side must outlive it; Wait or the destructor joins.
  thread_ = std::thread([this, options]() mutable {
    SideRun run;
    std::ostringstream err;
    run.code = net_->Connect(options, DD_VERSION, err);
    // A failed Connect gives a code of 0 or more and no match is played. On a relay, a match
    // ending with 0 and an agreed rematch puts the code back to -1, and match 2 starts; without a
    // relay the loop ends after the first exit.
    for (int match = 1; run.code < 0; ++match) {
      if (matchStarts_) matchStarts_(match);
      run.screen = PlayOne(options, run.code, err);
      run.matches.push_back(run.screen);
      // Joining and watching sides start without a seed, so this relies on the connection having
      // filled it in.
      run.seeds.push_back(*options.seed);
      // Through a relay the room offers another match; a script that has run out declines it.
      if (run.code == 0 && !options.net.relay.empty() &&
          net_->Rematch(options, run.screen.text, std::move(unread_), DD_VERSION, err)) {
        run.code = -1;
      }
    }
    // Set again after the loop so that a run that never reached a match still carries its exit
    // code.
    run.screen.exitCode = run.code;
    run.err = err.str();
    // The connection closes here, on this side's own thread, as a run's end closes it.
    net_.reset();
    // Fulfilled last, after net_ is gone, so whoever receives the result knows this side has
    // closed its connection.
    promise_.set_value(std::move(run));
  });
}

// One match on the side's key source, to its end; the code it ended with goes in code.
RunResult NetSide::PlayOne(const Options& options, int& code, std::ostream& err) {
  RunResult screen;
  // Declared before the machine, whose console is given a pointer to it, so that it is destroyed
  // after the machine.
  std::ostringstream soundLog;
  MachineOptions machineOptions;
  machineOptions.console = ConsoleOptions{options.words, options.seed, &soundLog};
  machineOptions.fontDirs = {DD_BINARY_DIR, std::string(DD_SOURCE_DIR) + "/data/fonts"};
  Machine machine(net_->Keys(), std::move(machineOptions));
  Game game(machine);
  net_->Watch(game);
  try {
    RunProgram(game);
  } catch (const ProgramExit& exit) {
    // The game ends by throwing; its exit code leaves through the reference and decides whether
    // Start's loop goes on.
    code = exit.code;
  }
  net_->ReportEnd(machine, err);
  // The log is ended before soundLog is read below.
  machine.console.EndSoundLog();
  const uint8_t* pixels = machine.graph.Pixels();
  // The pixels are copied because the machine owning them is destroyed on return.
  screen.pixels.assign(pixels, pixels + kScreenWidth * kScreenHeight);
  screen.graphicsOpen = machine.graph.IsOpen();
  screen.text = machine.console.Screen();
  screen.soundLog = soundLog.str();
  screen.match = game.match;
  screen.exitCode = code;
  // Input the match left unread is kept for Rematch, which takes it as the answer to the offer of
  // another match.
  unread_ = machine.console.Unread();
  return screen;
}

::testing::AssertionResult SameScreens(const RunResult& a, const RunResult& b) {
  if (a.exitCode != b.exitCode) {
    return ::testing::AssertionFailure() << "exit " << a.exitCode << " and " << b.exitCode;
  }
  if (a.graphicsOpen != b.graphicsOpen) return ::testing::AssertionFailure() << "graphics open";
  // The flags are equal by now, so checking one is enough; with graphics closed on both sides,
  // pixels are not compared.
  if (a.graphicsOpen && a.pixels != b.pixels) return ::testing::AssertionFailure() << "pixels";
  for (std::size_t i = 0; i < a.text.cells.size(); ++i) {
    if (a.text.cells[i].ch != b.text.cells[i].ch || a.text.cells[i].attr != b.text.cells[i].attr) {
      return ::testing::AssertionFailure() << "text cell " << i;
    }
  }
  if (a.soundLog != b.soundLog) return ::testing::AssertionFailure() << "sound log";
  return ::testing::AssertionSuccess();
}

SideRun NetSide::Wait(int timeoutMs) {
  // A future gives up its value only once, so later calls return the stored copy.
  if (waited_) return run_;
  if (result_.wait_for(std::chrono::milliseconds(timeoutMs)) != std::future_status::ready) {
    ADD_FAILURE() << "a side did not end within " << timeoutMs << " ms";
  }
  // The timeout only records a failure; get still blocks until the side has ended.
  run_ = result_.get();
  if (thread_.joinable()) thread_.join();
  waited_ = true;
  return run_;
}

NetSide::~NetSide() {
  // Destroying a joinable std::thread terminates the program, so a side nobody waited for is
  // joined here, however long it takes.
  if (!waited_ && thread_.joinable()) thread_.join();
}

// --- The bare peer ---

struct BarePeer::Io {
  // Must stay the first member: the socket and acceptor are built on it and have to be destroyed
  // before it.
  asio::io_context io;
  tcp::socket socket{io};
  tcp::acceptor acceptor{io};
  std::array<uint8_t, 4096> buffer{};
};

// Constructor and destructor are defined here, where Io is a complete type, as unique_ptr needs.
BarePeer::BarePeer() : io_(std::make_unique<Io>()) {}
BarePeer::~BarePeer() { Close(); }

// Runs the queued work until done is set or timeoutMs passes; what is still
// pending then is cancelled and run out.
bool BarePeer::Run(int timeoutMs, const bool& done) {
  // A context that ran out of work stays stopped, and run_for would return at once without this
  // restart.
  io_->io.restart();
  io_->io.run_for(std::chrono::milliseconds(timeoutMs));
  if (!done) {
    std::error_code ignored;
    // The handlers hold references to their caller's locals, so none may stay queued after Run
    // returns. Cancelling completes them with an error, and the run below calls them.
    io_->socket.cancel(ignored);
    io_->acceptor.cancel(ignored);
    io_->io.restart();
    io_->io.run();
  }
  return done;
}

bool BarePeer::Connect(uint16_t port, const std::string& address) {
  std::error_code ec;
  // Blocks until the attempt is settled; a refused connection gives false, while a malformed
  // address makes make_address throw.
  io_->socket.connect(tcp::endpoint(asio::ip::make_address(address), port), ec);
  return !ec;
}

uint16_t BarePeer::Listen() {
  const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  io_->acceptor.open(endpoint.protocol());
  io_->acceptor.bind(endpoint);
  // Once listening, the system queues incoming connections, so a side may connect before AcceptOne
  // is called.
  io_->acceptor.listen();
  return io_->acceptor.local_endpoint().port();
}

bool BarePeer::AcceptOne(int timeoutMs) {
  bool done = false;
  bool ok = false;
  io_->acceptor.async_accept(io_->socket, [&](const std::error_code& ec) {
    done = true;
    ok = !ec;
  });
  // A cancelled accept runs the handler too, so ok, not done alone, tells whether a connection was
  // taken.
  return Run(timeoutMs, done) && ok;
}

bool BarePeer::Send(const std::string& bytes) {
  std::error_code ec;
  // asio::write goes on until all bytes are written or an error occurs, so long messages need no
  // loop here.
  asio::write(io_->socket, asio::buffer(bytes), ec);
  return !ec;
}

bool BarePeer::ReadUntil(MessageKind kind, Message& message, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Messages left from earlier reads are searched before the clock is checked, so even a timeout
    // of 0 can succeed.
    for (std::size_t i = 0; i < pending_.size(); ++i) {
      if (pending_[i].kind == kind) {
        message = pending_[i];
        // Everything up to and including the match is dropped and the rest is kept for the next
        // call: a match at index 2 of five removes three and leaves two.
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        return true;
      }
    }
    pending_.clear();
    // One deadline covers all passes: if 300 of 1000 ms are spent, the next read gets 700. Less
    // than a whole millisecond rounds down to 0 and ends the wait.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    bool done = false;
    std::error_code error;
    std::size_t got = 0;
    io_->socket.async_read_some(asio::buffer(io_->buffer),
                                [&](const std::error_code& ec, std::size_t size) {
                                  done = true;
                                  error = ec;
                                  got = size;
                                });
    if (!Run(static_cast<int>(left.count()), done) || error) return false;
    std::string problem;
    // One read may hold several messages or none complete, so the loop searches again after each
    // feed.
    if (!reader_.Feed(io_->buffer.data(), got, pending_, problem)) return false;
  }
}

bool BarePeer::ClosedWithin(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    bool done = false;
    std::error_code error;
    // Bytes that still arrive here are discarded without reaching reader_, so a later ReadUntil
    // cannot find them.
    io_->socket.async_read_some(asio::buffer(io_->buffer),
                                [&](const std::error_code& ec, std::size_t) {
                                  done = true;
                                  error = ec;
                                });
    if (!Run(static_cast<int>(left.count()), done)) return false;
    if (error) return true;
  }
}

void BarePeer::ShutDownSending() {
  std::error_code ignored;
  // Closes only the sending half: the other side sees the end of the stream, while this peer can
  // still read.
  io_->socket.shutdown(tcp::socket::shutdown_send, ignored);
}

void BarePeer::Close() {
  std::error_code ignored;
  // The error_code forms do not throw, so the destructor can call Close again after a test has
  // done so.
  io_->socket.close(ignored);
  io_->acceptor.close(ignored);
}

Message BarePeer::JoinerHello(const std::string& version, const std::string& code) {
  // Only builds the message, so a test can alter fields before encoding and sending it.
  Message message = MessageOf(MessageKind::Hello);
  message.hello.program = version;
  message.hello.code = code;
  return message;
}

Message BarePeer::HostHello(uint32_t seed, const std::string& version) {
  Message message = MessageOf(MessageKind::Hello);
  message.hello.program = version;
  // This marks the greeting as the host's, which carries the seed where the joiner's carries the
  // code.
  message.hello.fromHost = true;
  message.hello.seed = seed;
  return message;
}
