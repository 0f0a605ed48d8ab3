// The run's narration as a text file (--transcript): one line per sentence, in
// the order the game said them, each line handed on as soon as it is said so
// that a reader at the other end of a pipe follows the match as it goes.
#pragma once

#include <ostream>
#include <string_view>

#include "machine/run_observer.h"

class TranscriptWriter : public RunObserver {
 public:
  explicit TranscriptWriter(std::ostream& out) : out_(out) {}

  void Narrated(std::string_view text, Urgency urgency) override;

 private:
  std::ostream& out_;
};
