// Decodes a fuzz input into a run; the layout is described in fuzz_input.h.
#include "fuzz_input.h"

FuzzRun DecodeFuzzInput(const uint8_t* data, std::size_t size) {
  FuzzRun run;
  std::size_t i = 0;
  for (; i < 4 && i < size; ++i) run.seed |= static_cast<uint32_t>(data[i]) << (8 * i);
  for (; i < 6 && i < size; ++i) {
    // A missing word still takes its place, so word 2 stays word 2.
    run.words.push_back(data[i] < kFuzzWords.size() ? kFuzzWords[data[i]] : std::string());
  }
  for (; i < size; ++i) {
    HostKey key;
    key.code = data[i];
    if (data[i] == 0xFF && i + 1 < size) {
      ++i;
      if (data[i] == 0x00) {
        key.kind = HostKey::Kind::Break;
      } else {
        key.code = data[i];
      }
    }
    run.keys.push_back(key);
  }
  return run;
}
