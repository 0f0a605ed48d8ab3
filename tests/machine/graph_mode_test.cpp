// Opening, resetting, clearing and closing the graphics surface.
#include <gtest/gtest.h>

#include "graph_picture.h"
#include "machine/graph.h"

// Takes a Graph through opening, mode setting, clearing and closing, and checks after each step
// which state survives: pixels, drawing settings, current position or the pending error code.
// InitGraph takes the driver and mode by reference and writes its findings back, so each test
// passes fresh variables. The plain tests build their own Graph because they need it closed at
// first; the OpenSurface ones start from a surface already opened and set to its mode.
TEST(GraphMode, InitGraphWithoutAdapterReportsNotDetectedAndOpensNothing) {
  Graph g;
  g.SetAdapterPresent(false);
  int16_t driver = Detect;
  int16_t mode = 0;
  g.InitGraph(driver, mode, "");
  EXPECT_EQ(driver, grNotDetected);
  EXPECT_FALSE(g.IsOpen());
  EXPECT_EQ(g.GraphResult(), grNotDetected);
  EXPECT_EQ(g.GraphResult(), grOk) << "GraphResult resets after it is read";
}

TEST(GraphMode, InitGraphDetectsVgaHiAndOpensAClearedSurfaceWithDefaults) {
  Graph g;
  g.PutPixel(5, 5, 7);
  g.SetColor(3);
  g.MoveTo(40, 50);
  int16_t driver = Detect;
  int16_t mode = 0;
  g.InitGraph(driver, mode, "");
  EXPECT_EQ(driver, VGA);
  EXPECT_EQ(mode, VGAHi);
  EXPECT_TRUE(g.IsOpen());
  EXPECT_EQ(g.GraphResult(), grOk);
  EXPECT_EQ(CountNonZero(g), 0);
  EXPECT_EQ(g.GetColor(), 15);
  EXPECT_EQ(g.GetX(), 0);
  EXPECT_EQ(g.GetY(), 0);
  EXPECT_EQ(g.GetMaxX(), 639);
  EXPECT_EQ(g.GetMaxY(), 479);
  EXPECT_EQ(g.GetMaxColor(), 15);
}

TEST_F(OpenSurface, SetGraphModeClearsTheScreenAndRestoresEverySetting) {
  g.SetColor(3);
  g.SetLineStyle(DashedLn, 0, ThickWidth);
  g.SetFillStyle(EmptyFill, 4);
  g.SetTextStyle(DefaultFont, HorizDir, 3);
  g.Bar(0, 0, 639, 479);
  // With EmptyFill in force, this line is what surely leaves nonzero pixels for the mode change to
  // clear.
  g.Line(0, 0, 639, 479);
  g.MoveTo(100, 100);

  g.SetGraphMode(VGAHi);

  EXPECT_EQ(g.GraphResult(), grOk);
  EXPECT_EQ(CountNonZero(g), 0);
  EXPECT_EQ(g.GetColor(), 15);
  EXPECT_EQ(g.GetX(), 0);
  EXPECT_EQ(g.GetY(), 0);
  // Two characters of 8 pixels each make 16; had size 3 survived, the width would be 48.
  EXPECT_EQ(g.TextWidth("ab"), 16) << "DefaultFont at size 1";
  EXPECT_EQ(g.TextHeight("ab"), 8);

  g.Line(0, 1, 9, 1);  // solid and thin again
  g.Bar(0, 3, 3, 3);   // solid fill in colour 15 again
  EXPECT_EQ(Picture(g, 0, 0, 10, 5),
            "..........\n"
            "FFFFFFFFFF\n"
            "..........\n"
            "FFFF......\n"
            "..........\n");
}

TEST_F(OpenSurface, ClearDeviceBlanksTheScreenAndHomesThePositionButKeepsSettings) {
  g.SetColor(4);
  g.SetLineStyle(DashedLn, 0, NormWidth);
  // Fills the screen first, so the zero count below can only come from ClearDevice.
  g.Bar(0, 0, 639, 479);
  g.MoveTo(30, 40);

  g.ClearDevice();

  EXPECT_EQ(CountNonZero(g), 0);
  EXPECT_EQ(g.GetX(), 0);
  EXPECT_EQ(g.GetY(), 0);
  EXPECT_EQ(g.GetColor(), 4);
  g.Line(0, 0, 9, 0);
  // The dash repeats every 8 pixels, five drawn and three skipped, so columns 8 and 9 start the
  // second dash.
  EXPECT_EQ(Picture(g, 0, 0, 10, 1), "44444...44\n") << "the dashed style is still in force";
}

TEST(GraphMode, CloseGraphClosesAnOpenSurfaceAndIgnoresAClosedOne) {
  Graph never;
  never.CloseGraph();
  EXPECT_FALSE(never.IsOpen());
  EXPECT_EQ(never.GraphResult(), grOk);

  Graph g;
  int16_t driver = Detect;
  int16_t mode = 0;
  g.InitGraph(driver, mode, "");
  ASSERT_TRUE(g.IsOpen());
  g.CloseGraph();
  EXPECT_FALSE(g.IsOpen());
  g.CloseGraph();
  EXPECT_FALSE(g.IsOpen());
}

TEST(GraphMode, SetGraphModeNeedsAnOpenSurfaceAndTheVgaHiMode) {
  Graph g;
  g.SetGraphMode(VGAHi);
  // Reading the result also resets it, so this error cannot leak into later checks.
  EXPECT_EQ(g.GraphResult(), grNoInitGraph);
  EXPECT_FALSE(g.IsOpen());

  int16_t driver = Detect;
  int16_t mode = 0;
  g.InitGraph(driver, mode, "");
  g.PutPixel(1, 1, 9);
  g.SetGraphMode(7);
  EXPECT_EQ(g.GraphResult(), grInvalidMode);
  EXPECT_EQ(g.GetPixel(1, 1), 9) << "a refused mode changes nothing";
}

TEST_F(OpenSurface, ColoursAreKeptWithinTheSixteenTheSurfaceHas) {
  g.SetColor(31);
  EXPECT_EQ(g.GetColor(), 15);
  // 0x1A is 26: keeping the low four bits gives 10, whereas clamping to the maximum would give 15.
  g.PutPixel(0, 0, 0x1A);
  EXPECT_EQ(g.GetPixel(0, 0), 0x0A);
}
