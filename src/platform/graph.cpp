// The graphics surface: opening and closing it, its settings, single pixels,
// filled bars and the capture and placing of images. Lines, circles, flood fills
// and text live in the graph_*.cpp files beside this one.
#include "platform/graph.h"

#include <algorithm>
#include <cstring>

#include "platform/fonts/fonts.h"

namespace {

constexpr uint16_t kSolidLinePattern = 0xFFFF;
constexpr uint16_t kDashedLinePattern = 0xF8F8;

constexpr std::array<uint8_t, 8> kEmptyFillPattern = {};

}  // namespace

Graph::Graph() : frame_(static_cast<std::size_t>(kScreenWidth) * kScreenHeight, 0) {
  ResetSettings();
}

Graph::~Graph() = default;

void Graph::InitGraph(int16_t& driver, int16_t& mode, const std::string& path) {
  if (!adapterPresent_) {
    driver = grNotDetected;
    result_ = grNotDetected;
    return;
  }
  driver = VGA;
  mode = VGAHi;
  // A path names the folder of the driver and font files; it is searched first.
  if (!path.empty() && std::find(fontDirs_.begin(), fontDirs_.end(), path) == fontDirs_.end()) {
    fontDirs_.insert(fontDirs_.begin(), path);
  }
  open_ = true;
  std::fill(frame_.begin(), frame_.end(), uint8_t{0});
  ResetSettings();
  result_ = grOk;
}

int16_t Graph::GraphResult() {
  const int16_t result = result_;
  result_ = grOk;
  return result;
}

void Graph::SetGraphMode(int16_t mode) {
  if (!open_) {
    result_ = grNoInitGraph;
    return;
  }
  if (mode != VGAHi) {
    result_ = grInvalidMode;
    return;
  }
  std::fill(frame_.begin(), frame_.end(), uint8_t{0});
  ResetSettings();
}

void Graph::ClearDevice() {
  std::fill(frame_.begin(), frame_.end(), uint8_t{0});
  curX_ = 0;
  curY_ = 0;
}

void Graph::CloseGraph() { open_ = false; }

void Graph::ResetSettings() {
  color_ = 15;
  lineStyle_ = SolidLn;
  linePattern_ = kSolidLinePattern;
  lineThickness_ = NormWidth;
  fillPattern_ = kSolidFillPattern;
  fillColor_ = 15;
  font_ = DefaultFont;
  textSize_ = 1;
  curX_ = 0;
  curY_ = 0;
}

// Colours are kept to the 16 the surface has, so the frame never holds anything else.
void Graph::SetColor(int color) { color_ = color & 0x0F; }

void Graph::SetLineStyle(int style, uint16_t /*pattern*/, int thickness) {
  if ((style != SolidLn && style != DashedLn) ||
      (thickness != NormWidth && thickness != ThickWidth)) {
    result_ = grError;
    return;
  }
  lineStyle_ = style;
  linePattern_ = style == DashedLn ? kDashedLinePattern : kSolidLinePattern;
  lineThickness_ = thickness;
}

void Graph::SetFillStyle(int pattern, int color) {
  if (pattern != EmptyFill && pattern != SolidFill) {
    result_ = grError;
    return;
  }
  fillPattern_ = pattern == SolidFill ? kSolidFillPattern : kEmptyFillPattern;
  fillColor_ = color & 0x0F;
}

void Graph::SetFillPattern(const std::array<uint8_t, 8>& pattern, int color) {
  fillPattern_ = pattern;
  fillColor_ = color & 0x0F;
}

void Graph::MoveTo(int x, int y) {
  curX_ = x;
  curY_ = y;
}

void Graph::PutPixel(int x, int y, int color) { Plot(x, y, color & 0x0F); }

void Graph::FillSpan(int x1, int x2, int y) {
  uint8_t* row = Row(y);
  const uint8_t bits = fillPattern_[static_cast<std::size_t>(y) & 7];
  if (bits == 0xFF || bits == 0x00) {
    const uint8_t c = bits == 0xFF ? static_cast<uint8_t>(fillColor_) : uint8_t{0};
    std::memset(row + x1, c, static_cast<std::size_t>(x2 - x1 + 1));
    return;
  }
  // The pattern repeats every eight columns from the left edge of the screen:
  // a set bit takes the fill colour, a clear bit the background colour 0.
  for (int x = x1; x <= x2; ++x) {
    row[x] = (bits & (0x80 >> (x & 7))) ? static_cast<uint8_t>(fillColor_) : uint8_t{0};
  }
}

void Graph::Bar(int x1, int y1, int x2, int y2) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const int left = std::max(x1, 0);
  const int right = std::min(x2, kScreenWidth - 1);
  const int top = std::max(y1, 0);
  const int bottom = std::min(y2, kScreenHeight - 1);
  if (left > right || top > bottom) return;
  for (int y = top; y <= bottom; ++y) FillSpan(left, right, y);
}

unsigned Graph::ImageSize(int x1, int y1, int x2, int y2) const {
  const auto w = static_cast<unsigned>(x1 > x2 ? int64_t{x1} - x2 + 1 : int64_t{x2} - x1 + 1);
  const auto h = static_cast<unsigned>(y1 > y2 ? int64_t{y1} - y2 + 1 : int64_t{y2} - y1 + 1);
  return kImageHeaderBytes + w * h;
}

void Graph::GetImage(int x1, int y1, int x2, int y2, Image& image) const {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  image.width = x2 - x1 + 1;
  image.height = y2 - y1 + 1;
  image.pixels.assign(static_cast<std::size_t>(image.width) * image.height, 0);
  const int left = std::max(x1, 0);
  const int right = std::min(x2, kScreenWidth - 1);
  if (left > right) return;
  const int top = std::max(y1, 0);
  const int bottom = std::min(y2, kScreenHeight - 1);
  for (int y = top; y <= bottom; ++y) {
    uint8_t* dst = image.pixels.data() + static_cast<std::size_t>(y - y1) * image.width + (left - x1);
    std::memcpy(dst, Row(y) + left, static_cast<std::size_t>(right - left + 1));
  }
}

void Graph::PutImage(int x, int y, const Image& image, PutMode mode) {
  const int w = image.width;
  const int h = image.height;
  if (w <= 0 || h <= 0 || image.pixels.size() < static_cast<std::size_t>(w) * h) return;
  // An image is placed whole or not at all, except that rows below the screen are cut.
  if (y < 0 || x < 0 || int64_t{x} + w - 1 > GetMaxX()) return;
  const int rows = static_cast<int>(std::min<int64_t>(h, int64_t{kScreenHeight} - y));
  for (int r = 0; r < rows; ++r) {
    uint8_t* dst = Row(y + r) + x;
    const uint8_t* src = image.pixels.data() + static_cast<std::size_t>(r) * w;
    switch (mode) {
      case PutMode::CopyPut:
        for (int i = 0; i < w; ++i) dst[i] = static_cast<uint8_t>(src[i] & 0x0F);
        break;
      case PutMode::XORPut:
        for (int i = 0; i < w; ++i) dst[i] = static_cast<uint8_t>((dst[i] ^ src[i]) & 0x0F);
        break;
      case PutMode::OrPut:
        for (int i = 0; i < w; ++i) dst[i] = static_cast<uint8_t>((dst[i] | src[i]) & 0x0F);
        break;
    }
  }
}
