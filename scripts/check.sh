#!/usr/bin/env bash
# Every check of the code, on a machine where `scripts/setup.sh test` has run: one clang
# build with AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer, the fuzzers'
# coverage and warnings as errors, which runs the whole suite (the end-to-end tests in the
# real window included) and then fuzzes whole games, the network's message reader and the
# relay's rooms (what they find joins fuzz/corpus, fuzz/message_corpus and fuzz/relay_corpus,
# to commit); one g++ build with ThreadSanitizer and warnings as errors for the end-to-end
# tests; and the web page in headless Chromium.
# scripts/test.sh runs this on a new Debian 12 root after the README's commands.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="$(nproc)"
fuzz_seconds="${DD_FUZZ_SECONDS:-60}"
net_fuzz_seconds="${DD_NET_FUZZ_SECONDS:-30}"
relay_fuzz_seconds="${DD_RELAY_FUZZ_SECONDS:-20}"
logs="$(mktemp -d)"
finish() {
  # A failed step's whole log stays for reading.
  if [ $? -eq 0 ]; then rm -rf "$logs"; else echo "check: the logs are in $logs" >&2; fi
}
trap finish EXIT

source scripts/quiet.sh
# Each step says how long it took, for the test command's time budget.
last=$SECONDS
step() {
  echo "== $* (the step before took $((SECONDS - last)) s) =="
  last=$SECONDS
}

# The suite and the fuzzers share one build: the fuzzers' coverage costs the suite little,
# and a second build of everything would cost more than the whole suite.
step "sanitizers and fuzzing: one clang build, warnings as errors"
CC=clang CXX=clang++ quiet cmake -S . -B build-check -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DDD_SANITIZE=ON -DDD_FUZZ=ON -DDD_WERROR=ON -DDD_BENCH=OFF \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
quiet cmake --build build-check -j"$jobs"

# clang-tidy over exactly what that build compiled, and the layout of every C++ file.
step "the lint: clang-tidy and clang-format"
quiet bash scripts/lint.sh -j"$jobs" build-check
grep -E '^lint:' "$logs/step.log"

step "the suite under the sanitizers, the end-to-end tests in the real window included"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" \
  quiet ctest --test-dir build-check --output-on-failure -j"$jobs"
tail -n 3 "$logs/step.log"

# Each run starts from what the runs before it found: the finds are merged into the
# corpora in the tree (only those that reach code the corpus does not, each at most
# max_len bytes), for the developer to commit. Whole games are long inputs, so lengths
# up to max_len are tried from the start rather than grown into slowly.
fuzz() { # fuzz NAME TARGET SECONDS OPTIONS...
  local corpus="fuzz/$1" target="./build-check/fuzz/$2" seconds="$3" found="$logs/$2" before
  shift 3
  mkdir -p "$found"
  before="$(find "$corpus" -type f | wc -l)"
  quiet "$target" -seed=1 -max_total_time="$seconds" -rss_limit_mb=4096 -print_final_stats=1 \
    "$@" "$found" "$corpus"
  grep -E '^(stat::number_of_executed_units|Done)' "$logs/step.log"
  quiet "$target" -merge=1 -rss_limit_mb=4096 "$@" "$corpus" "$found"
  local files bytes
  files="$(find "$corpus" -type f | wc -l)"
  bytes="$(du -sb "$corpus" | cut -f1)"
  echo "$corpus: $((files - before)) new inputs, $files in $((bytes / 1024)) KB"
  # Past a few megabytes the corpus wants minimising afresh: -merge=1 into an empty folder.
  if [ "$bytes" -gt $((4 * 1024 * 1024)) ]; then
    echo "$corpus holds more than 4 MB: minimise it (see the fuzz function in $0)" >&2
  fi
}
step "fuzzing whole games for ${fuzz_seconds} s"
fuzz corpus dskduel_fuzz "$fuzz_seconds" -timeout=60 -max_len=600 -len_control=0
step "fuzzing the network message reader for ${net_fuzz_seconds} s"
fuzz message_corpus dskduel_message_fuzz "$net_fuzz_seconds"
step "fuzzing the relay's rooms for ${relay_fuzz_seconds} s"
fuzz relay_corpus dskduel_relay_fuzz "$relay_fuzz_seconds"

# The threads a run still has (the sound device, the network): the end-to-end tests, every
# ending among them, under ThreadSanitizer. The second compiler's warnings count here.
step "ThreadSanitizer: the end-to-end tests, g++ with warnings as errors"
quiet cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DDD_TSAN=ON -DDD_WERROR=ON -DDD_BENCH=OFF
quiet cmake --build build-tsan -j"$jobs" --target test_e2e dskduel
TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp" \
  quiet ctest --test-dir build-tsan --output-on-failure -j"$jobs" -R '^e2e:'
tail -n 3 "$logs/step.log"

# One emscripten build and one Chromium session for every web test.
step "the web page in headless Chromium"
quiet bash scripts/build-web.sh
quiet bash tests/web/setup.sh
node --test --test-reporter=spec tests/web/
step "done"
