// The graphics: opening and closing them and the drawing settings. The drawing
// operations live in the graph_*.cpp files beside this one.
#include "machine/graph.h"

#include "machine/fonts/fonts.h"

namespace {

constexpr uint16_t kSolidLinePattern = 0xFFFF;
constexpr uint16_t kDashedLinePattern = 0xF8F8;

constexpr std::array<uint8_t, 8> kEmptyFillPattern = {};

}  // namespace

Graph::Graph(StrokedFontShelf* fonts) : fonts_(fonts) { ResetSettings(); }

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
  if (fonts_ != nullptr) fonts_->SearchFirst(path);
  open_ = true;
  surface_.Clear();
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
  surface_.Clear();
  ResetSettings();
}

void Graph::ClearDevice() {
  surface_.Clear();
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
