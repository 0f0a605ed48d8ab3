#!/usr/bin/env bash
# Builds DisketteDuel and runs every test: the whole suite, the window's end-to-end
# tests included, under AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer,
# a one-minute fuzzing run over whole games, half a minute over the network's message
# reader, 20 s over the relay's rooms (what they find joins fuzz/corpus,
# fuzz/message_corpus and fuzz/relay_corpus, to commit), the
# end-to-end tests under ThreadSanitizer, and then, on a new Debian 12 root made here
# (tests/fresh/run.sh, as root or through sudo), the README's commands, the plain suite
# with warnings as errors and the web page in headless Chromium.
# DD_FRESH=0 runs the plain suite and the web page here instead, with no new root.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test
jobs="$(nproc)"
fuzz_seconds="${DD_FUZZ_SECONDS:-60}"
net_fuzz_seconds="${DD_NET_FUZZ_SECONDS:-30}"
relay_fuzz_seconds="${DD_RELAY_FUZZ_SECONDS:-20}"
logs="$(mktemp -d)"
# Every process this run starts carries this mark, so that an X server a dying test leaves
# behind can be told from other people's; the tests' own servers die with their test.
export DD_TEST_RUN="$$-$RANDOM"
stray_xvfb() {
  local pid stopped=0
  for pid in $(pgrep -x Xvfb || true); do
    if { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qx "DD_TEST_RUN=$DD_TEST_RUN"; then
      kill "$pid" 2>/dev/null && stopped=$((stopped + 1))
    fi
  done
  if [ "$stopped" -gt 0 ]; then echo "test: stopped $stopped Xvfb left by the tests" >&2; fi
}
finish() {
  local status=$?
  stray_xvfb
  # A failed step's whole log stays for reading.
  if [ "$status" -eq 0 ]; then rm -rf "$logs"; else echo "test: the logs are in $logs" >&2; fi
}
trap finish EXIT

# Runs a command with its output kept aside, shown only when it fails: its first error
# (the cause, where the end of the log often shows only what followed) and its end.
quiet() {
  local log="$logs/step.log" first
  if ! "$@" >"$log" 2>&1; then
    mv "$log" "$logs/failed.log"
    log="$logs/failed.log"
    tail -n 60 "$log"
    first="$(grep -n -m1 -E 'error:|Error [0-9]|FAILED|FAIL:|ERROR|ERR!|Sanitizer|Failure$' "$log" | cut -d: -f1 || true)"
    if [ -n "$first" ]; then
      echo "first error, line $first of $log:" >&2
      sed -n "${first},$((first + 4))p" "$log" >&2
    fi
    echo "failed: $*" >&2
    return 1
  fi
}

bash tests/fresh/setup_apt.sh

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
quiet cmake --build build-fuzz --target dskduel_fuzz dskduel_message_fuzz dskduel_relay_fuzz -j"$jobs"
# Each run starts from what the runs before it found: the finds are merged into the
# corpora in the tree (only those that reach code the corpus does not, each at most
# max_len bytes), for the developer to commit. Whole games are long inputs, so lengths
# up to max_len are tried from the start rather than grown into slowly.
fuzz() { # fuzz NAME TARGET SECONDS OPTIONS...
  local corpus="fuzz/$1" target="./build-fuzz/fuzz/$2" seconds="$3" found="$logs/$2" before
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
fuzz corpus dskduel_fuzz "$fuzz_seconds" -timeout=60 -max_len=600 -len_control=0

echo "== fuzzing the network message reader for ${net_fuzz_seconds} s =="
fuzz message_corpus dskduel_message_fuzz "$net_fuzz_seconds"

echo "== fuzzing the relay's rooms for ${relay_fuzz_seconds} s =="
fuzz relay_corpus dskduel_relay_fuzz "$relay_fuzz_seconds"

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

# The plain build builds everything, so it is the one where a warning fails the run. It and
# the web page are built and tested on the new root, where nothing was installed before.
if [ "${DD_FRESH:-1}" != 0 ]; then
  echo "== a new Debian 12 root: the README's commands, the suite, the web page =="
  quiet bash tests/fresh/run.sh
  grep -E "^(== fresh|dskduel [0-9]|100% tests passed|# (pass|fail) |ℹ (tests|pass|fail) |fresh: )" "$logs/step.log"
  exit 0
fi

echo "== the suite =="
quiet cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDD_WERROR=ON -DDD_TESTS=ON \
  -DDD_BENCH=ON
quiet cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

# One emscripten build (about 2 minutes on 8 cores, most of it compiling) and one
# Chromium session for every web test (under 2 minutes).
echo "== the web page in headless Chromium =="
quiet bash scripts/build-web.sh
quiet bash tests/web/setup.sh
node --test --test-reporter=spec tests/web/
