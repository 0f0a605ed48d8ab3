// An animated GIF of a run as the player saw it: a frame each time the picture
// changes at a wait, shown for as long as it stood on the clock the run went
// by (virtual on the headless host, real in the window). Only the changed
// rectangle of each frame is stored, in the 16-colour palette, played once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machine/graph.h"
#include "machine/run_observer.h"
#include "record/gif_encoder.h"

class GifRecorder : public RunObserver {
 public:
  GifRecorder();

  void Waiting(const Display& display, uint64_t nowMs, WaitKind kind, int delayMs) override;

  // Ends the animation with the picture shown when the run ended at endMs and
  // gives the whole file; false when it was finished before.
  bool Finish(const Display& shown, uint64_t endMs, std::string& gif);

  // Frames written so far.
  int Frames() const { return frames_; }

 private:
  // The picture as the GIF shows it: the 640 x 480 frame, or the text screen
  // drawn as the screen file draws it, on black below.
  void Capture(const Display& display, std::vector<uint8_t>& picture) const;
  void WritePending(uint64_t endMs);

  GifEncoder encoder_;
  bool finished_ = false;
  int frames_ = 0;

  std::vector<uint8_t> written_;  // what the frames written so far compose
  std::vector<uint8_t> pending_;  // the picture on the screen, not yet written
  std::vector<uint8_t> scratch_;
  uint64_t pendingMs_ = 0;   // since when it stands
  bool pendingKey_ = false;  // whether the game waited for a key on it
  bool hasPending_ = false;
  int dirtyTop_ = 0;  // the rows where pending_ may differ from written_
  int dirtyBottom_ = kScreenHeight - 1;
};
