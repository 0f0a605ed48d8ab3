// The soak run: ten thousand demo matches of nine points, each from a seed of
// its own, played one after the other in one process on the headless host, as
// the fuzzer and the tests play theirs. Every match must end with exit code 0.
// The resident memory after the first thousand matches and after the last one
// shows whether anything grows from match to match; matches per second are
// measured on the wall clock. Run it alone with --benchmark_filter=Soak.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "app/run.h"
#include "hosts/headless/headless_host.h"

namespace {

constexpr int kMatches = 10000;
constexpr int kFirstThousand = 1000;

// The demo for nine points, then a key for the game-over wait and one for the
// closing screen.
constexpr const char* kDemoKeys = "d9\\rxy";

// The resident set in kilobytes: the second field of /proc/self/statm, in pages.
double ResidentKb() {
  std::ifstream statm("/proc/self/statm");
  long size = 0;
  long resident = 0;
  statm >> size >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1024.0;
}

void BM_SoakDemoMatches(benchmark::State& state) {
  std::vector<HostKey> keys;
  std::string error;
  if (!ParseKeyScript(kDemoKeys, keys, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  double residentAfterFirstThousand = 0.0;
  double residentAtEnd = 0.0;
  double seconds = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int match = 1; match <= kMatches; ++match) {
      const int code = PlayHeadlessRun(static_cast<uint32_t>(match), {}, keys);
      if (code != 0) {
        const std::string message =
            "match " + std::to_string(match) + " ended with exit code " + std::to_string(code);
        state.SkipWithError(message.c_str());
        return;
      }
      if (match == kFirstThousand) residentAfterFirstThousand = ResidentKb();
    }
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    residentAtEnd = ResidentKb();
  }
  state.counters["matches"] = kMatches;
  state.counters["matches_per_s"] = kMatches / seconds;
  state.counters["rss_kb_after_1000"] = residentAfterFirstThousand;
  state.counters["rss_kb_after_10000"] = residentAtEnd;
  state.counters["rss_kb_growth"] = residentAtEnd - residentAfterFirstThousand;
}

// One pass is the whole soak: ten thousand matches, some minutes.
BENCHMARK(BM_SoakDemoMatches)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
