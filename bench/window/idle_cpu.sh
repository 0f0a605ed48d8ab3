#!/usr/bin/env bash
# CPU while the game waits for a key, for 5 s: at the title menu (a blocking
# ReadKey) and on the instructions screen (a KeyPressed poll loop). Goal: under
# 2% of one core. Usage: bench/window/idle_cpu.sh [seconds]
set -euo pipefail
source "$(dirname "$0")/common.sh"
seconds="${1:-5}"
ticks="$(getconf CLK_TCK)"

# utime + stime of a process, in clock ticks.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

start_xvfb
for case in "title:" "instructions:i"; do
  name="${case%%:*}"
  keys="${case#*:}"
  "$DSKDUEL" --scale 1 --seed 1 --keys "$keys" >/dev/null &
  pid=$!
  wait_for_window >/dev/null
  sleep 1  # past the start-up
  c0="$(cpu_ticks "$pid")"
  t0="$(now_ns)"
  sleep "$seconds"
  c1="$(cpu_ticks "$pid")"
  t1="$(now_ns)"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  awk -v c=$((c1 - c0)) -v hz="$ticks" -v ns=$((t1 - t0)) -v n="$name" \
    'BEGIN {printf "idle cpu: %-12s %.2f%% of one core over %.1f s\n", n, 100 * c / hz / (ns / 1e9), ns / 1e9}'
done
