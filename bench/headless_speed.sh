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

# Microseconds from bash itself, so that no timer process is started in between.
now_us() { local t="$EPOCHREALTIME"; echo "${t/./}"; }

ratios=()
for _ in $(seq 1 "$rounds"); do
  for seed in $(seq 1 "$seeds"); do
    t0="$(now_us)"
    "$DSKDUEL" --headless --seed "$seed" --keys "$keys" >/dev/null 2>&1 || true
    t1="$(now_us)"
    ratios+=("$(awk -v v="${virtual_ms[$seed]}" -v us=$((t1 - t0)) 'BEGIN {printf "%.0f", v * 1000 / us}')")
  done
done
sorted=($(printf '%s\n' "${ratios[@]}" | sort -n))
n=${#sorted[@]}
if ((n % 2)); then median=${sorted[n / 2]}; else median=$(((sorted[n / 2 - 1] + sorted[n / 2]) / 2)); fi
echo "headless speed: ${n} runs of a 9-point demo, times real time: median ${median}, min ${sorted[0]}, max ${sorted[n - 1]}"
