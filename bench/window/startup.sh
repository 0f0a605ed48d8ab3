#!/usr/bin/env bash
# Start-up: from starting a program to its window showing a picture (the first
# look at the window that finds it not all black), for dskduel (its title
# screen) and for a minimal SDL2 program that shows one 640 x 480 frame, run in
# turn under the same Xvfb. A small X client, built here from first_frame.c,
# starts each program and looks every millisecond. Goal: dskduel at most 1.2
# times the minimal program. Usage: bench/window/startup.sh [runs]
set -euo pipefail
source "$(dirname "$0")/common.sh"
runs="${1:-10}"

work="$(mktemp -d)"
here="$(dirname "$0")"
cc -O2 -o "$work/first_frame" "$here/first_frame.c" -lX11 -lXext
# shellcheck disable=SC2046
cc -O2 -o "$work/minimal_window" "$here/minimal_window.c" $(pkg-config --cflags --libs sdl2)
start_xvfb
ours=()
minimal=()
ratios=()
for _ in $(seq 1 "$runs"); do
  m="$("$work/first_frame" MinimalWindow "$work/minimal_window" MinimalWindow)"
  o="$("$work/first_frame" DisketteDuel "$DSKDUEL" --scale 1 --seed 1)"
  minimal+=("$m")
  ours+=("$o")
  ratios+=("$(awk -v o="$o" -v m="$m" 'BEGIN {printf "%.3f", o / m}')")
done
rm -rf "$work"
echo "start-up to the first picture, ms: dskduel ${ours[*]}; minimal ${minimal[*]}"
echo "start-up, median of ${runs}: dskduel $(median "${ours[@]}") ms, minimal SDL2 window $(median "${minimal[@]}") ms"
echo "start-up, dskduel / minimal, median of the paired ratios: $(median "${ratios[@]}")"
