// The console services: the keyboard type-ahead with Ctrl-Break, the 80 x 25
// text screen, the speaker and its log, Delay, the random generator, the
// command-line words and Halt. Written once over the host seam.
#include "machine/console.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "machine/graph.h"
#include "machine/key_codes.h"
#include "machine/program_exit.h"

namespace {

// How long a KeyPressed poll blocks when nothing is waiting, so that a poll
// loop sleeps between looks instead of spinning. A key ends the wait at once,
// so a poll that keeps finding nothing may block longer each time, up to the
// longest wait: an idle poll loop then wakes about once a second.
constexpr int kPollWaitMs = 15;
constexpr int kLongestPollWaitMs = 1000;

// Far more keys than a player can type between two looks at the keyboard.
constexpr int kMaxKeysPerPump = 64;

// The speaker cannot make tones this low; such a Sound is ignored.
constexpr uint16_t kLowestTone = 18;

constexpr uint32_t kRandMultiplier = 134775813u;

constexpr uint8_t kBell = 7;
constexpr uint8_t kLineFeed = 10;
constexpr uint8_t kCarriageReturn = 13;

uint64_t SplitMix64(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

}  // namespace

std::vector<std::string> GameWords(const std::vector<std::string>& args) {
  std::vector<std::string> words;
  for (const std::string& arg : args) {
    std::string word;
    for (const char c : arg) {
      if (static_cast<unsigned char>(c) <= ' ') {
        if (!word.empty()) words.push_back(word);
        word.clear();
      } else {
        word += c;
      }
    }
    if (!word.empty()) words.push_back(word);
  }
  return words;
}

Console::Console(Backend& host, const Graph& graph, ConsoleOptions options)
    : host_(host), graph_(graph), options_(std::move(options)), heapLeft_(options_.heapLimit) {
  options_.words = GameWords(options_.words);
}

// --- Keyboard ---

void Console::Pump() {
  HostKey key;
  // Keys beyond the limit stay with the host, in order, for the next pump; a
  // host whose keys never run dry (a closed input answering Enter for ever)
  // then cannot hold the game up.
  for (int taken = 0; taken < kMaxKeysPerPump && host_.PollKey(key); ++taken) {
    if (key.kind == HostKey::Kind::Break) {
      breakPending_ = true;
    } else {
      typeAhead_.push_back(key.code);
    }
  }
}

// The ending of a Ctrl-Break: the keys typed before it are thrown away with
// it, and "^C" is left on the text screen.
void Console::EndWithBreak() {
  typeAhead_.clear();
  breakPending_ = false;
  Observe(HostKey{HostKey::Kind::Break, 0});
  Write("^C");
  WriteLn();
  Halt(255);
}

// A live Ctrl+C or Ctrl+Break, a closed window or a signal ends the run at the
// console's next call into the host, whatever the game is doing.
void Console::EndIfInterrupted() {
  switch (host_.Interrupted()) {
    case HostInterrupt::Nothing: return;
    case HostInterrupt::Break: EndWithBreak();
    case HostInterrupt::Quit: Halt(255);
    case HostInterrupt::Esc: Halt(1);
  }
}

uint8_t Console::ReadKey() {
  EndIfInterrupted();
  Observe(WaitKind::Key);
  Pump();
  while (!breakPending_ && typeAhead_.empty()) {
    PresentScreen();
    host_.WaitKey(-1);
    EndIfInterrupted();
    Pump();
  }
  if (breakPending_) EndWithBreak();
  const uint8_t key = typeAhead_.front();
  typeAhead_.pop_front();
  Observe(HostKey{HostKey::Kind::Char, key});
  return key;
}

bool Console::KeyPressed() {
  EndIfInterrupted();
  Observe(WaitKind::Key);
  Pump();
  if (breakPending_ || !typeAhead_.empty()) {
    pollWaitMs_ = kPollWaitMs;
    return true;
  }
  PresentScreen();
  host_.WaitKey(pollWaitMs_);
  EndIfInterrupted();
  Pump();
  if (breakPending_ || !typeAhead_.empty()) {
    pollWaitMs_ = kPollWaitMs;
    return true;
  }
  pollWaitMs_ = std::min(2 * pollWaitMs_, kLongestPollWaitMs);
  return false;
}

Display Console::Shown() const {
  Display display;
  if (graph_.IsOpen()) {
    display.pixels = graph_.Pixels();
  } else {
    display.text = &text_;
  }
  return display;
}

void Console::PresentScreen() { host_.Present(Shown()); }

std::vector<HostKey> Console::Unread() const {
  std::vector<HostKey> keys;
  for (const uint8_t code : typeAhead_) keys.push_back(HostKey{HostKey::Kind::Char, code});
  if (breakPending_) keys.push_back(HostKey{HostKey::Kind::Break, 0});
  return keys;
}

void Console::Observe(const HostKey& key) {
  if (options_.observers.empty()) return;
  const uint64_t now = host_.NowMs();
  for (RunObserver* observer : options_.observers) observer->KeyRead(key, now);
}

// Every look for a key counts as a wait, typed-ahead keys or not, so that a run
// is watched alike whether its keys were typed ahead or one by one.
void Console::Observe(WaitKind kind, int delayMs) {
  if (options_.observers.empty()) return;
  const Display display = Shown();
  const uint64_t now = host_.NowMs();
  for (RunObserver* observer : options_.observers) observer->Waiting(display, now, kind, delayMs);
}

void Console::Observe(SpeakerEvent event, int hz) {
  if (options_.observers.empty()) return;
  const uint64_t now = host_.NowMs();
  for (RunObserver* observer : options_.observers) observer->Speaker(event, hz, now);
}

void Console::Say(std::string_view text, Urgency urgency) {
  for (RunObserver* observer : options_.observers) observer->Narrated(text, urgency);
}

// --- Text screen ---

// Out-of-range coordinates leave the cursor where it is.
void Console::GotoXY(int col, int row) {
  if (col < 1 || col > kTextCols || row < 1 || row > kTextRows) return;
  text_.cursorCol = col;
  text_.cursorRow = row;
  wrapPending_ = false;
}

void Console::TextColor(int color) {
  attr_ = static_cast<uint8_t>((attr_ & 0xF0) | (color & 0x0F));
}

void Console::TextBackground(int color) {
  attr_ = static_cast<uint8_t>((attr_ & 0x8F) | ((color & 0x07) << 4));
}

void Console::ClrScr() {
  std::fill(text_.cells.begin(), text_.cells.end(), TextCell{' ', attr_});
  text_.cursorCol = 1;
  text_.cursorRow = 1;
  wrapPending_ = false;
}

void Console::Write(std::string_view text) {
  for (const char c : text) PutChar(static_cast<uint8_t>(c));
}

void Console::WriteLn(std::string_view text) {
  Write(text);
  PutChar(kCarriageReturn);
  PutChar(kLineFeed);
}

void Console::PutChar(uint8_t ch) {
  auto lineFeed = [this] {
    if (text_.cursorRow < kTextRows) {
      ++text_.cursorRow;
      return;
    }
    std::copy(text_.cells.begin() + kTextCols, text_.cells.end(), text_.cells.begin());
    std::fill(text_.cells.end() - kTextCols, text_.cells.end(), TextCell{' ', attr_});
  };

  switch (ch) {
    case kBell:
      // The bell only sounds; it takes no cell and leaves the cursor alone.
      host_.Beep();
      LogSound("beep");
      Observe(SpeakerEvent::Beep, 0);
      return;
    case kCarriageReturn:
      text_.cursorCol = 1;
      wrapPending_ = false;
      return;
    case kLineFeed:
      wrapPending_ = false;
      lineFeed();
      return;
    case kBackspace:
      wrapPending_ = false;
      if (text_.cursorCol > 1) --text_.cursorCol;
      return;
    default: break;
  }

  if (wrapPending_) {
    wrapPending_ = false;
    text_.cursorCol = 1;
    lineFeed();
  }
  text_.At(text_.cursorCol, text_.cursorRow) = TextCell{ch, attr_};
  if (text_.cursorCol < kTextCols) {
    ++text_.cursorCol;
  } else if (text_.cursorRow < kTextRows) {
    text_.cursorCol = 1;
    ++text_.cursorRow;
  } else {
    // By design: filling the bottom right cell does not scroll the screen;
    // a frame drawn down to the last row must stay where it was put.
    wrapPending_ = true;
  }
}

// --- Speaker and clock ---

void Console::Sound(uint16_t hz) {
  if (hz <= kLowestTone) return;
  host_.ToneOn(hz);
  LogSound("tone " + std::to_string(hz));
  Observe(SpeakerEvent::ToneOn, hz);
}

void Console::NoSound() {
  host_.ToneOff();
  LogSound("off");
  Observe(SpeakerEvent::ToneOff, 0);
}

void Console::Delay(uint16_t ms) {
  EndIfInterrupted();
  Observe(WaitKind::Delay, ms);
  // A loop that does something between its polls gets short waits again.
  pollWaitMs_ = kPollWaitMs;
  PresentScreen();
  host_.Sleep(ms);
  EndIfInterrupted();
}

uint64_t Console::NowMs() { return host_.NowMs(); }

// A whole line written at once, and no formatting through the stream: the web
// page's build, which has no streams, links none of their locales for this.
void Console::LogSound(std::string_view what) {
  if (options_.soundLog == nullptr) return;
  std::string line = std::to_string(host_.NowMs());
  line += ' ';
  line += what;
  line += '\n';
  options_.soundLog->write(line.data(), static_cast<std::streamsize>(line.size()));
}

void Console::EndSoundLog() {
  if (options_.soundLog == nullptr) return;
  LogSound("end");
  options_.soundLog->flush();
}

// --- Random source ---

uint16_t Console::Random(uint16_t n) {
  randSeed_ = randSeed_ * kRandMultiplier + 1u;
  return static_cast<uint16_t>((static_cast<uint64_t>(randSeed_) * n) >> 32);
}

double Console::Random() {
  randSeed_ = randSeed_ * kRandMultiplier + 1u;
  return static_cast<double>(randSeed_) / 4294967296.0;
}

// With a fixed seed every Randomize gives a seed of its own that depends only
// on that seed and on how many times Randomize ran before, so a run replays.
void Console::Randomize() {
  uint64_t basis = 0;
  if (options_.seed) {
    basis = (static_cast<uint64_t>(*options_.seed) << 32) | randomizeCount_;
  } else {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    basis =
        static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()) ^
        SplitMix64(randomizeCount_);
  }
  randSeed_ = static_cast<uint32_t>(SplitMix64(basis) >> 32);
  ++randomizeCount_;
}

// --- Command line and ending ---

std::string Console::ParamStr(int n) const {
  if (n < 1 || static_cast<std::size_t>(n) > options_.words.size()) return {};
  return options_.words[static_cast<std::size_t>(n - 1)];
}

void Console::Halt(int code) { throw ProgramExit{code}; }

void Console::GetMem(std::size_t bytes) {
  if (bytes > heapLeft_) Halt(203);
  heapLeft_ -= bytes;
}
