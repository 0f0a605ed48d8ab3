#!/usr/bin/env bash
# The speaker as a player hears it: a seeded demo (bells on buildings, a sweep
# for each hit) played in a window on Xvfb with SDL's disk audio driver writing
# every sample the game makes, then measured by speaker_measure.py.
# With SPEAKER_PULSE=start the game plays to a PulseAudio server of its own
# (started here, with a null sink "null" at 48 kHz mono); with
# SPEAKER_PULSE=unix:/path/to/socket, to that server, which must have such a
# sink. The recording then comes from the sink's monitor through monitor_record
# (built here), which says when each sample was heard on the steady clock, and
# clock_origin.so (preloaded) says where the sound log's clock starts: the
# measure gives each sound's time from its event. SPEAKER_LOAD=N keeps N busy
# loops running meanwhile, and SPEAKER_FUZZERS=N as many runs of the whole-game
# fuzzer (DD_FUZZER, by default build-fuzz/fuzz/dskduel_fuzz, built as
# scripts/test.sh builds it). A wake probe (wake_probe.c) runs beside the game
# and says how long the machine kept a waiting thread from running: a break
# where the probe saw a stall longer than the queue is the machine's, not the
# game's. DD_KEEP=1 keeps the work folder.
# Usage: bench/window/speaker.sh [seed] [keys]
set -euo pipefail
source "$(dirname "$0")/common.sh"
here="$(cd "$(dirname "$0")" && pwd)"
seed="${1:-30}"
keys="${2:-d3\\r}"
work="$(mktemp -d)"
# The demo ends at the game-over box, a key wait; the headless run of the same
# seed and keys says when, in its virtual time.
"$DSKDUEL" --headless --seed "$seed" --keys "$keys" --sound-log "$work/headless.log" 2>/dev/null || true
virtual_ms="$(awk '$2 == "end" {print $1}' "$work/headless.log")"
start_xvfb
server=""
recorder=""
preload=()
timing=()
if [ -n "${SPEAKER_PULSE:-}" ]; then
  cc -O2 -o "$work/monitor_record" "$here/monitor_record.c" -lpulse-simple -lpulse
  cc -O2 -shared -fPIC -o "$work/clock_origin.so" "$here/clock_origin.c" -ldl
  pulse="$SPEAKER_PULSE"
  if [ "$pulse" = start ]; then
    mkdir -p "$work/pulse"
    printf '%s\n' "load-module module-null-sink sink_name=null rate=48000 channels=1" \
      "load-module module-native-protocol-unix auth-anonymous=1 socket=$work/pulse/native" \
      "set-default-sink null" >"$work/pulse/default.pa"
    HOME="$work/pulse" XDG_RUNTIME_DIR="$work/pulse" pulseaudio -n -F "$work/pulse/default.pa" \
      --daemonize=no --exit-idle-time=-1 --use-pid-file=no --log-level=debug --log-time \
      --log-target="file:$work/pulse/server.log" >/dev/null 2>&1 &
    server=$!
    pulse="unix:$work/pulse/native"
    for _ in $(seq 1 100); do
      [ -S "$work/pulse/native" ] && break
      sleep 0.05
    done
    # For diagnosis: SPEAKER_SERVER_RT=1 puts every thread of the server into
    # real-time round-robin, so that a break left over is not the server's.
    if [ -n "${SPEAKER_SERVER_RT:-}" ]; then
      for task in /proc/"$server"/task/*; do chrt -r -p 5 "${task##*/}" >/dev/null; done
    fi
  fi
  export PULSE_SERVER="$pulse" SDL_AUDIODRIVER=pulseaudio
  "$work/monitor_record" null.monitor "$work/samples.raw" "$work/times.txt" &
  recorder=$!
  preload=(env LD_PRELOAD="$work/clock_origin.so" DD_CLOCK_ORIGIN_FILE="$work/origin.txt")
  timing=("$work/times.txt" "$work/origin.txt")
else
  export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/samples.raw"
fi
cc -O2 -o "$work/wake_probe" "$here/wake_probe.c"
loads=()
for _ in $(seq 1 "${SPEAKER_LOAD:-0}"); do
  (while :; do :; done) &
  loads+=($!)
done
fuzzer="${DD_FUZZER:-$here/../../build-fuzz/fuzz/dskduel_fuzz}"
for n in $(seq 1 "${SPEAKER_FUZZERS:-0}"); do
  mkdir -p "$work/corpus$n"
  "$fuzzer" -seed="$n" -timeout=60 -rss_limit_mb=4096 "$work/corpus$n" >/dev/null 2>&1 &
  loads+=($!)
done
"${preload[@]}" "$DSKDUEL" --scale 1 --seed "$seed" --keys "$keys" --sound-log "$work/sound.log" >/dev/null 2>"$work/game.err" &
game=$!
"$work/wake_probe" "$work/stalls.txt" >"$work/probe.txt" &
probe=$!
if [ -n "$server" ]; then
  # What the server made of the game's stream, once it plays.
  (sleep 5; pactl list sinks; pactl list sink-inputs) >"$work/pulse/streams.txt" 2>&1 &
fi
sleep "$(( virtual_ms / 1000 + 15 ))"
# SIGTERM ends the run the way closing the window does, and the sound log is written.
kill -TERM "$game"
wait "$game" || true
kill -TERM "$probe"
wait "$probe" || true
for pid in "${loads[@]}" $recorder $server; do
  kill "$pid"
  wait "$pid" 2>/dev/null || true
done
[ "${#timing[@]}" -gt 0 ] && timing+=("$work/stalls.txt")
python3 "$here/speaker_measure.py" "$work/samples.raw" "$work/sound.log" "${timing[@]}"
cat "$work/probe.txt"
if [ -n "$server" ]; then
  # An underrun in the last 50 ms before the stream is freed is the device
  # closing after its half second of silence (the game stops writing first):
  # not heard, and counted apart.
  echo "server: $(awk -F'[(|]' '/Implicit underrun/ {u[++n] = $2 + 0}
      /Freeing input/ {for (; i < n; ) if ($2 - u[++i] < 0.05) c++; else p++}
      END {p += n - i; printf "%d underruns while a stream played, %d at its closing", p, c}' \
      "$work/pulse/server.log");" \
    "$(grep -E '^\s*(Latency|Buffer Latency|Sink Latency):' "$work/pulse/streams.txt" | tr -s ' \t' ' ' | tr '\n' ';')"
fi
[ -n "${DD_KEEP:-}" ] && echo "kept: $work" || rm -rf "$work"
