// The graphics: a 640 x 480 surface of colour numbers 0-15, the drawing state
// (colour, line and fill style, text style, current position) and the drawing
// operations the game calls. Every operation clips once, against the surface's
// bounds, before its pixel loops; the stroked fonts come from the shelf the
// machine hands in.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "machine/backend.h"
#include "machine/rect.h"
#include "machine/stroked_glyph_cache.h"
#include "machine/surface.h"

class StrokedFont;
class StrokedFontShelf;

// Driver, mode and result codes.
constexpr int16_t Detect = 0;
constexpr int16_t VGA = 9;
constexpr int16_t VGAHi = 2;
constexpr int16_t grOk = 0;
constexpr int16_t grNoInitGraph = -1;
constexpr int16_t grNotDetected = -2;
constexpr int16_t grFontNotFound = -8;
constexpr int16_t grInvalidMode = -10;
constexpr int16_t grError = -11;

// Line styles and widths.
constexpr int SolidLn = 0;
constexpr int DashedLn = 3;
constexpr int NormWidth = 1;
constexpr int ThickWidth = 3;

// Fill styles.
constexpr int EmptyFill = 0;
constexpr int SolidFill = 1;

// Eight rows of eight set bits: with SetFillPattern, a solid fill in the given colour.
constexpr std::array<uint8_t, 8> kSolidFillPattern = {0xFF, 0xFF, 0xFF, 0xFF,
                                                      0xFF, 0xFF, 0xFF, 0xFF};

// Fonts and text direction.
constexpr int DefaultFont = 0;
constexpr int TriplexFont = 1;
constexpr int SansSerifFont = 3;
constexpr int HorizDir = 0;

enum class PutMode { CopyPut = 0, XORPut = 1, OrPut = 2 };

// A run of one row that a flood fill has found, and the run one row back against
// dir that it was found from (its parent).
struct FloodSpan {
  int y;
  int left;
  int right;
  int parentLeft;
  int parentRight;
  int dir;  // +1 or -1
};

// A captured rectangle of the screen.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // row by row, width * height colour numbers
};

// Bytes ImageSize reports on top of the pixels: the width and height words.
constexpr unsigned kImageHeaderBytes = 4;

class Graph {
 public:
  // The stroked fonts come from fonts, which must outlive the graphics; without a
  // shelf only the 8 x 8 font is there.
  explicit Graph(StrokedFontShelf* fonts = nullptr);
  ~Graph();
  Graph(const Graph&) = delete;
  Graph& operator=(const Graph&) = delete;

  // Set by the machine before InitGraph: whether the host can show a VGA screen.
  void SetAdapterPresent(bool present) { adapterPresent_ = present; }

  void InitGraph(int16_t& driver, int16_t& mode, const std::string& path);
  int16_t GraphResult();  // the last error, then reset to grOk
  void SetGraphMode(int16_t mode);
  void ClearDevice();
  void CloseGraph();
  bool IsOpen() const { return open_; }

  int GetMaxX() const { return kScreenWidth - 1; }
  int GetMaxY() const { return kScreenHeight - 1; }
  int GetMaxColor() const { return 15; }

  void SetColor(int color);
  int GetColor() const { return color_; }
  void SetLineStyle(int style, uint16_t pattern, int thickness);
  void SetFillStyle(int pattern, int color);
  void SetFillPattern(const std::array<uint8_t, 8>& pattern, int color);
  void SetTextStyle(int font, int direction, int size);

  void MoveTo(int x, int y);
  int GetX() const { return curX_; }
  int GetY() const { return curY_; }
  void OutText(std::string_view text);
  int TextWidth(std::string_view text);
  int TextHeight(std::string_view text);

  void Line(int x1, int y1, int x2, int y2);
  void Rectangle(int x1, int y1, int x2, int y2);
  void Circle(int x, int y, int radius);
  // The surface always has the screen's size: the checks against constants let a
  // loop of reads or writes be vectorised.
  void PutPixel(int x, int y, int color) {  // nothing off the surface
    if (x < 0 || x >= kScreenWidth || y < 0 || y >= kScreenHeight) return;
    surface_.Set(x, y, static_cast<uint8_t>(color & 0x0F));
  }
  int GetPixel(int x, int y) const {  // 0 off the surface
    if (x < 0 || x >= kScreenWidth || y < 0 || y >= kScreenHeight) return 0;
    return surface_
        .Pixels()[static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(x)];
  }
  void Bar(int x1, int y1, int x2, int y2);
  void FloodFill(int x, int y, int border);

  unsigned ImageSize(int x1, int y1, int x2, int y2) const;
  void GetImage(int x1, int y1, int x2, int y2, Image& image) const;
  void PutImage(int x, int y, const Image& image, PutMode mode);

  // The frame, kScreenWidth * kScreenHeight colour numbers, row by row.
  const uint8_t* Pixels() const { return surface_.Pixels(); }

 private:
  void ResetSettings();
  const StrokedFont* CurrentStrokedFont();
  bool LoadStrokedFont(int font);

  // Fills columns x1..x2 of row y (already on the surface) with the fill in force.
  void FillSpan(int x1, int x2, int y);
  // Draws a line with the given pattern and width; coordinates may lie anywhere.
  void DrawLine(int x1, int y1, int x2, int y2, uint16_t pattern, int thickness, int color);
  void DrawDefaultText(std::string_view text, int x, int y);
  // A circle whose every pixel, thick or thin, lies on the surface.
  void CircleInside(int x, int y, int radius);

  Surface surface_{kScreenWidth, kScreenHeight};
  StrokedFontShelf* fonts_;

  // A flood fill's runs still to be looked from and the first pixels of the
  // runs it has found, room for as many as a screen can hold (a row has at most
  // one run for every two pixels): made at the first fill and kept, so that a
  // fill allocates nothing and never checks for room.
  static constexpr std::size_t kMaxFloodRuns = kScreenHeight * ((kScreenWidth + 1) / 2);
  std::unique_ptr<FloodSpan[]> floodWaiting_;
  std::unique_ptr<uint32_t[]> floodMarked_;
  // The stroked glyphs drawn so far, as their pixels.
  StrokedGlyphCache glyphCache_;

  bool adapterPresent_ = true;
  bool open_ = false;
  int16_t result_ = grOk;

  int color_ = 15;
  int lineStyle_ = SolidLn;
  uint16_t linePattern_ = 0xFFFF;
  int lineThickness_ = NormWidth;
  std::array<uint8_t, 8> fillPattern_{};
  int fillColor_ = 15;
  int font_ = DefaultFont;
  int textSize_ = 1;
  int curX_ = 0;
  int curY_ = 0;
};
