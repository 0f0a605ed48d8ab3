// The browser host's C++ half: pictures handed to the canvas, keys taken from
// the page, sleeps that keep the game's pace against the page's clock, and the
// speaker's events placed on that clock for Web Audio.
#include "hosts/web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "hosts/speaker_synth.h"
#include "machine/fonts/fonts.h"
#include "machine/palette.h"

namespace {

constexpr int kTextDotRows = kTextRows * 16;

// A run of delays that falls this far behind the clock (a hidden tab, a slow
// machine) takes up the pace from now instead of rushing to catch up.
constexpr double kMaxLagMs = 250;
// A game that is behind its pace still lets the page draw and take keys this often.
constexpr double kYieldEveryMs = 20;

// What host.js hands over for a key: a code 0-255, Ctrl-Break, or a typed
// character's Unicode code point above kTextBase.
constexpr int kBreakCode = 256;
constexpr int kTextBase = 0x10000;
// What dd_wait_key gives when the page asked for something and no key came.
constexpr int kPageAsked = 2;

// The browser half, in host.js.
// clang-format off
EM_JS(int, dd_take_key, (), { return Module.ddHost.takeKey(); });
EM_ASYNC_JS(int, dd_wait_key, (int timeoutMs), { return await Module.ddHost.waitKey(timeoutMs); });
EM_ASYNC_JS(int, dd_wait_ask, (), { return await Module.ddHost.waitAsk(); });
EM_JS(int, dd_take_ask, (), { return Module.ddHost.takeAsk(); });
EM_ASYNC_JS(void, dd_sleep_until, (double wallMs), { await Module.ddHost.sleepUntil(wallMs); });
EM_JS(void, dd_show, (const uint8_t* pixels, const uint32_t* rgba, int lit),
      { Module.ddHost.show(pixels, rgba, !!lit); });
EM_JS(void, dd_tone, (double wallMs, double hz), { Module.ddHost.tone(wallMs, hz); });
EM_JS(void, dd_beep, (double wallMs, double hz, double ms), { Module.ddHost.beep(wallMs, hz, ms); });
EM_JS(void, dd_start, (int mute), { Module.ddHost.start(!!mute); });
EM_JS(void, dd_sound_line, (const char* line), { Module.ddHost.soundLine(UTF8ToString(line)); });
EM_JS(void, dd_catching_up, (int on), { Module.ddHost.catchingUp(!!on); });
EM_JS(void, dd_ended, (int code), { Module.ddHost.ended(code); });
EM_JS(void, dd_refuse, (const char* message), { Module.ddHost.refuse(UTF8ToString(message)); });
EM_JS(void, dd_notice, (const char* text), { Module.ddHost.notice(UTF8ToString(text)); });
EM_JS(void, dd_status, (const char* text), { Module.ddHost.status(UTF8ToString(text)); });
EM_JS(void, dd_say, (const char* text, int assertive), { Module.ddHost.say(UTF8ToString(text), !!assertive); });
EM_JS(void, dd_key_taken, (int code), { Module.ddHost.keyTaken(code); });
EM_JS(int, dd_query_size, (), { return lengthBytesUTF8(Module.ddHost.query()) + 1; });
EM_JS(void, dd_query_copy, (char* out, int size), { stringToUTF8(Module.ddHost.query(), out, size); });
// clang-format on

// The text screen as the window shows it: the 8 x 16 glyphs' 400 dot rows
// stretched to 480 by showing every fifth one twice.
void DrawTextScreen(const TextScreen& text, uint8_t* out) {
  for (int y = 0; y < kScreenHeight; ++y) {
    const int dotRow = y * kTextDotRows / kScreenHeight;
    const int row = dotRow / 16;
    for (int col = 0; col < kTextCols; ++col) {
      const TextCell& cell = text.At(col + 1, row + 1);
      const uint8_t bits = TextModeGlyph(cell.ch)[dotRow % 16];
      const uint8_t fg = cell.attr & 0x0F;
      const uint8_t bg = (cell.attr >> 4) & 0x07;
      uint8_t* dots = out + y * kScreenWidth + col * 8;
      for (int x = 0; x < 8; ++x) dots[x] = (bits & (0x80 >> x)) != 0 ? fg : bg;
    }
  }
}

// The C library's memcmp goes byte by byte in WebAssembly: 300 KB at every look
// at the keyboard would be most of a key-polling loop's cost. Eight bytes a step.
bool SamePixels(const uint8_t* a, const uint8_t* b, std::size_t size) {
  std::size_t at = 0;
  for (; at + 8 <= size; at += 8) {
    uint64_t x = 0;
    uint64_t y = 0;
    std::memcpy(&x, a + at, 8);
    std::memcpy(&y, b + at, 8);
    if (x != y) return false;
  }
  return std::equal(a + at, a + size, b + at);
}

bool SameText(const TextScreen& a, const TextScreen& b) {
  return std::equal(
      a.cells.begin(), a.cells.end(), b.cells.begin(),
      [](const TextCell& x, const TextCell& y) { return x.ch == y.ch && x.attr == y.attr; });
}

}  // namespace

