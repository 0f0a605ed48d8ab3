#!/usr/bin/env bash
# Start-up: from starting a program to its window showing a picture (the first
# look at the window that finds it not all black), for dskduel (its title
# screen) and for a minimal SDL2 program that shows one 640 x 480 frame, run in
# turn under the same Xvfb. A small X client, built here from first_frame.c,
# starts each program and looks every millisecond. Goal: dskduel at most 1.2
# times the minimal program. Usage: bench/window/startup.sh [runs]
#
# Like with like: both windows are 640 x 480 (--scale 1; left to itself the game
# fits the desktop, 1280 x 960 on this 1280 x 1024 screen), both are drawn by
# SDL's software path, and both are seen by the same looks at the window. The
# game reads and writes its settings in a folder of the run's own, so a
# player's saved full screen or scale changes nothing and is not overwritten.
# The minimal program does nothing about D-Bus: SDL tries to start a bus of its
# own (dbus-launch) when none is named, which the game avoids. With
# STARTUP_MINIMAL_NO_DBUS=1 the minimal program runs with the bus disabled too.
set -euo pipefail
source "$(dirname "$0")/common.sh"
runs="${1:-10}"

work="$(mktemp -d)"
here="$(dirname "$0")"
cc -O2 -o "$work/first_frame" "$here/first_frame.c" -lX11 -lXext
# shellcheck disable=SC2046
cc -O2 -o "$work/minimal_window" "$here/minimal_window.c" $(pkg-config --cflags --libs sdl2)
mkdir -p "$work/config"
minimal_env=()
[ "${STARTUP_MINIMAL_NO_DBUS:-0}" = 1 ] && minimal_env=(DBUS_SESSION_BUS_ADDRESS=disabled:)
start_xvfb
ours=()
minimal=()
ratios=()
for _ in $(seq 1 "$runs"); do
  m="$(env "${minimal_env[@]}" "$work/first_frame" MinimalWindow "$work/minimal_window" MinimalWindow)"
  o="$(XDG_CONFIG_HOME="$work/config" "$work/first_frame" DisketteDuel "$DSKDUEL" --scale 1 --seed 1)"
  minimal+=("$m")
  ours+=("$o")
  ratios+=("$(awk -v o="$o" -v m="$m" 'BEGIN {printf "%.3f", o / m}')")
done
rm -rf "$work"
# The quartiles of the numbers given as arguments.
quartiles() {
  printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {printf "%s-%s", a[int((NR+3)/4)], a[int((3*NR+3)/4)]}'
}
echo "start-up to the first picture, ms: dskduel ${ours[*]}; minimal ${minimal[*]}"
echo "start-up, median of ${runs}: dskduel $(median "${ours[@]}") ms, minimal SDL2 window $(median "${minimal[@]}") ms"
echo "start-up, dskduel / minimal, median of the paired ratios: $(median "${ratios[@]}") (quartiles $(quartiles "${ratios[@]}"))"
