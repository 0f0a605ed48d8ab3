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
  for _ in $(seq 200); do
    grep -q 'port' "$work/relay$n.out" 2>/dev/null && break
    sleep 0.05
  done
  ports+=("$(sed -n 's/.* port \([0-9]*\)$/\1/p' "$work/relay$n.out")")
  if [ -z "${ports[-1]}" ]; then
    echo "FAILED: relay $n named no port:"
    cat "$work/relay$n.out"
    exit 1
  fi
done

# HAProxy on a port picked at random, another one if that is taken: one that answers before
# HAProxy is up may be someone else's, and one HAProxy cannot bind ends it.
proxy() { # proxy PORT: true once HAProxy listens there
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
  bind 127.0.0.1:$1
  default_backend relays
backend relays
  balance uri depth 2
  hash-type consistent
  server relay1 127.0.0.1:${ports[0]}
  server relay2 127.0.0.1:${ports[1]}
  server relay3 127.0.0.1:${ports[2]}
CFG
  if (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; then return 1; fi
  haproxy -f "$work/haproxy.cfg" -db >"$work/haproxy.out" 2>&1 &
  proxy_pid=$!
  for _ in $(seq 200); do
    kill -0 "$proxy_pid" 2>/dev/null || break
    if (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; then return 0; fi
    sleep 0.05
  done
  kill "$proxy_pid" 2>/dev/null || true
  wait "$proxy_pid" 2>/dev/null || true
  return 1
}
front=""
for _ in 1 2 3 4 5; do
  port=$((30000 + RANDOM % 20000))
  if proxy "$port"; then
    front="$port"
    pids+=("$proxy_pid")
    break
  fi
done
if [ -z "$front" ]; then
  echo "FAILED: HAProxy did not start:"
  cat "$work/haproxy.out"
  exit 1
fi

# A two-point demo: the host's keys drive it, the joiner watches.
seeds=(3 5 8 13)
for seed in "${seeds[@]}"; do
  "$build/dskduel" --headless --seed "$seed" --keys 'd1\rxx' --text-dump "$work/one$seed.txt" \
    --sound-log "$work/one$seed.log" --screenshot "$work/one$seed.png"
done

# Why a pair failed, in a few lines the test command's log keeps: the reason, then each side's
# exit code and the end of what it said on stderr.
tell() { # tell I SEED WHY
  local dir="$work/pair$1" side
  echo "pair $1 (seed $2): $3"
  for side in host join; do
    [ -f "$dir/$side.err" ] || continue
    echo "  $side: exit $(cat "$dir/$side.code" 2>/dev/null || echo "?")"
    tail -n 3 "$dir/$side.err" | cut -c1-160 | sed 's/^/    /'
  done
}

play_pair() {
  local i="$1" seed="${seeds[$(($1 % ${#seeds[@]}))]}" dir="$work/pair$1"
  mkdir -p "$dir"
  : >"$dir/host.err"
  # The host's stderr comes through a pipe, read as it is written: hundreds of pairs
  # looking at their files over and over would take the very time their hosts need to
  # open their rooms.
  mkfifo "$dir/host.pipe"
  "$build/dskduel" --headless --seed "$seed" --keys 'd1\rxx' --relay "ws://127.0.0.1:$front" --host \
    --text-dump "$dir/host.txt" --sound-log "$dir/host.log" --screenshot "$dir/host.png" \
    2>"$dir/host.pipe" &
  local host=$!
  local code="" line
  exec 3<"$dir/host.pipe"
  # Hundreds of games start at once: a busy machine may take a while to open each room.
  local until=$((SECONDS + 60))
  while [ "$SECONDS" -lt "$until" ] && IFS= read -r -t "$((until - SECONDS))" line <&3; do
    printf '%s\n' "$line" >>"$dir/host.err"
    if [[ "$line" =~ --join\ ([0-9A-Z]+)$ ]]; then
      code="${BASH_REMATCH[1]}"
      break
    fi
  done
  # The rest of what the host says is kept for the account of a failure; its pipe stays
  # read to the end, or the host's next line would end it.
  cat <&3 >>"$dir/host.err" &
  local said=$!
  exec 3<&-
  if [ -z "$code" ]; then
    kill "$host" 2>/dev/null || true
    local hosted=0
    wait "$host" || hosted="$?"
    echo "$hosted" >"$dir/host.code"
    wait "$said" || true
    tell "$i" "$seed" "the host named no room; it ended with $hosted"
    return 1
  fi
  local joined=0
  "$build/dskduel" --headless --keys 'ab' --relay "ws://127.0.0.1:$front" --join "$code" \
    --text-dump "$dir/join.txt" --sound-log "$dir/join.log" --screenshot "$dir/join.png" \
    2>"$dir/join.err" || joined="$?"
  echo "$joined" >"$dir/join.code"
  # A host whose joiner failed has no one to play: stopped, not waited for.
  if [ "$joined" != 0 ]; then kill "$host" 2>/dev/null || true; fi
  local hosted=0
  wait "$host" || hosted="$?"
  echo "$hosted" >"$dir/host.code"
  wait "$said" || true
  if [ "$joined" != 0 ] || [ "$hosted" != 0 ]; then
    tell "$i" "$seed" "room $code: the joiner ended with $joined, the host with $hosted"
    return 1
  fi
  local side ext
  for side in host join; do
    for ext in txt log png; do
      if ! cmp -s "$dir/$side.$ext" "$work/one$seed.$ext"; then
        tell "$i" "$seed" "room $code: the $side's .$ext differs from one keyboard's"
        return 1
      fi
    done
  done
}

failed=0
running=()
for i in $(seq "$pairs"); do
  play_pair "$i" >"$work/result$i" 2>&1 &
  running+=($!)
done
i=0
for pid in "${running[@]}"; do
  i=$((i + 1))
  if ! wait "$pid"; then
    failed=$((failed + 1))
    # A pair that ended without a word still says it failed.
    [ -s "$work/result$i" ] || echo "pair $i: ended with no reason given" >"$work/result$i"
  fi
done
if [ "$failed" -gt 0 ]; then
  # The test command keeps the end of a failed step's log: a bounded account, the first few
  # pairs in full and how many failed for each reason.
  for i in $(seq "$pairs"); do cat "$work/result$i"; done >"$work/failures"
  head -n 30 "$work/failures"
  echo "why the pairs failed:"
  grep '^pair ' "$work/failures" | sed 's/^pair [0-9]*[^:]*: //; s/^room [0-9A-Z]*: //' |
    sort | uniq -c | sort -rn | head -n 5
  echo "FAILED: $failed of $pairs pairs failed"
  exit 1
fi
# Had the proxy spread one room's two connections over two relays, its pair
# would never have met: every pair meeting is the routing by room code.
echo "$pairs pairs through 3 relays behind HAProxy: every one equal to one keyboard"
