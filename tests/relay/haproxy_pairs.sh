#!/usr/bin/env bash
# Three relay processes behind HAProxy on 127.0.0.1, routing each connection by
# its room code, and PAIRS headless matches played through it at once: every
# pair must meet (both players of a room on one relay) and each side's files
# must equal a one-keyboard run's.
#   tests/relay/haproxy_pairs.sh BUILD_DIR [PAIRS]
set -euo pipefail
build="$1"
pairs="${2:-300}"
work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A relay on a free port, its port read from its first line. Started here, not in
# a subshell, so that its process is the one stopped at the end.
ports=()
for n in 1 2 3; do
  "$build/dskduel-relay" --port 0 --max-per-address 100000 >"$work/relay$n.out" 2>&1 &
  pids+=($!)
done
for n in 1 2 3; do
  for _ in $(seq 100); do
    grep -q 'port' "$work/relay$n.out" 2>/dev/null && break
    sleep 0.05
  done
  ports+=("$(sed -n 's/.* port \([0-9]*\)$/\1/p' "$work/relay$n.out")")
done
front=$((30000 + RANDOM % 20000))
cat >"$work/haproxy.cfg" <<CFG
global
  maxconn 2000
defaults
  mode http
  timeout connect 5s
  timeout client 60s
  timeout server 60s
  timeout tunnel 120s
frontend dskduel
  bind 127.0.0.1:$front
  default_backend relays
backend relays
  balance uri depth 2
  hash-type consistent
  server relay1 127.0.0.1:${ports[0]}
  server relay2 127.0.0.1:${ports[1]}
  server relay3 127.0.0.1:${ports[2]}
CFG
haproxy -f "$work/haproxy.cfg" -db >"$work/haproxy.out" 2>&1 &
pids+=($!)
up=0
for _ in $(seq 100); do
  if (exec 3<>"/dev/tcp/127.0.0.1/$front") 2>/dev/null; then up=1; break; fi
  sleep 0.05
done
if [ "$up" = 0 ]; then
  echo "HAProxy did not start:"
  cat "$work/haproxy.out"
  exit 1
fi

# A two-point demo: the host's keys drive it, the joiner watches.
seeds=(3 5 8 13)
for seed in "${seeds[@]}"; do
  "$build/dskduel" --headless --seed "$seed" --keys 'd1\rxx' --text-dump "$work/one$seed.txt" \
    --sound-log "$work/one$seed.log" --screenshot "$work/one$seed.png"
done

play_pair() {
  local i="$1" seed="${seeds[$(($1 % ${#seeds[@]}))]}" dir="$work/pair$1"
  mkdir -p "$dir"
  : >"$dir/host.err"
  "$build/dskduel" --headless --seed "$seed" --keys 'd1\rxx' --relay "ws://127.0.0.1:$front" --host \
    --text-dump "$dir/host.txt" --sound-log "$dir/host.log" --screenshot "$dir/host.png" \
    2>"$dir/host.err" &
  local host=$!
  local code=""
  # Hundreds of games start at once: a busy machine may take a while to open each room.
  for _ in $(seq 1200); do
    code="$(sed -n 's/.*--join \([0-9A-Z]*\)$/\1/p' "$dir/host.err" | head -n 1)"
    [ -n "$code" ] && break
    sleep 0.05
  done
  if [ -z "$code" ]; then
    kill "$host" 2>/dev/null
    echo "pair $i: the host named no room within a minute: $(tail -n 2 "$dir/host.err")"
    return 1
  fi
  "$build/dskduel" --headless --keys 'ab' --relay "ws://127.0.0.1:$front" --join "$code" \
    --text-dump "$dir/join.txt" --sound-log "$dir/join.log" --screenshot "$dir/join.png" \
    2>"$dir/join.err" || { echo "$?" >"$dir/join.code"; kill "$host" 2>/dev/null; }
  wait "$host" || echo "$?" >"$dir/host.code"
  for side in host join; do
    if [ -f "$dir/$side.code" ]; then
      echo "pair $i: the $side ended with $(cat "$dir/$side.code"): $(tail -n 1 "$dir/$side.err")"
      return 1
    fi
    for ext in txt log png; do
      cmp -s "$dir/$side.$ext" "$work/one$seed.$ext" || { echo "pair $i: the $side's .$ext differs"; return 1; }
    done
  done
}

failed=0
running=()
for i in $(seq "$pairs"); do
  play_pair "$i" >"$work/result$i" 2>&1 &
  running+=($!)
done
for pid in "${running[@]}"; do wait "$pid" || failed=$((failed + 1)); done
if [ "$failed" -gt 0 ]; then
  cat "$work"/result* | head -n 20
  echo "$failed of $pairs pairs failed"
  exit 1
fi
# Had the proxy spread one room's two connections over two relays, its pair
# would never have met: every pair meeting is the routing by room code.
echo "$pairs pairs through 3 relays behind HAProxy: every one equal to one keyboard"
