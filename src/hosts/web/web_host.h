// The host a player meets in a web browser: a canvas, the page's key events and
// Web Audio, with the browser half in host.js.
//
// DEPENDENCIES: emscripten, linked with -sASYNCIFY (the game's blocking waits
//   hand the browser its turn and come back) and -fexceptions (Halt stays an
//   exception); host.js as --pre-js; a page holding <canvas id="screen">.
// LIMITATIONS: one thread: the game runs only between the browser's tasks, so a
//   picture is drawn and a key is seen only while the game waits or sleeps. No
//   PNG writer (the page saves the canvas with the browser's own encoder). Sound
//   starts only after the player's first key or click. NowMs is the game's
//   virtual time (the sum of its sleeps), as in the headless host, so the sound
//   log reads the same in both; playing a replay, it counts the key waits too,
//   as a headless replay's clock does.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "machine/backend.h"
#include "hosts/key_script.h"

struct WebHostOptions {
  std::vector<HostKey> typedAhead;  // taken before the page's keyboard
  bool mute = false;
  // NowMs counts the time the game waited for keys too, as a replay's pace needs.
  bool keyWaitsOnClock = false;
};

// Hands finished lines to the page, one at a time.
class PageLineBuf : public std::streambuf {
 protected:
  int overflow(int c) override;

 private:
  std::string line_;
};

class WebHost final : public Backend {
 public:
  explicit WebHost(const WebHostOptions& options);

  // The address's query, as location.search gives it.
  static std::string PageQuery();
  // Puts a message on the page in place of the game, which does not start.
  static void RefuseToStart(const std::string& message);
  // A note beside the game, which runs on (a word it ignores).
  static void Notice(const std::string& text);
  // A sentence of the game's words for the page's live regions and transcript;
  // assertive ones (a hit, the result) cut in.
  static void Say(const std::string& text, bool assertive);

  // The sound log's lines go to the page's soundLog().
  std::ostream& SoundLog() { return soundLog_; }
  // Tells the page the run is over, with the picture it left shown.
  void Ended(int code, const Display& last);

  // What the page asks of the game while it waits for a key (the match so far,
  // to keep or share it) is answered by serve, with bits saying what was asked;
  // the wait then goes on.
  void WhenPageAsks(std::function<void(int bits)> serve) { serve_ = std::move(serve); }
  // After the run: waits for the page's next ask and gives its bits.
  static int WaitForPageAsk();
  // Catching up (a reloaded page replaying its match so far): the game runs at
  // once on its virtual clock, showing and sounding nothing, and hands the
  // page a turn now and then; the sound log goes on as ever. Turned off, the
  // picture the game left is shown and the tone it left on sounds.
  void CatchUp(bool on);
  bool CatchingUp() const { return catchingUp_; }

  // The whole milliseconds the game has waited for the page's keys: with the
  // virtual time, the clock a kept match's waits are measured on. A wait the
  // time limit ended counts as its limit, so a replay waits alike.
  uint64_t KeyWaitedMs() const { return keyWaitedMs_; }

  bool HasDisplay() override { return true; }
  void Present(const Display& display) override;
  bool PollKey(HostKey& key) override;
  bool WaitKey(int timeoutMs) override;
  void Sleep(int ms) override;
  // A closed tab ends the page's process with it; there is nothing to end here.
  HostInterrupt Interrupted() override { return HostInterrupt::Nothing; }
  uint64_t NowMs() override { return virtualMs_ + (keyWaitsOnClock_ ? keyWaitedMs_ : 0); }
  void ToneOn(int hz) override;
  void ToneOff() override;
  void Beep() override;
  // The page's status line, beside the game.
  void ShowStatus(std::string_view text) override;

 private:
  double PaceNow() const;
  bool TakeKey(HostKey& key);

  ScriptedKeys typedAhead_;
  std::vector<uint8_t> shown_;  // the 640 x 480 colour numbers on the canvas
  TextScreen text_;
  bool showingText_ = false;
  bool presented_ = false;

  uint64_t virtualMs_ = 0;
  // Virtual time runs on the page's clock from this pair; a key wait or a lag
  // the game cannot make up (a hidden tab) starts it again.
  double anchorWallMs_ = 0;
  uint64_t anchorVirtualMs_ = 0;
  bool anchorStale_ = true;
  double lastYieldMs_ = 0;

  bool keyWaitsOnClock_;
  bool catchingUp_ = false;
  int toneHz_ = 0;  // the tone sounding now, in the game's hertz
  std::function<void(int)> serve_;
  uint64_t keyWaitedMs_ = 0;

  PageLineBuf soundBuf_;
  std::ostream soundLog_{&soundBuf_};
};
