// Speaking the narration through speech-dispatcher (--speak). Its client
// library is loaded by name only when speech is asked for, so that no other run
// needs it; without it, or without the speech server, the game plays on silent
// in words and the run says why in one line.
#pragma once

#include <speech-dispatcher/libspeechd.h>

#include <string>
#include <string_view>

#include "machine/run_observer.h"

// The name the library's packages give it.
inline constexpr const char* kSpeechLibraryName = "libspeechd.so.2";

class SpokenNarration : public RunObserver {
 public:
  // Loads the library named (a path, or a name the loader looks for) and
  // connects to the speech server, whose address is its own affair (its
  // SPEECHD_ADDRESS, else its usual socket, started when it is not running).
  explicit SpokenNarration(const char* libraryName = kSpeechLibraryName);
  ~SpokenNarration() override;
  SpokenNarration(const SpokenNarration&) = delete;
  SpokenNarration& operator=(const SpokenNarration&) = delete;

  bool Speaking() const { return connection_ != nullptr; }
  // Why there is no speech, on one line.
  const std::string& Problem() const { return problem_; }

  void Narrated(std::string_view text, Urgency urgency) override;
  // While on, nothing is said: a watcher catching up would hear a whole match at once.
  void Hush(bool on) { hushed_ = on; }

 private:
  void* handle_ = nullptr;
  decltype(&spd_open2) open_ = nullptr;
  decltype(&spd_say) say_ = nullptr;
  decltype(&spd_close) close_ = nullptr;
  SPDConnection* connection_ = nullptr;
  std::string problem_;
  bool hushed_ = false;
};
