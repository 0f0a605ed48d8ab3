// Speed of the graphics surface's busiest operations: the flood fill of a building
// and of the whole screen (with a memset of the frame beside it, the floor a fill
// is read against), a whole-screen bar, the diskette's image puts, single pixels,
// lines, a circle, reading every pixel, and a line of text in each font (again and
// for the first time), with the cost of only storing the stroked text's pixels
// beside it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "machine/fonts/fonts.h"
#include "machine/graph.h"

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

// What a whole-screen fill is measured against: one memset of the frame.
void BM_MemsetFrame(benchmark::State& state) {
  std::vector<uint8_t> frame(static_cast<std::size_t>(kScreenWidth) * kScreenHeight);
  uint8_t* pixels = frame.data();
  benchmark::DoNotOptimize(pixels);
  int color = 1;
  for (auto _ : state) {
    std::memset(pixels, color, frame.size());
    benchmark::ClobberMemory();
    color = color == 1 ? 2 : 1;
  }
  state.SetItemsProcessed(state.iterations() * kScreenWidth * kScreenHeight);
}
BENCHMARK(BM_MemsetFrame);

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

// Points spread over the screen by a fixed linear congruential sequence.
std::vector<std::pair<int, int>> ScatteredPoints(std::size_t count) {
  std::vector<std::pair<int, int>> points;
  uint32_t state = 12345;
  for (std::size_t i = 0; i < count; ++i) {
    state = state * 1664525u + 1013904223u;
    const auto x = static_cast<int>((state >> 8) % kScreenWidth);
    state = state * 1664525u + 1013904223u;
    const auto y = static_cast<int>((state >> 8) % kScreenHeight);
    points.emplace_back(x, y);
  }
  return points;
}

void BM_PutPixelScattered(benchmark::State& state) {
  Graph g;
  Open(g);
  const auto points = ScatteredPoints(4096);
  std::size_t i = 0;
  int color = 1;
  for (auto _ : state) {
    const auto [x, y] = points[i];
    g.PutPixel(x, y, color);
    i = (i + 1) & 4095;
    color = (color + 1) & 15;
  }
  benchmark::DoNotOptimize(g.GetPixel(0, 0));
}
BENCHMARK(BM_PutPixelScattered);

// Lines across the whole screen from (0, y) to (639, 479 - y), y running over
// every row in turn: every slope from a diagonal of the screen to flat.
void BM_LineAcrossScreen(benchmark::State& state) {
  Graph g;
  Open(g);
  int y = 0;
  for (auto _ : state) {
    g.Line(0, y, 639, 479 - y);
    y = y == 479 ? 0 : y + 1;
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_LineAcrossScreen);

void BM_Circle50(benchmark::State& state) {
  Graph g;
  Open(g);
  for (auto _ : state) {
    g.Circle(320, 240, 50);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Circle50);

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
    ->Args({TriplexFont, 4})
    ->Args({SansSerifFont, 1})
    ->Args({SansSerifFont, 3})
    ->Args({SansSerifFont, 7})
    ->ArgNames({"font", "size"});

// The same line drawn by a new surface each time, so every glyph is stroked and
// kept afresh: what a text costs the first time it is shown. Only the drawing is
// timed, by the clock around it: opening the surface is not, and neither is a
// pause of the benchmark's own timer, which would cost more than the drawing.
void BM_OutText15FirstTime(benchmark::State& state) {
  const int font = static_cast<int>(state.range(0));
  const int size = static_cast<int>(state.range(1));
  StrokedFontShelf fonts = BenchFonts();
  for (auto _ : state) {
    auto g = std::make_unique<Graph>(&fonts);
    Open(*g);
    g->SetTextStyle(font, HorizDir, size);
    if (g->GraphResult() != grOk) {
      state.SkipWithError("the stroked font files were not found next to the executable");
      return;
    }
    g->MoveTo(20, 100);
    const auto start = std::chrono::steady_clock::now();
    g->OutText("0 <- Score -> 0");
    benchmark::ClobberMemory();
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
BENCHMARK(BM_OutText15FirstTime)
    ->Args({TriplexFont, 1})
    ->Args({SansSerifFont, 1})
    ->ArgNames({"font", "size"})
    ->UseManualTime();

// The floor under the stroked text: storing exactly the pixels its strokes cover,
// one store per pixel of each stroke (the shared ends twice, as the strokes draw
// them), from a list made beforehand. The stroked text's time above this is what
// placing and walking the strokes costs.
void BM_OutText15StrokePixelsOnly(benchmark::State& state) {
  const int font = static_cast<int>(state.range(0));
  const int size = static_cast<int>(state.range(1));
  StrokedFontShelf fonts = BenchFonts();
  const StrokedFont* stroked =
      fonts.Find(font == TriplexFont ? kTriplexFontFile : kSansSerifFontFile);
  if (stroked == nullptr) {
    state.SkipWithError("the stroked font files were not found next to the executable");
    return;
  }
  // The pixels of each stroke, one a step along its longer axis.
  std::vector<uint32_t> offsets;
  stroked->Draw("0 <- Score -> 0", 20, 100, size, [&](int x1, int y1, int x2, int y2) {
    const int dx = x2 - x1;
    const int dy = y2 - y1;
    const int n = std::max(std::abs(dx), std::abs(dy));
    for (int i = 0; i <= n; ++i) {
      const int x = n == 0 ? x1 : x1 + (2 * i * dx + (dx < 0 ? -n : n)) / (2 * n);
      const int y = n == 0 ? y1 : y1 + (2 * i * dy + (dy < 0 ? -n : n)) / (2 * n);
      offsets.push_back(static_cast<uint32_t>(y * kScreenWidth + x));
    }
  });
  std::vector<uint8_t> frame(static_cast<std::size_t>(kScreenWidth) * kScreenHeight);
  uint8_t* pixels = frame.data();
  benchmark::DoNotOptimize(pixels);
  for (auto _ : state) {
    for (const uint32_t offset : offsets) pixels[offset] = 15;
    benchmark::ClobberMemory();
  }
  state.counters["pixels"] = static_cast<double>(offsets.size());
}
BENCHMARK(BM_OutText15StrokePixelsOnly)
    ->Args({TriplexFont, 1})
    ->Args({TriplexFont, 4})
    ->Args({SansSerifFont, 1})
    ->Args({SansSerifFont, 7})
    ->ArgNames({"font", "size"});

}  // namespace
