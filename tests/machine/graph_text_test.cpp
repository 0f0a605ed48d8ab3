// Text on the graphics surface: the 8 x 8 font and its scaling, the current
// position, and the stroked fonts with their fall-back when a font file is missing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>

#include "graph_picture.h"
#include "machine/fonts/fonts.h"
#include "machine/graph.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

// The font files as the build puts them next to the executables.
std::string BuiltFont(const char* file) { return (fs::path(DD_BINARY_DIR) / file).string(); }

bool GlyphHasPixels(uint8_t ch) {
  const uint8_t* glyph = DefaultGlyph(ch);
  for (int row = 0; row < 8; ++row) {
    if (glyph[row] != 0) return true;
  }
  return false;
}

// What the 8 x 8 glyph of ch looks like at the given size, in colour c over colour bg.
std::string ExpectedGlyph(uint8_t ch, int size, char c, char bg) {
  const uint8_t* glyph = DefaultGlyph(ch);
  std::string text;
  for (int y = 0; y < 8 * size; ++y) {
    for (int x = 0; x < 8 * size; ++x) text += (glyph[y / size] & (0x80 >> (x / size))) ? c : bg;
    text += '\n';
  }
  return text;
}

}  // namespace

TEST_F(OpenSurface, DefaultFontMetricsAreEightPixelsPerCharacterTimesTheSize) {
  EXPECT_EQ(g.TextWidth("Score"), 40);
  EXPECT_EQ(g.TextHeight("S"), 8);
  EXPECT_EQ(g.TextWidth(""), 0);
  g.SetTextStyle(DefaultFont, HorizDir, 3);
  EXPECT_EQ(g.TextWidth("Score"), 120);
  EXPECT_EQ(g.TextHeight("S"), 24);
  EXPECT_EQ(g.GraphResult(), grOk);
}

TEST_F(OpenSurface, OutTextDrawsGlyphsFromTheTopLeftAndMovesThePosition) {
  ASSERT_TRUE(GlyphHasPixels('A'));
  ASSERT_TRUE(GlyphHasPixels(26));
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 40; ++x) g.PutPixel(x, y, 1);
  }
  g.SetColor(12);
  g.MoveTo(4, 6);
  g.SetTextStyle(DefaultFont, HorizDir, 2);
  g.OutText("A");
  EXPECT_EQ(g.GetX(), 20);
  EXPECT_EQ(g.GetY(), 6);
  EXPECT_EQ(Picture(g, 4, 6, 16, 16), ExpectedGlyph('A', 2, 'C', '1'))
      << "clear glyph pixels leave what was there";

  g.SetTextStyle(DefaultFont, HorizDir, 1);
  g.OutText("\x1A");  // the arrow the wind is shown with
  g.OutText("A");
  EXPECT_EQ(g.GetX(), 36);
  EXPECT_EQ(Picture(g, 20, 6, 8, 8), ExpectedGlyph(26, 1, 'C', '1'));
  EXPECT_EQ(Picture(g, 28, 6, 8, 8), ExpectedGlyph('A', 1, 'C', '1'));
}

TEST_F(OpenSurface, TextIsClippedAtTheEdgesOfTheScreen) {
  ASSERT_TRUE(GlyphHasPixels('W'));
  g.MoveTo(636, 476);
  g.OutText("W");
  EXPECT_EQ(g.GetX(), 644);
  const std::string whole = ExpectedGlyph('W', 1, 'F', '.');
  std::string corner;
  for (int y = 0; y < 4; ++y) corner += whole.substr(static_cast<std::size_t>(y) * 9, 4) + '\n';
  EXPECT_EQ(Picture(g, 636, 476, 4, 4), corner);
}

TEST_F(OpenSurface, AMissingStrokedFontLeavesTheDefaultFontAtSizeOne) {
  ScratchDir empty;
  StrokedFontShelf noFolders;
  StrokedFontShelf emptyFolder({empty.Dir().string()});
  for (StrokedFontShelf* shelf :
       {static_cast<StrokedFontShelf*>(nullptr), &noFolders, &emptyFolder}) {
    Graph fresh(shelf);
    int16_t driver = Detect;
    int16_t mode = 0;
    fresh.InitGraph(driver, mode, "");
    fresh.SetTextStyle(DefaultFont, HorizDir, 4);
    for (int font : {SansSerifFont, TriplexFont, SansSerifFont}) {
      fresh.SetTextStyle(font, HorizDir, 7);
      EXPECT_EQ(fresh.GraphResult(), grFontNotFound) << "font " << font;
      EXPECT_EQ(fresh.TextWidth("abc"), 24);
      EXPECT_EQ(fresh.TextHeight("abc"), 8);
    }
    fresh.MoveTo(0, 0);
    fresh.OutText("abc");
    EXPECT_EQ(fresh.GetX(), 24);
  }
}

