// The stroked fonts: reading Hershey font files (.jhf) and laying out and stroking text.
//
// A glyph record is a 5-column glyph number, a 3-column count of coordinate pairs and
// then the pairs, two characters each, a coordinate being the character's code minus
// that of 'R'. The first pair is the glyph's left and right edge; " R" lifts the pen.
// A long record may go on over the following lines.
#include "machine/fonts/fonts.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <tuple>
#include <utility>

namespace {

constexpr int kFirstChar = 32;
constexpr int kLastChar = 126;
constexpr std::size_t kGlyphCount = kLastChar - kFirstChar + 1;

// Pixels per font unit at the natural size (size 4). Chosen so that the title menu's
// separately drawn capitals meet the rest of their words and the instructions screen's
// longest line fits the 640-pixel screen.
constexpr int kNaturalNum = 9;
constexpr int kNaturalDen = 10;

// The size table: size 4 is the natural size, the others scale it.
constexpr int64_t kSizeFactors[10][2] = {{3, 5}, {2, 3}, {3, 4}, {1, 1}, {4, 3},
                                         {5, 3}, {2, 1}, {5, 2}, {3, 1}, {4, 1}};

// Reads a right-aligned decimal field (leading blanks allowed); -1 when malformed.
int ReadField(std::string_view field) {
  std::size_t i = 0;
  while (i < field.size() && field[i] == ' ') {
    ++i;
  }
  if (i == field.size()) {
    return -1;
  }
  int value = 0;
  for (; i < field.size(); ++i) {
    if (field[i] < '0' || field[i] > '9') {
      return -1;
    }
    value = value * 10 + (field[i] - '0');
  }
  return value;
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    lines.push_back(line);
    if (end == std::string_view::npos) {
      break;
    }
    text.remove_prefix(end + 1);
  }
  return lines;
}

bool IsBlank(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
}

// One glyph record from lines[next] on, gathered over as many lines as its count
// of pairs asks for, without the blanks after it; nullopt when it is malformed.
// next moves past the lines the record took.
std::optional<std::string> GatherRecord(const std::vector<std::string_view>& lines,
                                        std::size_t& next) {
  std::string record(lines[next++]);
  if (record.size() < 10) {
    return std::nullopt;
  }
  const int pairs = ReadField(std::string_view(record).substr(5, 3));
  if (ReadField(std::string_view(record).substr(0, 5)) < 0 || pairs < 1) {
    return std::nullopt;
  }
  const std::size_t length = 8 + 2 * static_cast<std::size_t>(pairs);
  while (record.size() < length && next < lines.size()) {
    record.append(lines[next++]);
  }
  if (record.size() < length || !IsBlank(std::string_view(record).substr(length))) {
    return std::nullopt;
  }
  record.resize(length);
  for (std::size_t i = 8; i < length; ++i) {
    if (record[i] < ' ' || record[i] > '~') {
      return std::nullopt;
    }
  }
  return record;
}

// The glyph a gathered record describes: its edges, then its strokes.
std::optional<StrokedFont::Glyph> ReadGlyph(std::string_view record) {
  StrokedFont::Glyph glyph;
  glyph.left = record[8] - 'R';
  glyph.right = record[9] - 'R';
  if (glyph.right < glyph.left) {
    return std::nullopt;
  }
  bool penUp = true;
  for (std::size_t i = 10; i < record.size(); i += 2) {
    if (record[i] == ' ' && record[i + 1] == 'R') {
      penUp = true;
      continue;
    }
    if (penUp) {
      glyph.strokes.emplace_back();
      penUp = false;
    }
    const int x = record[i] - 'R';
    const int y = record[i + 1] - 'R';
    glyph.strokes.back().emplace_back(x, y);
    // A polyline of k points is k - 1 lines, a lone point one.
    if (glyph.strokes.back().size() != 2) ++glyph.lines;
    glyph.ink = glyph.ink.IsEmpty()
                    ? Rect{x, y, x, y}
                    : Rect{std::min(glyph.ink.left, x), std::min(glyph.ink.top, y),
                           std::max(glyph.ink.right, x), std::max(glyph.ink.bottom, y)};
  }
  return glyph;
}

// The highest and lowest ink of all glyphs, font units; {0, 0} without any ink.
std::pair<int, int> InkRange(const std::vector<StrokedFont::Glyph>& glyphs) {
  std::pair<int, int> range{0, 0};
  bool anyInk = false;
  for (const StrokedFont::Glyph& glyph : glyphs) {
    for (const auto& stroke : glyph.strokes) {
      for (const auto& [x, y] : stroke) {
        range.first = anyInk ? std::min(range.first, y) : y;
        range.second = anyInk ? std::max(range.second, y) : y;
        anyInk = true;
      }
    }
  }
  return range;
}

}  // namespace

