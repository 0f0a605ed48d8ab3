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
#include <string>
#include <string_view>
#include <vector>

#include "hosts/key_script.h"
#include "machine/backend.h"
#include "machine/run_observer.h"

// The folder the page's machines look in for the stroked fonts: they are
// compiled in (web_fonts.cpp), so any folder holds them; this one names that.
inline constexpr const char* kPageFontDir = "compiled in";

struct WebHostOptions {
  std::vector<HostKey> typedAhead;  // taken before the page's keyboard
  bool mute = false;
  // NowMs counts the time the game waited for keys too, as a replay's pace needs.
  bool keyWaitsOnClock = false;
};

// The sound log's lines, as --sound-log writes them, handed to the page one at
// a time: each speaker event at the console's clock, then "end". The page has no
// streams (their locales would be most of its code), so it watches the console
// for them in place of its sound log stream.
class PageSoundLog final : public RunObserver {
 public:
  void Speaker(SpeakerEvent event, int hz, uint64_t nowMs) override;
  // The last line, at the console's clock when the run ended.
  void End(uint64_t nowMs);
};

class WebHost final : public Backend {
 public:
  explicit WebHost(const WebHostOptions& options);

  // The address's query, as location.search gives it.
  static std::string PageQuery();
  // Puts a message on the page in place of the game, which does not start.
  static void RefuseToStart(const std::string& message);
  // A note beside the game, which runs on (a word it ignores).
  static void Notice(std::string_view text);
  // A sentence of the game's words for the page's live regions and transcript;
  // assertive ones (a hit, the result) cut in.
  static void Say(const std::string& text, bool assertive);

  // Watches the console for the sound log's lines, which go to the page's
  // soundLog(); End gives the last one.
  PageSoundLog& SoundLog() { return soundLog_; }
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
  // Hands the page the picture in shown_.
  void Show();
  double PaceNow() const;
  bool TakeKey(HostKey& key);

  ScriptedKeys typedAhead_;
  static constexpr std::size_t kPixels = std::size_t{kScreenWidth} * kScreenHeight;
  std::unique_ptr<uint8_t[]> shown_;  // the 640 x 480 colour numbers on the canvas
  std::unique_ptr<uint32_t[]> rgba_;  // the same as the canvas's pixels, R, G, B, A bytes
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

  PageSoundLog soundLog_;
};
