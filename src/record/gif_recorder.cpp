// The animated GIF, encoded as the run goes, into memory.
#include "record/gif_recorder.h"

#include <algorithm>
#include <cstring>

#include "hosts/text_picture.h"
#include "machine/graph.h"
#include "machine/palette.h"
#include "machine/rect.h"

namespace {

constexpr std::size_t kPictureBytes = static_cast<std::size_t>(kScreenWidth) * kScreenHeight;

// A picture that stood for less than this many hundredths of a second is
// folded into the next one, unless the game waited for a key on it: browsers
// show a frame of 0 or 10 ms for 100 ms, which would slow a flight's 5 ms
// steps tenfold. Key waits keep their frame, even for no time, so that every
// prompt is in the animation.
constexpr int kShortestFrameCs = 2;

// The clock in the GIF's hundredths, rounded; a frame's delay is the
// difference of its ends, so the rounding never adds up.
uint64_t Cs(uint64_t ms) { return (ms + 5) / 10; }

// The smallest rectangle holding every pixel where a and b differ, looking at
// rows from to to only; 1 x 1 in the corner when they are the same, as a frame
// needs a picture to carry its delay.
Rect Changed(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int from, int to) {
  int top = -1;
  int bottom = -1;
  int left = kScreenWidth;
  int right = -1;
  for (int y = from; y <= to; ++y) {
    const uint8_t* ra = a.data() + static_cast<std::size_t>(y) * kScreenWidth;
    const uint8_t* rb = b.data() + static_cast<std::size_t>(y) * kScreenWidth;
    if (std::memcmp(ra, rb, kScreenWidth) == 0) continue;
    if (top < 0) top = y;
    bottom = y;
    int x0 = 0;
    while (ra[x0] == rb[x0]) ++x0;
    int x1 = kScreenWidth - 1;
    while (ra[x1] == rb[x1]) --x1;
    left = std::min(left, x0);
    right = std::max(right, x1);
  }
  if (top < 0) return Rect{0, 0, 0, 0};
  return Rect{left, top, right, bottom};
}

}  // namespace

// No loop extension: the animation plays once and stays on its last frame.
GifRecorder::GifRecorder()
    : encoder_(kScreenWidth, kScreenHeight, kVgaPalette), written_(kPictureBytes, 0) {}

void GifRecorder::Capture(const Display& display, std::vector<uint8_t>& picture) const {
  picture.assign(kPictureBytes, 0);
  if (display.pixels != nullptr) {
    std::memcpy(picture.data(), display.pixels, kPictureBytes);
  } else if (display.text != nullptr) {
    const std::vector<uint8_t> text = RenderTextScreen(*display.text);
    std::copy(text.begin(), text.end(), picture.begin());
  }
}

// Called at every wait, thousands of times a flight: an unchanged picture costs
// one comparison, a changed one a comparison and a copy of the rows that changed.
void GifRecorder::Waiting(const Display& display, uint64_t nowMs, WaitKind kind, int delayMs) {
  if (finished_) return;
  const bool keyWait = kind == WaitKind::Key;
  // A Delay that ends before the standing frame is long enough is not looked
  // at: whatever it shows would be folded into the next picture anyway, which
  // the next wait looks at.
  if (hasPending_ && !keyWait && !pendingKey_ &&
      Cs(nowMs + static_cast<uint64_t>(delayMs)) - Cs(pendingMs_) < kShortestFrameCs) {
    return;
  }
  const uint8_t* pixels = display.pixels;
  if (pixels == nullptr) {
    Capture(display, scratch_);
    pixels = scratch_.data();
  }
  if (!hasPending_) {
    // The first picture stands from the start of the run.
    pending_.assign(pixels, pixels + kPictureBytes);
    pendingMs_ = 0;
    pendingKey_ = keyWait;
    hasPending_ = true;
    return;
  }
  // The rows that differ, found and taken over row by row: a flight's step
  // changes a few rows of the picture, not the whole of it.
  int first = -1;
  int last = -1;
  for (int y = 0; y < kScreenHeight; ++y) {
    const std::size_t offset = static_cast<std::size_t>(y) * kScreenWidth;
    if (std::memcmp(pixels + offset, pending_.data() + offset, kScreenWidth) == 0) continue;
    if (first < 0) {
      first = y;
      // The picture changed: the one standing so far is written first if it stood long enough.
      if (pendingKey_ || Cs(nowMs) - Cs(pendingMs_) >= kShortestFrameCs) {
        WritePending(nowMs);
        pendingMs_ = nowMs;
      }
    }
    last = y;
    std::memcpy(pending_.data() + offset, pixels + offset, kScreenWidth);
  }
  if (first < 0) {
    pendingKey_ = pendingKey_ || keyWait;
    return;
  }
  dirtyTop_ = std::min(dirtyTop_, first);
  dirtyBottom_ = std::max(dirtyBottom_, last);
  pendingKey_ = keyWait;
}

void GifRecorder::WritePending(uint64_t endMs) {
  // The first frame covers the whole screen: a viewer shows whatever lies
  // outside the first frame as transparent, not as the background colour.
  const Rect rect = frames_ == 0 ? Rect{0, 0, kScreenWidth - 1, kScreenHeight - 1}
                                 : Changed(written_, pending_, dirtyTop_, dirtyBottom_);
  const int delayCs = static_cast<int>(std::min<uint64_t>(Cs(endMs) - Cs(pendingMs_), 65535));
  const std::size_t offset =
      static_cast<std::size_t>(rect.top) * kScreenWidth + static_cast<std::size_t>(rect.left);
  encoder_.AddFrame(rect.left, rect.top, static_cast<int>(rect.Width()),
                    static_cast<int>(rect.Height()), delayCs, GifDisposal::Keep,
                    pending_.data() + offset, kScreenWidth);
  for (int y = rect.top; y <= rect.bottom; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * kScreenWidth;
    std::memcpy(written_.data() + row, pending_.data() + row, kScreenWidth);
  }
  dirtyTop_ = kScreenHeight;
  dirtyBottom_ = -1;
  ++frames_;
}

bool GifRecorder::Finish(const Display& shown, uint64_t endMs, std::string& gif) {
  if (finished_) return false;
  // The picture at the end is the last frame, however briefly it stood.
  Waiting(shown, endMs, WaitKind::Key, 0);
  WritePending(std::max(endMs, pendingMs_));
  finished_ = true;
  gif = encoder_.Finish();
  return true;
}
