#!/usr/bin/env bash
# CPU while the game waits for a key, at every kind of key wait: the title menu,
# the instructions, the points prompt, both shot fields, the game-over box and
# the closing text screen. Each wait is reached by typing its keys ahead; the
# game is left alone until the headless run of the same keys says it has got
# there, then its CPU is counted for a while. Goal: at most 0.3% of one core.
# With several runs, each wait's median over them ends the output.
# Usage: bench/window/idle_cpu.sh [seconds] [runs]
set -euo pipefail
source "$(dirname "$0")/common.sh"
seconds="${1:-5}"
runs="${2:-1}"
declare -A shares

# The time all threads of a process have run, in nanoseconds, from the
# scheduler's own count (exact, unlike the clock-tick samples of utime/stime).
# Summed by the shell: awk would print a large sum as 3e+09.
# Prints the game thread's, the sound thread's, the other threads' (the
# window's) and the whole process's.
cpu_ns() {
  local game=0 sound=0 other=0 ran _ task name
  for task in /proc/"$1"/task/*; do
    read -r ran _ <"$task/schedstat" || continue
    read -r name <"$task/comm" || name=""
    if [ "${task##*/}" = "$1" ]; then
      game=$((game + ran))
    elif [[ "$name" == SDLAudio* ]]; then
      sound=$((sound + ran))
    else
      other=$((other + ran))
    fi
  done
  echo "$game $sound $other $((game + sound + other))"
}

# The virtual milliseconds the game takes to reach the wait after keys.
reach_ms() {
  local log
  log="$(mktemp)"
  "$DSKDUEL" --headless --seed 1 --keys "$1" --sound-log "$log" >/dev/null 2>&1 || true
  awk '$2 == "end" {print $1}' "$log"
  rm -f "$log"
}

start_xvfb
for run in $(seq 1 "$runs"); do
for case in "title:" "instructions:i" "points:c" "angle:c1\\r" "velocity:c1\\r90\\r" \
  "game-over:c1\\r90\\r10\\r" "text-screen:c1\\r90\\r10\\rx"; do
  name="${case%%:*}"
  keys="${case#*:}"
  settle="$(awk -v ms="$(reach_ms "$keys")" 'BEGIN {printf "%.2f", 1 + ms / 1000}')"
  "$DSKDUEL" --scale 1 --seed 1 --keys "$keys" >/dev/null &
  pid=$!
  wait_for_window >/dev/null
  sleep "$settle"  # past the start-up and whatever the keys set going
  read -r g0 s0 w0 c0 <<<"$(cpu_ns "$pid")"
  t0="$(now_ns)"
  sleep "$seconds"
  read -r g1 s1 w1 c1 <<<"$(cpu_ns "$pid")"
  t1="$(now_ns)"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  awk -v c=$((c1 - c0)) -v g=$((g1 - g0)) -v s=$((s1 - s0)) -v w=$((w1 - w0)) \
    -v ns=$((t1 - t0)) -v n="$name" 'BEGIN {
      printf "idle cpu: %-12s %.3f%% of one core over %.1f s", n, 100 * c / ns, ns / 1e9
      printf " (game thread %.3f%%, sound %.3f%%, window %.3f%%)\n", 100 * g / ns, 100 * s / ns, 100 * w / ns
    }'
  shares[$name]+=" $(awk -v c=$((c1 - c0)) -v ns=$((t1 - t0)) 'BEGIN {printf "%.3f", 100 * c / ns}')"
done
done
if [ "$runs" -gt 1 ]; then
  for name in title instructions points angle velocity game-over text-screen; do
    # shellcheck disable=SC2086
    printf 'idle cpu, median of %s: %-12s %s%% of one core\n' "$runs" "$name" "$(median ${shares[$name]})"
  done
fi