// The tests below need the stroked font files the build copies next to the tests.
class StrokedText : public OpenSurface {
 protected:
  void SetUp() override {
    OpenSurface::SetUp();
    if (!StrokedFont::Load(BuiltFont(kSansSerifFontFile)) ||
        !StrokedFont::Load(BuiltFont(kTriplexFontFile))) {
      GTEST_SKIP() << "the stroked font files are not in " << DD_BINARY_DIR;
    }
  }
};

TEST_F(StrokedText, FontsComeFromTheFirstFolderHoldingTheirFile) {
  ScratchDir empty;
  fonts.SearchFirst(DD_BINARY_DIR);
  fonts.SearchFirst(empty.Dir().string());
  const auto sans = StrokedFont::Load(BuiltFont(kSansSerifFontFile));
  const auto triplex = StrokedFont::Load(BuiltFont(kTriplexFontFile));
  for (int size : {1, 3, 7}) {
    g.SetTextStyle(SansSerifFont, HorizDir, size);
    EXPECT_EQ(g.GraphResult(), grOk);
    EXPECT_EQ(g.TextWidth("Play With "), sans->Width("Play With ", size));
    EXPECT_EQ(g.TextHeight("P"), sans->Height(size));
  }
  g.SetTextStyle(TriplexFont, HorizDir, 1);
  EXPECT_EQ(g.GraphResult(), grOk);
  EXPECT_EQ(g.TextWidth("the flying diskette."), triplex->Width("the flying diskette.", 1));
}

TEST_F(StrokedText, TheInitGraphPathIsSearchedForFonts) {
  StrokedFontShelf shelf;
  Graph fresh(&shelf);
  int16_t driver = Detect;
  int16_t mode = 0;
  fresh.InitGraph(driver, mode, DD_BINARY_DIR);
  fresh.SetTextStyle(TriplexFont, HorizDir, 1);
  EXPECT_EQ(fresh.GraphResult(), grOk);
  EXPECT_NE(fresh.TextHeight("T"), 8);
}

TEST_F(StrokedText, AFontThatFailedToLoadIsNotLookedForAgain) {
  ScratchDir dir;
  fonts.SearchFirst(dir.Dir().string());
  g.SetTextStyle(SansSerifFont, HorizDir, 3);
  EXPECT_EQ(g.GraphResult(), grFontNotFound);
  fs::copy_file(BuiltFont(kSansSerifFontFile), dir.Dir() / kSansSerifFontFile);
  g.SetTextStyle(SansSerifFont, HorizDir, 3);
  EXPECT_EQ(g.GraphResult(), grFontNotFound);
  EXPECT_EQ(g.TextHeight("S"), 8);
  g.SetTextStyle(TriplexFont, HorizDir, 1);
  EXPECT_EQ(g.GraphResult(), grFontNotFound) << "each font is looked for on its own";
}

TEST_F(StrokedText, StrokedTextIsDrawnSolidInTheDrawingColourWhateverTheLineStyle) {
  fonts.SearchFirst(DD_BINARY_DIR);
  g.SetTextStyle(SansSerifFont, HorizDir, 3);
  g.SetColor(9);
  g.MoveTo(50, 60);
  g.OutText("Wavy");
  EXPECT_EQ(g.GetX(), 50 + g.TextWidth("Wavy"));
  EXPECT_EQ(g.GetY(), 60);
  const std::vector<uint8_t> solid(g.Pixels(), g.Pixels() + 640 * 480);
  const int drawn = CountNonZero(g);
  EXPECT_GT(drawn, 50);
  for (uint8_t p : solid) ASSERT_TRUE(p == 0 || p == 9);

  g.ClearDevice();
  g.SetLineStyle(DashedLn, 0, ThickWidth);
  g.MoveTo(50, 60);
  g.OutText("Wavy");
  EXPECT_TRUE(std::equal(solid.begin(), solid.end(), g.Pixels()));
}

