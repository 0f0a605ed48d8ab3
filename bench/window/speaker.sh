#!/usr/bin/env bash
# The speaker as a player hears it: a seeded demo (bells on buildings, a sweep
# for each hit) played in a window on Xvfb with SDL's disk audio driver writing
# every sample the game makes, then measured by speaker_measure.py.
# With SPEAKER_PULSE=unix:/path/to/socket the game plays to that PulseAudio
# server instead, and the recording comes from its sink "null" (a null sink at
# 48 kHz, mono) through parec. SPEAKER_LOAD=N keeps N busy loops running meanwhile.
# Usage: bench/window/speaker.sh [seed] [keys]
set -euo pipefail
source "$(dirname "$0")/common.sh"
seed="${1:-30}"
keys="${2:-d3\\r}"
work="$(mktemp -d)"
# The demo ends at the game-over box, a key wait; the headless run of the same
# seed and keys says when, in its virtual time.
"$DSKDUEL" --headless --seed "$seed" --keys "$keys" --sound-log "$work/headless.log" 2>/dev/null || true
virtual_ms="$(awk '$2 == "end" {print $1}' "$work/headless.log")"
start_xvfb
loads=()
for _ in $(seq 1 "${SPEAKER_LOAD:-0}"); do
  (while :; do :; done) &
  loads+=($!)
done
recorder=""
if [ -n "${SPEAKER_PULSE:-}" ]; then
  export PULSE_SERVER="$SPEAKER_PULSE" SDL_AUDIODRIVER=pulseaudio
  parec -d null.monitor --rate=48000 --channels=1 --format=s16le --latency-msec=10 \
    >"$work/samples.raw" &
  recorder=$!
else
  export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/samples.raw"
fi
"$DSKDUEL" --scale 1 --seed "$seed" --keys "$keys" --sound-log "$work/sound.log" >/dev/null 2>&1 &
game=$!
sleep "$(( virtual_ms / 1000 + 15 ))"
# SIGTERM ends the run the way closing the window does, and the sound log is written.
kill -TERM "$game"
wait "$game" || true
for pid in "${loads[@]}" $recorder; do
  kill "$pid"
  wait "$pid" 2>/dev/null || true
done
python3 "$(dirname "$0")/speaker_measure.py" "$work/samples.raw" "$work/sound.log"
[ -n "${DD_KEEP:-}" ] && echo "kept: $work" || rm -rf "$work"
