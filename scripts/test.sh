#!/usr/bin/env bash
# Builds DisketteDuel and runs every test: the whole suite, the window's end-to-end
# tests included, under AddressSanitizer,
# UndefinedBehaviorSanitizer and LeakSanitizer, a one-minute fuzzing run over whole
# games, half a minute over the network's message reader, the suite itself with the
# end-to-end tests on Xvfb, and the web page in headless Chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test
jobs="$(nproc)"
fuzz_seconds="${DD_FUZZ_SECONDS:-60}"
net_fuzz_seconds="${DD_NET_FUZZ_SECONDS:-30}"
logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT

# Runs a command with its output kept aside, shown only when it fails.
quiet() {
  local log="$logs/step.log"
  if ! "$@" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "failed: $*" >&2
    return 1
  fi
}

# The end-to-end tests run here too, on the same build (no second one): about
# 1 minute more on 3 cores (2 on busy ones), for every ending of the real window under
# AddressSanitizer and LeakSanitizer.
echo "== sanitizers: the suite, the end-to-end tests in the real window included =="
quiet cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DDD_SANITIZE=ON -DDD_BENCH=OFF
quiet cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" \
  quiet ctest --test-dir build-asan --output-on-failure -j"$jobs"
tail -n 3 "$logs/step.log"

echo "== fuzzing whole games for ${fuzz_seconds} s =="
CC=clang CXX=clang++ quiet cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDD_FUZZ=ON \
  -DDD_TESTS=OFF -DDD_BENCH=OFF
quiet cmake --build build-fuzz --target dskduel_fuzz dskduel_message_fuzz -j"$jobs"
mkdir -p "$logs/corpus"
quiet ./build-fuzz/fuzz/dskduel_fuzz -seed=1 -max_total_time="$fuzz_seconds" -timeout=60 \
  -rss_limit_mb=4096 -print_final_stats=1 "$logs/corpus" fuzz/corpus
grep -E '^(stat::number_of_executed_units|Done)' "$logs/step.log"

echo "== fuzzing the network message reader for ${net_fuzz_seconds} s =="
mkdir -p "$logs/message_corpus"
quiet ./build-fuzz/fuzz/dskduel_message_fuzz -seed=1 -max_total_time="$net_fuzz_seconds" \
  -rss_limit_mb=4096 -print_final_stats=1 "$logs/message_corpus" fuzz/message_corpus
grep -E '^(stat::number_of_executed_units|Done)' "$logs/step.log"

# The window host's threads: the end-to-end tests (every ending, a lost display
# with an audio driver that calls back) under ThreadSanitizer. Costs one more
# build of the program and the e2e tests (about 5 min on 8 busy cores) and
# about 70 s of tests.
echo "== ThreadSanitizer: the end-to-end tests =="
quiet cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DDD_TSAN=ON -DDD_BENCH=OFF
quiet cmake --build build-tsan -j"$jobs" --target test_e2e dskduel
TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp" \
  quiet ctest --test-dir build-tsan --output-on-failure -j"$jobs" -R '^e2e:'
tail -n 3 "$logs/step.log"

# The plain build builds everything, so it is the one where a warning fails the run.
echo "== the suite =="
quiet cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDD_WERROR=ON
quiet cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

# One emscripten build (about 2 minutes on 8 cores, most of it compiling) and one
# Chromium session for every web test (under 2 minutes).
echo "== the web page in headless Chromium =="
quiet bash scripts/build-web.sh
quiet bash tests/web/setup.sh
node --test --test-reporter=spec tests/web/