// Random lines of stroked text in both fonts and every size, on the screen and
// across its edges, over a speckled picture: OutText sets exactly the pixels of the
// font's strokes drawn as plain Bresenham lines, whether a glyph is new, drawn
// before at another place, or partly off the screen.
TEST_F(StrokedText, RandomStrokedTextMatchesItsStrokesDrawnAsPlainLines) {
  fonts.SearchFirst(DD_BINARY_DIR);
  const auto triplex = StrokedFont::Load(BuiltFont(kTriplexFontFile));
  const auto sans = StrokedFont::Load(BuiltFont(kSansSerifFontFile));
  std::mt19937 random(1313);
  std::vector<uint8_t> expected = Speckle(g, random);
  for (int k = 0; k < 3000; ++k) {
    const bool useTriplex = random() % 2 == 0;
    const int size = 1 + static_cast<int>(random() % 10);
    std::string text;
    for (std::size_t n = 1 + random() % 12; n > 0; --n) {
      // Now and then a character the fonts have no glyph for.
      text += static_cast<char>(random() % 20 == 0 ? 1 + random() % 255 : 32 + random() % 95);
    }
    const int x = static_cast<int>(random() % 900) - 150;
    const int y = static_cast<int>(random() % 700) - 150;
    const auto color = static_cast<uint8_t>(random() % 16);
    g.SetTextStyle(useTriplex ? TriplexFont : SansSerifFont, HorizDir, size);
    ASSERT_EQ(g.GraphResult(), grOk);
    g.SetColor(color);
    g.MoveTo(x, y);
    g.OutText(text);
    const StrokedFont& font = useTriplex ? *triplex : *sans;
    const int advance = font.Draw(text, x, y, size, [&](int x1, int y1, int x2, int y2) {
      ReferenceLine(expected, x1, y1, x2, y2, color);
    });
    ASSERT_EQ(g.GetX(), x + advance);
    if (k % 100 == 0 || k == 2999) {
      ASSERT_TRUE(std::equal(expected.begin(), expected.end(), g.Pixels()))
          << "after text " << k << " \"" << text << "\" size " << size << " at (" << x << ", " << y
          << ')';
    }
  }
}

// Stroked text on fresh surfaces, in both fonts and every size, on the screen and
// across its edges: the first drawing (each glyph walked and kept), the drawing
// again in the same place (each glyph stored from what was kept), and a drawing
// after the same text was drawn elsewhere (glyphs kept at other places) set
// exactly the same pixels, which are those of the strokes drawn as plain lines.
TEST_F(StrokedText, TextDrawnTheFirstTimeAndAgainSetsTheSamePixels) {
  fonts.SearchFirst(DD_BINARY_DIR);
  const auto triplex = StrokedFont::Load(BuiltFont(kTriplexFontFile));
  const auto sans = StrokedFont::Load(BuiltFont(kSansSerifFontFile));
  std::mt19937 random(2718);
  const auto open = [&](Graph& fresh) {
    int16_t driver = Detect;
    int16_t mode = 0;
    fresh.InitGraph(driver, mode, "");
  };
  const auto drawAt = [](Graph& on, const std::string& text, int x, int y) {
    on.MoveTo(x, y);
    on.OutText(text);
    return std::vector<uint8_t>(on.Pixels(), on.Pixels() + 640 * 480);
  };
  for (int k = 0; k < 120; ++k) {
    const bool useTriplex = k % 2 == 0;
    const int size = 1 + k / 2 % 10;
    std::string text = k % 3 == 0 ? "0 <- Score -> 0" : "";
    for (std::size_t n = 1 + random() % 14; n > 0; --n)
      text += static_cast<char>(32 + random() % 95);
    // Mostly wholly on the screen; now and then across an edge.
    const bool across = k % 7 == 0;
    const int x = static_cast<int>(random() % (across ? 900 : 200)) - (across ? 150 : 0);
    const int y = static_cast<int>(random() % (across ? 700 : 300)) - (across ? 150 : 0);
    const auto color = static_cast<uint8_t>(1 + random() % 15);

    std::vector<uint8_t> expected(640 * 480, 0);
    (useTriplex ? *triplex : *sans).Draw(text, x, y, size, [&](int x1, int y1, int x2, int y2) {
      ReferenceLine(expected, x1, y1, x2, y2, color);
    });
    Graph first(&fonts);
    open(first);
    first.SetTextStyle(useTriplex ? TriplexFont : SansSerifFont, HorizDir, size);
    ASSERT_EQ(first.GraphResult(), grOk);
    first.SetColor(color);
    ASSERT_EQ(drawAt(first, text, x, y), expected) << "first: \"" << text << "\" size " << size;
    first.ClearDevice();
    ASSERT_EQ(drawAt(first, text, x, y), expected) << "again: \"" << text << "\" size " << size;

    Graph elsewhere(&fonts);
    open(elsewhere);
    elsewhere.SetTextStyle(useTriplex ? TriplexFont : SansSerifFont, HorizDir, size);
    elsewhere.SetColor(color);
    drawAt(elsewhere, text, x + 1 + static_cast<int>(random() % 40), y + 17);
    elsewhere.ClearDevice();
    ASSERT_EQ(drawAt(elsewhere, text, x, y), expected)
        << "after elsewhere: \"" << text << "\" size " << size;
  }
}
