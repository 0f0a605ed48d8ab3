#!/usr/bin/env bash
# How long a signal takes to end a window run: from the kill to the process
# gone, with its files written. Four cases: the display server answering, the
# display server frozen (SIGSTOP) at the title's key wait, frozen before the
# game starts, so that the window is still opening when the signal comes, and a
# sound server that takes the connection but never answers.
# Goal: 200 ms at most in each. Prints each case's median and largest.
# Usage: bench/window/endings.sh [runs]
set -euo pipefail
source "$(dirname "$0")/common.sh"
runs="${1:-10}"
out="$(mktemp -d)"
trap 'kill -CONT "$XVFB_PID" 2>/dev/null || true; stop_xvfb; rm -rf "$out"' EXIT

# Starts the game, brings it to the case's moment, signals it and prints the
# milliseconds from the signal to its end, and its exit code.
one_run() {
  local case="$1" pid
  if [ "$case" = opening ]; then kill -STOP "$XVFB_PID"; fi
  local sound=()
  if [ "$case" = silent-sound ]; then
    sound=(env SDL_AUDIODRIVER=pulseaudio PULSE_SERVER="unix:$out/silent.sock" PULSE_COOKIE="$out/cookie")
  fi
  "${sound[@]}" "$DSKDUEL" --scale 1 --seed 1 --screenshot "$out/s.png" --text-dump "$out/s.txt" \
    --sound-log "$out/s.log" >/dev/null 2>"$out/err" &
  pid=$!
  if [ "$case" = opening ]; then
    sleep 0.3
  else
    [ -n "$(wait_for_window)" ] || { echo "no window" >&2; kill -KILL "$pid"; exit 2; }
    sleep 0.3
    if [ "$case" = frozen ]; then kill -STOP "$XVFB_PID"; sleep 0.1; fi
  fi
  local start end code=0
  start=$(now_ns)
  kill -TERM "$pid"
  wait "$pid" || code=$?
  end=$(now_ns)
  kill -CONT "$XVFB_PID"
  [ -s "$out/s.png" ] || { echo "$case: no screenshot" >&2; exit 2; }
  echo "$(((end - start) / 1000000)) $code"
}

start_xvfb
# The silent sound server: it listens, so connecting succeeds, but never accepts.
python3 -c 'import socket, sys, time
s = socket.socket(socket.AF_UNIX); s.bind(sys.argv[1]); s.listen(64); time.sleep(3600)' "$out/silent.sock" &
silent=$!
trap 'kill "$silent" 2>/dev/null; kill -CONT "$XVFB_PID" 2>/dev/null || true; stop_xvfb; rm -rf "$out"' EXIT
for case in answering frozen opening silent-sound; do
  times=()
  for _ in $(seq 1 "$runs"); do
    read -r ms code < <(one_run "$case")
    [ "$code" = 255 ] || echo "$case: exit code $code" >&2
    times+=("$ms")
  done
  largest=$(printf '%s\n' "${times[@]}" | sort -g | tail -1)
  echo "$case: median $(median "${times[@]}") ms, largest $largest ms over $runs runs"
done
