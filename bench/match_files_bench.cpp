// Keeping a match costs little: a headless demo of nine points written as an
// animated GIF and a WAV file, through the real program's entry point, against
// the virtual time the match lasts. The goal: at least 200 times faster than
// the match's own time, and a GIF of at most 3 MB. Counters: speedup (virtual
// time over wall time), gif_MB, wav_MB, virtual_s. Run it alone with
// --benchmark_filter=MatchFiles.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/run.h"

namespace {

uint64_t EndMs(const std::string& logPath) {
  std::ifstream log(logPath);
  uint64_t end = 0;
  for (std::string line; std::getline(log, line);) {
    std::istringstream words(line);
    uint64_t ms = 0;
    std::string what;
    if (words >> ms >> what && what == "end") end = ms;
  }
  return end;
}

void BM_MatchFilesNinePointDemo(benchmark::State& state) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / "dskduel_match_files_bench";
  std::filesystem::create_directories(dir);
  const std::string seed = std::to_string(state.range(0));
  const std::string gif = (dir / "demo.gif").string();
  const std::string wav = (dir / "demo.wav").string();
  const std::string log = (dir / "demo.log").string();
  std::vector<std::string> args = {"dskduel", "--headless", "--seed",      seed,
                                   "--keys",  "d9\\rxy",    "--gif",       gif,
                                   "--wav",   wav,          "--sound-log", log};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  double wall = 0;
  int runs = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const int code = RunDskDuel(static_cast<int>(argv.size()), argv.data());
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++runs;
    if (code != 0) {
      state.SkipWithError(("the demo ended with exit code " + std::to_string(code)).c_str());
      return;
    }
  }
  const double virtualSeconds = static_cast<double>(EndMs(log)) / 1000.0;
  state.counters["virtual_s"] = virtualSeconds;
  state.counters["speedup"] = virtualSeconds / (wall / runs);
  state.counters["gif_MB"] = static_cast<double>(std::filesystem::file_size(gif)) / 1e6;
  state.counters["wav_MB"] = static_cast<double>(std::filesystem::file_size(wav)) / 1e6;
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_MatchFilesNinePointDemo)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace
