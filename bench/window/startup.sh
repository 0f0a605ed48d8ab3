#!/usr/bin/env bash
# Start-up: from starting dskduel to its window showing the title screen (the
# first look at the window that finds it not all black). A small X client,
# built here from first_frame.c, starts the game and looks every millisecond.
# Goal: under 150 ms. Usage: bench/window/startup.sh [runs]
set -euo pipefail
source "$(dirname "$0")/common.sh"
runs="${1:-10}"

work="$(mktemp -d)"
cc -O2 -o "$work/first_frame" "$(dirname "$0")/first_frame.c" -lX11
start_xvfb
times=()
for _ in $(seq 1 "$runs"); do
  times+=("$("$work/first_frame" DisketteDuel "$DSKDUEL" --scale 1 --seed 1)")
done
rm -rf "$work"
echo "start-up to title shown, ms: ${times[*]}"
echo "start-up to title shown, median of ${#times[@]}: $(median "${times[@]}") ms"
