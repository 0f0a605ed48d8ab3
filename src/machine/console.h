// The rest of the PC the game talks to: keyboard type-ahead, the 80 x 25 text
// screen, the speaker, Delay, the random source, the command-line words, the
// heap the picture buffers come from, and Halt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "machine/backend.h"
#include "machine/run_observer.h"

class Graph;

// The command-line words as the game sees them: split at blanks and control
// characters, so an argument holding a blank gives the game two words.
std::vector<std::string> GameWords(const std::vector<std::string>& args);

struct ConsoleOptions {
  std::vector<std::string> words;    // the command-line words the game sees, options removed
  std::optional<uint32_t> seed;      // fixed seed for Randomize (--seed)
  std::ostream* soundLog = nullptr;  // --sound-log
  std::size_t heapLimit = static_cast<std::size_t>(-1);  // bytes the picture buffers may take
  std::vector<RunObserver*> observers{};  // told of every key read, wait and sound, in this order
};

class Console {
 public:
  Console(Backend& host, const Graph& graph, ConsoleOptions options);

  // Keyboard.
  uint8_t ReadKey();
  bool KeyPressed();

  // Text screen.
  void GotoXY(int col, int row);
  void TextColor(int color);
  void TextBackground(int color);
  void ClrScr();
  void Write(
      std::string_view text);  // code page 437 bytes; 7 rings the bell, CR/LF move the cursor
  void WriteLn(std::string_view text = {});
  const TextScreen& Screen() const { return text_; }
  // What the player sees now: the graphics frame while graphics is open, else the text screen.
  Display Shown() const;

  // Speaker and clock.
  void Sound(uint16_t hz);
  void NoSound();
  void Delay(uint16_t ms);
  uint64_t NowMs();

  // Random source.
  uint16_t Random(uint16_t n);
  double Random();
  void Randomize();

  // Tells whoever watches the run what the screen shows, in words. Touches
  // neither the host nor the clock, so the run is the same whether anyone
  // listens or not.
  void Say(std::string_view text, Urgency urgency = Urgency::Polite);

  // Command line.
  std::string ParamStr(int n) const;

  [[noreturn]] void Halt(int code);

  // Takes bytes from the heap for a picture buffer; ends the run with 203 when
  // the heap cannot supply them.
  void GetMem(std::size_t bytes);
  std::size_t HeapLeft() const { return heapLeft_; }

  // The keys that reached the game but were not read, in order, a pending
  // Ctrl-Break last: a key a KeyPressed wait saw is left here when the run ends.
  std::vector<HostKey> Unread() const;

  // Writes the last line of the sound log; called once when the run ends.
  void EndSoundLog();

 private:
  void Pump();  // moves the host's pending key events into the type-ahead
  [[noreturn]] void EndWithBreak();
  void EndIfInterrupted();
  void PresentScreen();  // hands the current picture to the host before a wait
  void PutChar(uint8_t ch);
  void LogSound(std::string_view what);
  void Observe(const HostKey& key);
  void Observe(WaitKind kind, int delayMs = 0);
  void Observe(SpeakerEvent event, int hz);

  Backend& host_;
  const Graph& graph_;
  ConsoleOptions options_;

  std::deque<uint8_t> typeAhead_;
  bool breakPending_ = false;
  int pollWaitMs_ = 15;  // how long the next KeyPressed that finds nothing blocks

  TextScreen text_;
  uint8_t attr_ = 0x07;
  // Set after a character lands in the bottom right cell: the cursor stays there
  // and only the next character written moves on (scrolling the screen).
  bool wrapPending_ = false;

  std::size_t heapLeft_;

  uint32_t randSeed_ = 0;
  uint32_t randomizeCount_ = 0;
};
