#!/usr/bin/env bash
# CPU while the game waits for a key, for 5 s: at the title menu (a blocking
# ReadKey) and on the instructions screen (a KeyPressed poll loop). Goal: under
# 2% of one core. Usage: bench/window/idle_cpu.sh [seconds]
set -euo pipefail
source "$(dirname "$0")/common.sh"
seconds="${1:-5}"

# The time all threads of a process have run, in nanoseconds, from the
# scheduler's own count (exact, unlike the clock-tick samples of utime/stime).
cpu_ns() { cat /proc/"$1"/task/*/schedstat | awk '{s += $1} END {print s}'; }

start_xvfb
for case in "title:" "instructions:i"; do
  name="${case%%:*}"
  keys="${case#*:}"
  "$DSKDUEL" --scale 1 --seed 1 --keys "$keys" >/dev/null &
  pid=$!
  wait_for_window >/dev/null
  sleep 1  # past the start-up
  c0="$(cpu_ns "$pid")"
  t0="$(now_ns)"
  sleep "$seconds"
  c1="$(cpu_ns "$pid")"
  t1="$(now_ns)"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  awk -v c=$((c1 - c0)) -v ns=$((t1 - t0)) -v n="$name" \
    'BEGIN {printf "idle cpu: %-12s %.2f%% of one core over %.1f s\n", n, 100 * c / ns, ns / 1e9}'
done
