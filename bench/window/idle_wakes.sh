#!/usr/bin/env bash
# A window at rest: how often each of its threads wakes, and how much memory it
# holds, for dskduel at its title (a key wait) and for the minimal SDL2 window
# of minimal_window.c, run in turn under one Xvfb. Each is left to settle, then
# its threads' context switches (voluntary and not, from
# /proc/PID/task/*/status) are counted over a span; every switch away from a
# thread that sleeps is one wake of it. Its memory is read at the end of the
# span: VmRSS; RssAnon, the part no other process can share (heap, stacks,
# pictures); and Pss from smaps_rollup (the shared libraries' pages split
# among the processes that map them, so it moves with whatever else runs).
# Goals: dskduel wakes 0 times a second; its resident memory at most 1.2 times
# the minimal window's.
# Usage: bench/window/idle_wakes.sh [rounds] [seconds] [settle seconds]
#   (default 3 rounds of 10 s after 2 s)
#
# Like with like, as in startup.sh: both windows 640 x 480 drawn by SDL's
# software path; both with the bus disabled (DBUS_SESSION_BUS_ADDRESS=
# disabled:, which the game sets for itself when no bus is named) and SDL's
# dummy sound driver (common.sh). The game reads and writes its settings in a
# folder of the run's own.
set -euo pipefail
source "$(dirname "$0")/common.sh"
rounds="${1:-3}"
seconds="${2:-10}"
settle="${3:-2}"

work="$(mktemp -d)"
here="$(dirname "$0")"
# shellcheck disable=SC2046
cc -O2 -o "$work/minimal_window" "$here/minimal_window.c" $(pkg-config --cflags --libs sdl2)
mkdir -p "$work/config"

# The id of the first window named $1 once it exists (waits up to 10 s).
wait_for_named() {
  local id=""
  for _ in $(seq 1 2000); do
    id="$(xdotool search --name "^$1\$" 2>/dev/null | head -1 || true)"
    [ -n "$id" ] && break
    sleep 0.005
  done
  echo "$id"
}

# Each thread's switches so far, one "tid name count" line a thread.
switches() {
  local task name v n
  for task in /proc/"$1"/task/*; do
    read -r name <"$task/comm" 2>/dev/null || continue
    v="$(awk '/^voluntary_ctxt_switches/ {print $2}' "$task/status" 2>/dev/null || true)"
    n="$(awk '/^nonvoluntary_ctxt_switches/ {print $2}' "$task/status" 2>/dev/null || true)"
    [ -n "$v" ] && echo "${task##*/} ${name// /_} $((v + n))"
  done
}

# Runs one program (its window named $1, the rest its command) through a span;
# prints "wakes_per_second rss_kb anon_kb pss_kb", then a "thread name wakes"
# line for every thread.
measure() {
  local title="$1"
  shift
  "$@" >/dev/null 2>&1 &
  local pid=$!
  if [ -z "$(wait_for_named "$title")" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    echo "no window named $title" >&2
    exit 1
  fi
  sleep "$settle"
  switches "$pid" >"$work/before"
  local t0 t1
  t0="$(now_ns)"
  sleep "$seconds"
  switches "$pid" >"$work/after"
  t1="$(now_ns)"
  local rss anon pss
  rss="$(awk '/^VmRSS/ {print $2}' /proc/"$pid"/status)"
  anon="$(awk '/^RssAnon/ {print $2}' /proc/"$pid"/status)"
  pss="$(awk '/^Pss:/ {print $2}' /proc/"$pid"/smaps_rollup)"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  # A thread that began during the span counts from 0.
  awk -v ns=$((t1 - t0)) -v rss="$rss" -v anon="$anon" -v pss="$pss" '
    NR == FNR {before[$1] = $3; next}
    {d = $3 - ($1 in before ? before[$1] : 0); total += d; line[++n] = $1 " " $2 " " d}
    END {
      printf "%.3f %d %d %d\n", total / (ns / 1e9), rss, anon, pss
      for (i = 1; i <= n; ++i) print line[i]
    }' "$work/before" "$work/after"
}

start_xvfb
ours_wakes=()
minimal_wakes=()
rss_ratios=()
pss_ratios=()
ours_rss=()
minimal_rss=()
ours_pss=()
minimal_pss=()
ours_anon=()
minimal_anon=()
load_before="$(cut -d' ' -f1-3 /proc/loadavg)"
for round in $(seq 1 "$rounds"); do
  m="$(measure MinimalWindow env DBUS_SESSION_BUS_ADDRESS=disabled: "$work/minimal_window" MinimalWindow)"
  o="$(measure DisketteDuel env XDG_CONFIG_HOME="$work/config" "$DSKDUEL" --scale 1 --seed 1)"
  read -r mw mr ma mp <<<"$(head -1 <<<"$m")"
  read -r ow orss oa op <<<"$(head -1 <<<"$o")"
  minimal_anon+=("$ma")
  ours_anon+=("$oa")
  minimal_wakes+=("$mw")
  ours_wakes+=("$ow")
  minimal_rss+=("$mr")
  ours_rss+=("$orss")
  minimal_pss+=("$mp")
  ours_pss+=("$op")
  rss_ratios+=("$(awk -v a="$orss" -v b="$mr" 'BEGIN {printf "%.3f", a / b}')")
  pss_ratios+=("$(awk -v a="$op" -v b="$mp" 'BEGIN {printf "%.3f", a / b}')")
  echo "round $round: dskduel at its title: $ow wakes a second, VmRSS $orss KiB, RssAnon $oa KiB, Pss $op KiB; by thread:" \
    "$(tail -n +2 <<<"$o" | awk '{printf "%s %s: %s; ", $1, $2, $3}')"
  echo "round $round: minimal window:       $mw wakes a second, VmRSS $mr KiB, RssAnon $ma KiB, Pss $mp KiB; by thread:" \
    "$(tail -n +2 <<<"$m" | awk '{printf "%s %s: %s; ", $1, $2, $3}')"
done
load_after="$(cut -d' ' -f1-3 /proc/loadavg)"
rm -rf "$work"

quartiles() {
  printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {
    m = (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2
    printf "median %s (quartiles %s-%s)", m, a[int((NR + 3) / 4)], a[int((3 * NR + 3) / 4)]
  }'
}
echo "idle window, $rounds rounds of ${seconds} s after ${settle} s, in turn on $(nproc) processors;" \
  "load average $load_before before, $load_after after"
echo "  wakes a second, dskduel at its title: $(quartiles "${ours_wakes[@]}")   (goal 0)"
echo "  wakes a second, minimal window:       $(quartiles "${minimal_wakes[@]}")"
echo "  VmRSS KiB, dskduel / minimal:  $(quartiles "${ours_rss[@]}") / $(quartiles "${minimal_rss[@]}")"
echo "  RssAnon KiB, dskduel / minimal: $(quartiles "${ours_anon[@]}") / $(quartiles "${minimal_anon[@]}")"
echo "  Pss KiB, dskduel / minimal:    $(quartiles "${ours_pss[@]}") / $(quartiles "${minimal_pss[@]}")"
echo "  VmRSS ratio: $(quartiles "${rss_ratios[@]}");  Pss ratio: $(quartiles "${pss_ratios[@]}")   (goal at most 1.2)"