std::unique_ptr<StrokedFont> StrokedFont::Parse(std::string_view text) {
  if (text.size() > kMaxFileSize) {
    return nullptr;
  }
  const std::vector<std::string_view> lines = SplitLines(text);
  auto font = std::make_unique<StrokedFont>();
  std::size_t next = 0;
  while (next < lines.size()) {
    if (IsBlank(lines[next])) {
      ++next;
      continue;
    }
    const std::optional<std::string> record = GatherRecord(lines, next);
    std::optional<Glyph> glyph = record ? ReadGlyph(*record) : std::nullopt;
    if (!glyph) {
      return nullptr;
    }
    font->glyphs_.push_back(std::move(*glyph));
  }
  if (font->glyphs_.size() < kGlyphCount) {
    return nullptr;
  }

  // Records past the 95th are read and checked but never drawn.
  font->glyphs_.resize(kGlyphCount);
  std::tie(font->top_, font->bottom_) = InkRange(font->glyphs_);
  for (int size = 1; size <= 10; ++size) {
    for (int units = 0; units < kSmallUnits; ++units) {
      font->smallUnitPixels_[static_cast<std::size_t>(size - 1)][static_cast<std::size_t>(units)] =
          static_cast<int16_t>(ToPixels(units, ScaleFor(size)));
    }
  }
  return font;
}

StrokedFont::Scale StrokedFont::ScaleFor(int size) {
  const int64_t* factor = kSizeFactors[std::clamp(size, 1, 10) - 1];
  return {factor[0] * kNaturalNum, factor[1] * kNaturalDen};
}

const StrokedFont::Glyph* StrokedFont::GlyphFor(unsigned char ch) const {
  if (ch < kFirstChar || ch > kLastChar) {
    return nullptr;
  }
  return &glyphs_[ch - kFirstChar];
}

int StrokedFont::Width(std::string_view text, int size) const {
  const Glyph& blank = glyphs_[0];
  int64_t pen = 0;
  for (const char c : text) {
    const Glyph* glyph = GlyphFor(static_cast<unsigned char>(c));
    const Glyph& shown = glyph != nullptr ? *glyph : blank;
    pen += shown.right - shown.left;
  }
  return ClampToInt(ToPixels(pen, ScaleFor(size)));
}

int StrokedFont::Height(int size) const {
  return ClampToInt(ToPixels(bottom_ - top_, ScaleFor(size)) + 1);
}

StrokedFont::PenPlace StrokedFont::PlacePen(int64_t pen, int size) {
  const Scale scale = ScaleFor(size);
  const int64_t scaled = pen * scale.num;
  // Division by the table's denominators spelled out, as in ToPixels: a line of
  // text places every glyph this way.
  int64_t whole = 0;
  switch (scale.den) {
    case 10: whole = scaled / 10; break;
    case 20: whole = scaled / 20; break;
    case 30: whole = scaled / 30; break;
    case 40: whole = scaled / 40; break;
    case 50: whole = scaled / 50; break;
    default: whole = scaled / scale.den; break;
  }
  return {whole, static_cast<int>(scaled - whole * scale.den)};
}

Rect StrokedFont::InkBox(int index, int64_t pen, int x, int y, int size) const {
  const Glyph& glyph = glyphs_[static_cast<std::size_t>(index)];
  if (glyph.ink.IsEmpty()) return {};
  const int64_t penLeft = pen - glyph.left;
  if (NearCorner(glyph, penLeft, x, y)) {
    const auto& pixels = smallUnitPixels_[static_cast<std::size_t>(std::clamp(size, 1, 10) - 1)];
    return {x + pixels[static_cast<std::size_t>(penLeft + glyph.ink.left)],
            y + pixels[static_cast<std::size_t>(glyph.ink.top - top_)],
            x + pixels[static_cast<std::size_t>(penLeft + glyph.ink.right)],
            y + pixels[static_cast<std::size_t>(glyph.ink.bottom - top_)]};
  }
  const Scale scale = ScaleFor(size);
  return {ClampToInt(x + ToPixels(penLeft + glyph.ink.left, scale)),
          ClampToInt(int64_t{y} + ToPixels(glyph.ink.top - top_, scale)),
          ClampToInt(x + ToPixels(penLeft + glyph.ink.right, scale)),
          ClampToInt(int64_t{y} + ToPixels(glyph.ink.bottom - top_, scale))};
}

int StrokedFont::Remainders(int size) { return static_cast<int>(ScaleFor(size).den); }
