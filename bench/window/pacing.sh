#!/usr/bin/env bash
# Pacing: a seeded demo match played in a window with its keys typed ahead,
# its wall time divided by the virtual time the headless runner reports for the
# same seed and keys (the "end" line of --sound-log). Goal: at most 1.05.
# Usage: bench/window/pacing.sh [runs] [seed] [keys]
set -euo pipefail
source "$(dirname "$0")/common.sh"
runs="${1:-3}"
seed="${2:-30}"
# A demo to 2 points (29 s), a key for the game-over box and one for the closing screen.
keys="${3:-d2\\rxy}"

work="$(mktemp -d)"
"$DSKDUEL" --headless --seed "$seed" --keys "$keys" --sound-log "$work/headless.log" >/dev/null
virtual_ms="$(awk '$2 == "end" {print $1}' "$work/headless.log")"

start_xvfb
ratios=()
walls=()
for _ in $(seq 1 "$runs"); do
  t0="$(now_ns)"
  "$DSKDUEL" --scale 1 --seed "$seed" --keys "$keys" >/dev/null
  t1="$(now_ns)"
  wall_ms=$(( (t1 - t0) / 1000000 ))
  walls+=("$wall_ms")
  ratios+=("$(awk -v w="$wall_ms" -v v="$virtual_ms" 'BEGIN {printf "%.4f", w / v}')")
done
rm -rf "$work"
echo "pacing: seed $seed, keys '$keys': virtual ${virtual_ms} ms; window wall ms: ${walls[*]}"
echo "pacing: wall / virtual, median of $runs: $(median "${ratios[@]}") (runs: ${ratios[*]})"
