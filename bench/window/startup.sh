#!/usr/bin/env bash
# Start-up: from starting dskduel to its window showing the title screen (the
# first grab of the window that is not all black). Goal: under 150 ms.
# The figure includes the time xdotool and xwd take to look, so it is an upper bound.
# Usage: bench/window/startup.sh [runs]
set -euo pipefail
source "$(dirname "$0")/common.sh"
runs="${1:-10}"

start_xvfb
times=()
for _ in $(seq 1 "$runs"); do
  t0="$(now_ns)"
  "$DSKDUEL" --scale 1 --seed 1 >/dev/null &
  pid=$!
  id="$(wait_for_window)"
  shown=""
  for _ in $(seq 1 2000); do
    # Any byte that is not zero in the pixels: something has been drawn.
    if [ -n "$id" ] && [ "$(xwd -id "$id" -silent 2>/dev/null | tail -c 1228800 | tr -d '\000' | head -c 1 | wc -c)" -gt 0 ]; then
      shown="$(now_ns)"
      break
    fi
  done
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  [ -n "$shown" ] && times+=("$(( (shown - t0) / 1000000 ))")
done
echo "start-up to title shown, ms: ${times[*]}"
echo "start-up to title shown, median of ${#times[@]}: $(median "${times[@]}") ms"
