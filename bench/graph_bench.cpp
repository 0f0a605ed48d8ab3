// Speed of the graphics surface's busiest operations: the flood fill of a building
// and of the whole screen, a whole-screen bar, the diskette's image puts, reading
// every pixel, and a line of text in each font.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/fonts/fonts.h"
#include "platform/graph.h"

namespace {

constexpr std::array<uint8_t, 8> kSolid = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The stroked fonts, looked for next to the executable (where the build puts
// them) and in the current folder.
StrokedFontShelf BenchFonts() {
  std::error_code error;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  return StrokedFontShelf({error ? std::string(".") : exe.parent_path().string(), "."});
}

// A surface opened as the game opens it.
void Open(Graph& g) {
  int16_t driver = Detect;
  int16_t mode = 0;
  g.InitGraph(driver, mode, "");
  g.SetGraphMode(mode);
}

// A building as a scene shows it: the thick outline and two columns of windows
// in colour 13, standing from y = 240 to the bottom of the screen.
void DrawBuilding(Graph& g, int left, int top) {
  g.SetColor(13);
  g.SetLineStyle(SolidLn, 0, ThickWidth);
  g.Rectangle(left, top, left + 50, top + 479);
  for (int r = 0; r <= 10; ++r) {
    g.Rectangle(left + 8, top + 50 * r + 8, left + 20, top + 50 * r + 40);
    g.Rectangle(left + 30, top + 50 * r + 8, left + 42, top + 50 * r + 40);
  }
  g.SetLineStyle(SolidLn, 0, NormWidth);
}

void BM_FloodFillBuilding(benchmark::State& state) {
  StrokedFontShelf fonts = BenchFonts();
  Graph g(&fonts);
  Open(g);
  DrawBuilding(g, 100, 240);
  int color = 1;
  for (auto _ : state) {
    g.SetFillPattern(kSolid, color);
    g.FloodFill(105, 245, 13);
    color = color == 1 ? 2 : 1;
  }
  benchmark::DoNotOptimize(g.GetPixel(105, 245));
}
BENCHMARK(BM_FloodFillBuilding);

void BM_FloodFillWholeScreen(benchmark::State& state) {
  StrokedFontShelf fonts = BenchFonts();
  Graph g(&fonts);
  Open(g);
  int color = 1;
  for (auto _ : state) {
    g.SetFillPattern(kSolid, color);
    g.FloodFill(320, 240, 13);
    color = color == 1 ? 2 : 1;
  }
  benchmark::DoNotOptimize(g.GetPixel(0, 0));
  state.SetItemsProcessed(state.iterations() * kScreenWidth * kScreenHeight);
}
BENCHMARK(BM_FloodFillWholeScreen);

void BM_BarWholeScreen(benchmark::State& state) {
  StrokedFontShelf fonts = BenchFonts();
  Graph g(&fonts);
  Open(g);
  int color = 1;
  for (auto _ : state) {
    g.SetFillPattern(kSolid, color);
    g.Bar(0, 0, 639, 479);
    color = color == 1 ? 2 : 1;
  }
  benchmark::DoNotOptimize(g.GetPixel(639, 479));
  state.SetItemsProcessed(state.iterations() * kScreenWidth * kScreenHeight);
}
BENCHMARK(BM_BarWholeScreen);

void BM_PutImage11(benchmark::State& state) {
  const auto mode = static_cast<PutMode>(state.range(0));
  StrokedFontShelf fonts = BenchFonts();
  Graph g(&fonts);
  Open(g);
  g.SetColor(14);
  g.Rectangle(319, 239, 329, 249);
  g.Circle(324, 244, 1);
  Image disk;
  g.GetImage(319, 239, 329, 249, disk);
  for (auto _ : state) {
    g.PutImage(200, 100, disk, mode);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PutImage11)
    ->Arg(static_cast<int>(PutMode::OrPut))
    ->Arg(static_cast<int>(PutMode::XORPut))
    ->ArgName("mode");

void BM_GetPixelWholeScreen(benchmark::State& state) {
  StrokedFontShelf fonts = BenchFonts();
  Graph g(&fonts);
  Open(g);
  g.SetFillPattern(kSolid, 5);
  g.Bar(100, 100, 300, 300);
  for (auto _ : state) {
    int sum = 0;
    for (int y = 0; y < kScreenHeight; ++y) {
      for (int x = 0; x < kScreenWidth; ++x) sum += g.GetPixel(x, y);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kScreenWidth * kScreenHeight);
}
BENCHMARK(BM_GetPixelWholeScreen);

// A 15-character line, the length of the score line, in each font and size the game uses.
void BM_OutText15(benchmark::State& state) {
  const int font = static_cast<int>(state.range(0));
  const int size = static_cast<int>(state.range(1));
  StrokedFontShelf fonts = BenchFonts();
  Graph g(&fonts);
  Open(g);
  g.SetTextStyle(font, HorizDir, size);
  if (g.GraphResult() != grOk) {
    state.SkipWithError("the stroked font files were not found next to the executable");
    return;
  }
  for (auto _ : state) {
    g.MoveTo(20, 100);
    g.OutText("0 <- Score -> 0");
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_OutText15)
    ->Args({DefaultFont, 1})
    ->Args({TriplexFont, 1})
    ->Args({SansSerifFont, 1})
    ->Args({SansSerifFont, 3})
    ->Args({SansSerifFont, 7})
    ->ArgNames({"font", "size"});

}  // namespace