void PageSoundLog::Speaker(SpeakerEvent event, int hz, uint64_t nowMs) {
  std::string line = std::to_string(nowMs);
  switch (event) {
    case SpeakerEvent::ToneOn: line += " tone " + std::to_string(hz); break;
    case SpeakerEvent::ToneOff: line += " off"; break;
    case SpeakerEvent::Beep: line += " beep"; break;
  }
  dd_sound_line(line.c_str());
}

void PageSoundLog::End(uint64_t nowMs) { dd_sound_line((std::to_string(nowMs) + " end").c_str()); }

WebHost::WebHost(const WebHostOptions& options)
    : typedAhead_(options.typedAhead),
      // Black at once (at -Oz a vector's fill can stay a call an element); the
      // canvas's pixels are made from it before any are shown.
      shown_(new uint8_t[kPixels]()),
      rgba_(new uint32_t[kPixels]),
      keyWaitsOnClock_(options.keyWaitsOnClock) {
  dd_start(options.mute ? 1 : 0);
}

std::string WebHost::PageQuery() {
  const int size = dd_query_size();
  std::string query(static_cast<std::size_t>(size), '\0');
  dd_query_copy(query.data(), size);
  query.resize(std::strlen(query.c_str()));
  return query;
}

void WebHost::RefuseToStart(const std::string& message) { dd_refuse(message.c_str()); }

void WebHost::Notice(std::string_view text) { dd_notice(std::string(text).c_str()); }

void WebHost::ShowStatus(std::string_view text) { dd_status(std::string(text).c_str()); }

void WebHost::Say(const std::string& text, bool assertive) {
  dd_say(text.c_str(), assertive ? 1 : 0);
}

void WebHost::Ended(int code, const Display& last) {
  Present(last);
  dd_ended(code);
}

// A key-polling loop hands over the same picture again and again; the canvas is
// drawn again only when it changed.
void WebHost::Present(const Display& display) {
  bool changed = !presented_;
  if (display.pixels != nullptr) {
    changed = changed || showingText_ || !SamePixels(shown_.get(), display.pixels, kPixels);
    if (changed) std::memcpy(shown_.get(), display.pixels, kPixels);
    showingText_ = false;
  } else if (display.text != nullptr) {
    changed = changed || !showingText_ || !SameText(text_, *display.text);
    if (changed) {
      text_ = *display.text;
      DrawTextScreen(text_, shown_.get());
    }
    showingText_ = true;
  }
  presented_ = true;
  if (changed && !catchingUp_) Show();
}

void WebHost::CatchUp(bool on) {
  if (on == catchingUp_) return;
  catchingUp_ = on;
  dd_catching_up(on ? 1 : 0);
  anchorStale_ = true;
  if (on) return;
  if (presented_) Show();
  if (toneHz_ != 0) ToneOn(toneHz_);
}

// The picture in the canvas's own pixels, made here in compiled code: the
// page only copies them in, which is at once even for its very first picture,
// when its JavaScript has not been optimised yet.
void WebHost::Show() {
  static const std::array<uint32_t, kVgaPalette.size()> kCanvasColours = [] {
    std::array<uint32_t, kVgaPalette.size()> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
      const Rgb c = kVgaPalette[i];
      colours[i] = 0xFF000000u | uint32_t{c.b} << 16 | uint32_t{c.g} << 8 | uint32_t{c.r};
    }
    return colours;
  }();
  // Through plain pointers: at -Oz an operator[] can stay a call a pixel.
  const uint8_t* from = shown_.get();
  uint32_t* to = rgba_.get();
  uint8_t any = 0;
  for (std::size_t i = 0; i < kPixels; ++i) {
    to[i] = kCanvasColours[from[i] & 15];
    any |= from[i];
  }
  dd_show(shown_.get(), rgba_.get(), any != 0 ? 1 : 0);
}

