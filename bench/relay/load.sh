#!/usr/bin/env bash
# One relay process, ROOMS rooms (two connections each) held idle, then playing
# a key a second each way: the relay's CPU share of one core and memory per
# connection from /proc, the forwarding delay from the load program. The relay
# has one thread, so it can never use more than one core; it is not pinned to
# one, as a pinned process waits for that core behind whatever else runs there.
#   bench/relay/load.sh [BUILD_DIR [ROOMS [IDLE_S [PLAY_S]]]]   (default build 10000 10 20)
set -euo pipefail
build="${1:-build}"
rooms="${2:-10000}"
idle="${3:-10}"
play="${4:-20}"
# 20,000 connections need more descriptors than a shell's default; the relay's
# own defaults stay as they are. Where the hard limit is lower, the rooms are
# cut to what fits and the run says so: each process, the relay and the load
# program, holds one descriptor a connection and about a dozen of its own
# (standard streams, event loops, timers, the listening socket).
ulimit -n 65536 2>/dev/null || ulimit -n "$(ulimit -Hn)"
fits=$(( ($(ulimit -n) - 20) / 2 ))
if [ "$rooms" -gt "$fits" ]; then
  echo "load: only $(ulimit -n) descriptors a process here: $fits rooms instead of $rooms"
  rooms="$fits"
fi
port=$((20000 + RANDOM % 20000))
"$build/dskduel-relay" --port "$port" --max-per-address 100000 >/dev/null &
relay=$!
trap 'kill $relay 2>/dev/null; wait $relay 2>/dev/null || true' EXIT
sleep 0.5
ticks="$(getconf CLK_TCK)"
cpu() { awk '{print $14 + $15}' "/proc/$relay/stat"; }
# Nanoseconds the relay's thread has waited for a free core: on a shared
# machine, the part of the delay that is not the relay's own doing.
waited() { awk '{print $2}' "/proc/$relay/schedstat"; }
rss() { awk '/VmRSS/ {print $2}' "/proc/$relay/status"; }
base_rss="$(rss)"
"$build/dskduel_relay_load" "$port" "$rooms" "$idle" "$play" | while IFS= read -r line; do
  echo "$line"
  case "$line" in
    idle:*) echo "relay memory: $(( ($(rss) - base_rss) * 1024 / (2 * rooms) )) bytes a connection ($(rss) KB resident)"
            c0="$(cpu)"; sleep "$idle"; c1="$(cpu)"
            echo "relay CPU idle: $(awk -v a="$c0" -v b="$c1" -v t="$ticks" -v s="$idle" 'BEGIN {printf "%.1f", 100 * (b - a) / t / s}')% of one core" ;;
    playing:*) c0="$(cpu)"; w0="$(waited)"; sleep "$play"; c1="$(cpu)"; w1="$(waited)"
            echo "relay CPU playing: $(awk -v a="$c0" -v b="$c1" -v t="$ticks" -v s="$play" 'BEGIN {printf "%.1f", 100 * (b - a) / t / s}')% of one core"
            echo "relay waiting for a free core: $(awk -v a="$w0" -v b="$w1" -v s="$play" 'BEGIN {printf "%.1f", 100 * (b - a) / 1e9 / s}')% of the time; load average $(cut -d' ' -f1 /proc/loadavg) on $(nproc) cores" ;;
  esac
done
