#!/usr/bin/env bash
# One relay process on one core, ROOMS rooms (two connections each) held idle,
# then playing a key a second each way: the relay's CPU share and memory per
# connection from /proc, the forwarding delay from the load program.
#   bench/relay/load.sh [BUILD_DIR [ROOMS [IDLE_S [PLAY_S]]]]   (default build 10000 10 20)
set -euo pipefail
build="${1:-build}"
rooms="${2:-10000}"
idle="${3:-10}"
play="${4:-20}"
# 20,000 connections need more descriptors than a shell's default; the relay's
# own defaults stay as they are. Where the hard limit is lower, the rooms are
# cut to what fits and the run says so.
ulimit -n 65536 2>/dev/null || ulimit -n "$(ulimit -Hn)"
fits=$(( ($(ulimit -n) - 64) / 2 ))
if [ "$rooms" -gt "$fits" ]; then
  echo "load: only $(ulimit -n) descriptors a process here: $fits rooms instead of $rooms"
  rooms="$fits"
fi
port=$((20000 + RANDOM % 20000))
taskset -c 0 "$build/dskduel-relay" --port "$port" --max-per-address 100000 >/dev/null &
relay=$!
trap 'kill $relay 2>/dev/null; wait $relay 2>/dev/null || true' EXIT
sleep 0.5
ticks="$(getconf CLK_TCK)"
cpu() { awk '{print $14 + $15}' "/proc/$relay/stat"; }
rss() { awk '/VmRSS/ {print $2}' "/proc/$relay/status"; }
base_rss="$(rss)"
taskset -c 1-7 "$build/dskduel_relay_load" "$port" "$rooms" "$idle" "$play" | while IFS= read -r line; do
  echo "$line"
  case "$line" in
    idle:*) echo "relay memory: $(( ($(rss) - base_rss) * 1024 / (2 * rooms) )) bytes a connection ($(rss) KB resident)"
            c0="$(cpu)"; sleep "$idle"; c1="$(cpu)"
            echo "relay CPU idle: $(awk -v a="$c0" -v b="$c1" -v t="$ticks" -v s="$idle" 'BEGIN {printf "%.1f", 100 * (b - a) / t / s}')% of one core" ;;
    playing:*) c0="$(cpu)"; sleep "$play"; c1="$(cpu)"
            echo "relay CPU playing: $(awk -v a="$c0" -v b="$c1" -v t="$ticks" -v s="$play" 'BEGIN {printf "%.1f", 100 * (b - a) / t / s}')% of one core" ;;
  esac
done
