// The seam between the game's machine and the host it runs on.
// Everything above it (rasterising, the text screen, DOS key codes, the type-ahead,
// Delay, Ctrl-Break, the sound log) is written once; a host only provides these.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// The graphics screen in pixels.
constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

constexpr int kTextCols = 80;
constexpr int kTextRows = 25;

// One cell of the 80 x 25 text screen: a code page 437 character and its colours
// (foreground in the low nibble, background in bits 4-6), as on a PC.
struct TextCell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
};

struct TextScreen {
  std::array<TextCell, kTextCols * kTextRows> cells{};
  int cursorCol = 1;  // 1-based, as GotoXY takes them
  int cursorRow = 1;

  // The cell in column col of row row, both 1-based.
  TextCell& At(int col, int row) { return cells[Index(col, row)]; }
  const TextCell& At(int col, int row) const { return cells[Index(col, row)]; }

 private:
  static std::size_t Index(int col, int row) {
    return static_cast<std::size_t>((row - 1) * kTextCols + (col - 1));
  }
};

// What the player should see: the 640 x 480 graphics frame (colour numbers 0-15)
// or, when graphics is closed, the text screen. Exactly one pointer is set.
struct Display {
  const uint8_t* pixels = nullptr;
  const TextScreen* text = nullptr;
};

// A key as the host delivers it. Keys without a character (cursor, function keys)
// arrive as two Char events, 0 and then the PC scan code, just as ReadKey returns them.
struct HostKey {
  enum class Kind : uint8_t { Char, Break };
  Kind kind = Kind::Char;
  uint8_t code = 0;
};

// Why the run must end at once, whatever the game is doing: the player's live
// Ctrl+C or Ctrl+Break (Break), the host going away: the window closed or
// lost, a signal (Quit), or the player's Esc taken by a key source that keeps
// the keyboard from the game (a replay), which ends the run as Esc does (Esc).
enum class HostInterrupt : uint8_t { Nothing, Break, Quit, Esc };

// No call here ends the run by throwing, with one exception: WaitKey may throw
// ProgramExit when no key can ever come (the headless host's key script is used
// up). A host that must end the run reports it through Interrupted, and the
// console ends the run from its next call into the host.
//
// A host that stands in front of another (a replay, the other player's keys,
// the typed-ahead keys) derives from ForwardingHost (hosts/forwarding_host.h),
// so that every call, the interruption included, reaches the host behind it
// unless it says otherwise.
class Backend {
 public:
  virtual ~Backend() = default;

  // Whether a 640 x 480 16-colour screen can be shown at all. False makes the
  // graphics start-up fail the way a missing VGA adapter would.
  virtual bool HasDisplay() = 0;

  // Hands over the picture to show. Called when the game starts a wait; must be
  // cheap (copy and return), never blocking on the display's refresh.
  virtual void Present(const Display& display) = 0;

  // Takes the next key event without blocking; false when there is none.
  virtual bool PollKey(HostKey& key) = 0;

  // Blocks until a key event is pending, the host is interrupted or timeoutMs
  // has passed (-1: no limit). Returns whether a key event is pending. Never spins.
  virtual bool WaitKey(int timeoutMs) = 0;

  // Ends a WaitKey under way, or the next one, at once and from any thread, as
  // a key would but with none pending: a key source in front of this host (the
  // other player's keys) has something for the game. Only a host whose
  // Wakeable says so does anything; a source in front of any other must keep
  // its waits short and look again.
  virtual bool Wakeable() { return false; }
  virtual void Wake() {}

  // Sleeps for ms milliseconds, or less when the host is interrupted (a
  // headless host only advances its clock).
  virtual void Sleep(int ms) = 0;

  // Whether the run must end now, and why. Cheap; asked before and after every
  // wait. No default: a host that cannot be interrupted says so itself.
  virtual HostInterrupt Interrupted() = 0;

  // Milliseconds since the host started.
  virtual uint64_t NowMs() = 0;

  // The PC speaker: a square wave at hz until ToneOff, and the BIOS beep.
  virtual void ToneOn(int hz) = 0;
  virtual void ToneOff() = 0;
  virtual void Beep() = 0;

  // Where a match between two machines stands, in words made above the seam
  // ("DisketteDuel - your turn"), for the window's title or the page's status
  // line; "" puts the game's name back. A host that has neither ignores it.
  virtual void ShowStatus(std::string_view text) { (void)text; }
};
