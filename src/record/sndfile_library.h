// libsndfile, loaded only by a run that writes a WAV file: it brings the FLAC,
// Vorbis, Opus and MP3 libraries along, which no other run needs and which
// would otherwise be loaded at every start, --version's included.
#pragma once

#include <sndfile.h>

#include <string>

class SndfileLibrary {
 public:
  // Loads the library; on failure Loaded() is false and Problem() says why.
  SndfileLibrary();
  ~SndfileLibrary();
  SndfileLibrary(const SndfileLibrary&) = delete;
  SndfileLibrary& operator=(const SndfileLibrary&) = delete;

  bool Loaded() const { return close != nullptr; }
  const std::string& Problem() const { return problem_; }

  // The few functions the WAV file needs, with the header's own types.
  decltype(&sf_open_virtual) openVirtual = nullptr;
  decltype(&sf_write_short) writeShort = nullptr;
  decltype(&sf_close) close = nullptr;

 private:
  void* handle_ = nullptr;
  std::string problem_;
};