// The typed-ahead keys come first; the page's keyboard waits until they are taken.
// The page hears of every key the game takes, to offer the keys that fit.
bool WebHost::PollKey(HostKey& key) {
  if (!TakeKey(key)) return false;
  dd_key_taken(key.kind == HostKey::Kind::Break ? kBreakCode : key.code);
  return true;
}

bool WebHost::TakeKey(HostKey& key) {
  if (!typedAhead_.Empty()) return typedAhead_.Take(key);
  for (;;) {
    const int code = dd_take_key();
    if (code < 0) return false;
    if (code == kBreakCode) {
      key = HostKey{HostKey::Kind::Break, 0};
      return true;
    }
    if (code < kTextBase) {
      key = HostKey{HostKey::Kind::Char, static_cast<uint8_t>(code)};
      return true;
    }
    // A typed character: control characters never come as text, and one that
    // code page 437 does not have is dropped.
    const char32_t c = static_cast<char32_t>(code - kTextBase);
    const int cp437 = c < 0x20 || c == 0x7F ? -1 : UnicodeToCp437(c);
    if (cp437 > 0) {
      key = HostKey{HostKey::Kind::Char, static_cast<uint8_t>(cp437)};
      return true;
    }
  }
}

bool WebHost::WaitKey(int timeoutMs) {
  if (!typedAhead_.Empty()) {
    typedAhead_.Wait();
    return true;
  }
  const double start = emscripten_get_now();
  int got = 0;
  for (;;) {
    int left = timeoutMs;
    if (timeoutMs >= 0)
      left = std::max(0, timeoutMs - static_cast<int>(emscripten_get_now() - start));
    got = dd_wait_key(left);
    if (got != kPageAsked) break;
    const int bits = dd_take_ask();
    if (serve_ && bits != 0) serve_(bits);
  }
  double waited = std::max(0.0, emscripten_get_now() - start);
  if (timeoutMs >= 0) waited = got == 0 ? timeoutMs : std::min<double>(waited, timeoutMs);
  keyWaitedMs_ += static_cast<uint64_t>(waited);
  anchorStale_ = true;
  lastYieldMs_ = emscripten_get_now();
  return got != 0;
}

int WebHost::WaitForPageAsk() {
  dd_wait_ask();
  return dd_take_ask();
}

void WebHost::Sleep(int ms) {
  const double now = emscripten_get_now();
  if (catchingUp_) {
    // The clock moves at once; the page still gets its turn, for the network and the keys.
    virtualMs_ += static_cast<uint64_t>(std::max(ms, 0));
    if (now - lastYieldMs_ >= kYieldEveryMs) {
      dd_sleep_until(now);
      lastYieldMs_ = emscripten_get_now();
    }
    return;
  }
  if (anchorStale_) {
    anchorWallMs_ = now;
    anchorVirtualMs_ = virtualMs_;
    anchorStale_ = false;
  }
  virtualMs_ += static_cast<uint64_t>(std::max(ms, 0));
  double target = PaceNow();
  if (now - target > kMaxLagMs) {
    anchorWallMs_ = now;
    anchorVirtualMs_ = virtualMs_;
    target = now;
  }
  // Ahead of the pace: sleep to it. Behind it: go on at once, which makes the
  // lag up, but still hand the page a turn now and then.
  if (target > now || now - lastYieldMs_ >= kYieldEveryMs) {
    dd_sleep_until(target);
    lastYieldMs_ = emscripten_get_now();
  }
}

// Where the game's virtual now falls on the page's clock.
double WebHost::PaceNow() const {
  if (anchorStale_) return emscripten_get_now();
  return anchorWallMs_ + static_cast<double>(virtualMs_ - anchorVirtualMs_);
}

void WebHost::ToneOn(int hz) {
  toneHz_ = hz;
  if (!catchingUp_) dd_tone(PaceNow(), SpeakerFrequency(hz));
}
void WebHost::ToneOff() {
  toneHz_ = 0;
  if (!catchingUp_) dd_tone(PaceNow(), 0);
}
void WebHost::Beep() {
  if (!catchingUp_)
    dd_beep(PaceNow(), SpeakerFrequency(SpeakerSynth::kBeepHz), SpeakerSynth::kBeepMs);
}
