// The reading of a sound log, for tests.
#include "support/sound_events.h"

// Reduces a log to its events and builds the list to compare it with.
std::vector<std::string> SoundEvents(const std::string& log) {
  std::vector<std::string> events;
  std::size_t start = 0;
  while (start < log.size()) {
    std::size_t end = log.find('\n', start);
    // A last line without a newline still counts; end + 1 then passes the size and ends the loop.
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(start, end - start);
    const std::size_t space = line.find(' ');
    if (!line.empty()) events.push_back(space == std::string::npos ? line : line.substr(space + 1));
    start = end + 1;
  }
  return events;
}

std::vector<std::string> BeepAndSweep(int from, int to) {
  std::vector<std::string> events{"beep"};
  const int step = from < to ? 1 : -1;
  // Both ends sound: 3 to 1 gives tones 3, 2, 1, and equal ends give one.
  for (int p = from;; p += step) {
    events.push_back("tone " + std::to_string(p));
    events.push_back("off");
    if (p == to) break;
  }
  return events;
}
