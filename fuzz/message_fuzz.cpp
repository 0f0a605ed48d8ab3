// Feeds each input to the reader of a networked match's messages, as the other
// side's bytes. The first byte says how the stream is cut into reads (1 to 256
// bytes each), the rest is the stream. Every message the reader accepts must
// encode and read back to the same frame, and a reader that refused a frame
// must refuse everything after it; anything else, a crash or a sanitizer
// report is a fault.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "net/message.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "message reader: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::size_t chunk = static_cast<std::size_t>(data[0]) + 1;
  MessageReader reader;
  std::vector<Message> messages;
  std::string error;
  bool refused = false;
  for (std::size_t pos = 1; pos < size; pos += chunk) {
    const std::size_t length = std::min(chunk, size - pos);
    const bool ok = reader.Feed(data + pos, length, messages, error);
    Check(!(refused && ok), "took bytes after refusing a frame");
    if (!ok) {
      Check(!error.empty(), "refused a frame without a reason");
      refused = true;
    }
  }
  for (const Message& message : messages) {
    const std::string frame = EncodeMessage(message);
    Check(frame.size() >= 3 && frame.size() <= kMaxFrame + 2, "encoded a frame out of bounds");
    MessageReader again;
    std::vector<Message> back;
    Check(again.Feed(reinterpret_cast<const uint8_t*>(frame.data()), frame.size(), back, error),
          "refused a frame it encoded");
    Check(back.size() == 1 && EncodeMessage(back[0]) == frame, "a message changed on the way");
  }
  return 0;
}
