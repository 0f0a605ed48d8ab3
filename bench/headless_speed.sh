#!/usr/bin/env bash
# Headless throughput from a fresh process: seeded 9-point demos, each run as
# `dskduel --headless --seed N --keys 'd9\r'`, its wall time (process start and
# end included) against the virtual time the game played, which the same run
# with --sound-log reports on its "end" line. Goal: a median of at least
# 10,000 times real time. Usage: bench/headless_speed.sh [seeds] [rounds]
set -euo pipefail
DSKDUEL="${DSKDUEL:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build/dskduel}"
if [ ! -x "$DSKDUEL" ]; then
  echo "no dskduel at $DSKDUEL (build it first, or set DSKDUEL)" >&2
  exit 2
fi
seeds="${1:-20}"
rounds="${2:-1}"
keys='d9\r'

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
declare -A virtual_ms
for seed in $(seq 1 "$seeds"); do
  "$DSKDUEL" --headless --seed "$seed" --keys "$keys" --sound-log "$work/log" >/dev/null 2>&1 || true
  virtual_ms[$seed]="$(awk '$2 == "end" {print $1}' "$work/log")"
done

# Median, minimum and maximum of whole numbers.
summary() {
  local sorted n median
  sorted=($(printf '%s\n' "$@" | sort -n))
  n=${#sorted[@]}
  if ((n % 2)); then median=${sorted[n / 2]}; else median=$(((sorted[n / 2 - 1] + sorted[n / 2]) / 2)); fi
  echo "median ${median}, min ${sorted[0]}, max ${sorted[n - 1]}"
}

# Timed by bash itself (no timer process in between): wall, user and system
# seconds to the millisecond. The CPU figure says what the wall figure would be
# on a machine with a core to spare.
TIMEFORMAT='%R %U %S'
walls=()
cpus=()
for _ in $(seq 1 "$rounds"); do
  for seed in $(seq 1 "$seeds"); do
    read -r real user sys < <({ time "$DSKDUEL" --headless --seed "$seed" --keys "$keys" >/dev/null 2>&1; } 2>&1)
    v="${virtual_ms[$seed]}"
    walls+=("$(awk -v v="$v" -v s="$real" 'BEGIN {printf "%.0f", v / 1000 / (s > 0.0005 ? s : 0.0005)}')")
    cpus+=("$(awk -v v="$v" -v u="$user" -v s="$sys" 'BEGIN {c = u + s; printf "%.0f", v / 1000 / (c > 0.0005 ? c : 0.0005)}')")
  done
done
echo "headless speed: ${#walls[@]} runs of a 9-point demo from a fresh process, times real time:"
echo "  by wall time: $(summary "${walls[@]}")"
echo "  by CPU time:  $(summary "${cpus[@]}")"
