#!/usr/bin/env bash
# Three relay processes behind HAProxy on 127.0.0.1, routing each connection by
# its room code, and PAIRS headless matches played through it at once: every
# host opens its room, then every joiner joins, so that the relays hold all the
# rooms at once; every pair must meet (both players of a room on one relay) and
# each side's files must equal a one-keyboard run's. A failed pair says why.
#   tests/relay/haproxy_pairs.sh BUILD_DIR [PAIRS]
set -euo pipefail
build="$1"
pairs="${2:-300}"
work="$(mktemp -d)"
pids=()
cleanup() {
  local pid file
  # The games first, by the ids their pairs wrote down: a host left waiting for its
  # joiner would wait for ever.
  for file in "$work"/pair*/*.pid; do
    [ -f "$file" ] && read -r pid <"$file" && kill "$pid" 2>/dev/null || true
  done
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

# Every game's stderr comes through a pipe of its pair, read as it is written, and nothing
# else runs while the games play: hundreds of pairs looking at files over and over, or
# starting programs to, would take the very time the games need to meet within their limits.
# follow FD FILE UNTIL PATTERN: copies lines from FD to FILE until one matches PATTERN (0,
# with the match in BASH_REMATCH), the game closes its stderr (1) or SECONDS reaches UNTIL (2).
follow() {
  local line="" status=0
  while :; do
    [ "$SECONDS" -lt "$3" ] || return 2
    IFS= read -r -t "$(($3 - SECONDS))" line <&"$1" || status=$?
    [ "$status" -le 128 ] || return 2
    [ "$status" = 0 ] || [ -n "$line" ] || return 1
    printf '%s\n' "$line" >>"$2"
    [ "$status" = 0 ] || return 1
    if [[ "$line" =~ $4 ]]; then return 0; fi
  done
}

# The host of pair I: says its room's code (or "-") on fd 4 once it has one, then keeps what
# the game says until it ends, and its exit code.
open_room() {
  local i="$1" dir="$work/pair$1" seed="${seeds[$(($1 % ${#seeds[@]}))]}"
  "$build/dskduel" --headless --seed "$seed" --keys 'd1\rxx' --relay "ws://127.0.0.1:$front" --host \
    --text-dump "$dir/host.txt" --sound-log "$dir/host.log" --screenshot "$dir/host.png" \
    2>"$dir/host.pipe" 4>&- &
  local host=$! status=0 code="-"
  echo "$host" >"$dir/host.pid"
  exec 3<"$dir/host.pipe"
  follow 3 "$dir/host.err" "$rooms_until" '--join ([0-9A-Z]+)$' || status=$?
  if [ "$status" = 0 ]; then code="${BASH_REMATCH[1]}"; fi
  echo "$i $code" >&4
  exec 4>&-
  if [ "$status" = 0 ]; then
    status=0
    follow 3 "$dir/host.err" "$games_until" $'\n' || status=$?
  fi
  if [ "$status" = 2 ]; then
    echo "the host was still running when its time was up" >>"$dir/host.err"
    kill "$host" 2>/dev/null || true
  fi
  exec 3<&-
  local hosted=0
  wait "$host" || hosted="$?"
  echo "$hosted" >"$dir/host.code"
}

# The joiner of pair I, in room CODE, until it ends; a host whose joiner failed has no one to
# play, and is stopped.
join_room() {
  local i="$1" dir="$work/pair$1"
  "$build/dskduel" --headless --keys 'ab' --relay "ws://127.0.0.1:$front" --join "$2" \
    --text-dump "$dir/join.txt" --sound-log "$dir/join.log" --screenshot "$dir/join.png" \
    2>"$dir/join.pipe" &
  local join=$! status=0
  echo "$join" >"$dir/join.pid"
  exec 3<"$dir/join.pipe"
  follow 3 "$dir/join.err" "$games_until" $'\n' || status=$?
  if [ "$status" = 2 ]; then
    echo "the joiner was still running when its time was up" >>"$dir/join.err"
    kill "$join" 2>/dev/null || true
  fi
  exec 3<&-
  local joined=0 host
  wait "$join" || joined="$?"
  echo "$joined" >"$dir/join.code"
  if [ "$joined" != 0 ] && read -r host <"$dir/host.pid"; then kill "$host" 2>/dev/null || true; fi
}

# Why a pair failed, in a few lines the test command's log keeps: the reason, then each side's
# exit code and the end of what it said on stderr (or its shell, had that failed).
tell() { # tell I WHY
  local dir="$work/pair$1" side
  echo "pair $1 (seed ${seeds[$(($1 % ${#seeds[@]}))]}): $2"
  for side in host join; do
    [ -f "$dir/$side.pid" ] || continue
    echo "  $side: exit $(cat "$dir/$side.code" 2>/dev/null || echo "?")"
    cat "$dir/$side.err" "$dir/$side.job" 2>/dev/null | tail -n 3 | cut -c1-160 | sed 's/^/    /'
  done
}

dirs=()
for i in $(seq "$pairs"); do dirs+=("$work/pair$i"); done
mkdir "${dirs[@]}"
mkfifo "${dirs[@]/%//host.pipe}" "${dirs[@]/%//join.pipe}" "$work/rooms"
exec 4<>"$work/rooms"
# A busy machine may take a while to start hundreds of games; the matches themselves take
# seconds.
rooms_until=$((SECONDS + 60))
games_until=$((rooms_until + 120))
jobs_started=()
for i in $(seq "$pairs"); do
  open_room "$i" >"$work/pair$i/host.job" 2>&1 &
  jobs_started+=($!)
done
# Every host has its room before anyone joins, so the relays hold all the rooms at once, and
# the hosts' starts do not share the machine with the matches.
codes=()
for _ in $(seq "$pairs"); do
  [ "$SECONDS" -lt $((rooms_until + 5)) ] || break
  IFS=' ' read -r -t $((rooms_until + 5 - SECONDS)) i code <&4 || break
  codes[i]="$code"
done
exec 4>&-
for i in $(seq "$pairs"); do
  if [ "${codes[i]:--}" != - ]; then
    join_room "$i" "${codes[i]}" >"$work/pair$i/join.job" 2>&1 &
    jobs_started+=($!)
  fi
done
for pid in "${jobs_started[@]}"; do wait "$pid" || true; done

# Each side's files against one keyboard's, by their sums.
declare -A sums
while read -r sum file; do sums["$file"]="$sum"; done < <(
  cd "$work" && md5sum one*.* pair*/host.{txt,log,png} pair*/join.{txt,log,png} 2>/dev/null || true
)
failed=0
: >"$work/failures"
for i in $(seq "$pairs"); do
  seed="${seeds[$((i % ${#seeds[@]}))]}"
  why=""
  if [ "${codes[i]:--}" = - ]; then
    why="the host named no room"
  elif [ "$(cat "$work/pair$i/host.code" 2>/dev/null)" != 0 ] ||
    [ "$(cat "$work/pair$i/join.code" 2>/dev/null)" != 0 ]; then
    why="room ${codes[i]}: the host ended with $(cat "$work/pair$i/host.code" 2>/dev/null || echo "?"),"
    why+=" the joiner with $(cat "$work/pair$i/join.code" 2>/dev/null || echo "?")"
  else
    for file in {host,join}.{txt,log,png}; do
      if [ "${sums[pair$i/$file]:-}" != "${sums[one$seed.${file#*.}]}" ]; then
        side="${file%.*}"
        [ "$side" = host ] || side=joiner
        why="room ${codes[i]}: the $side's .${file#*.} differs from one keyboard's"
        break
      fi
    done
  fi
  if [ -n "$why" ]; then
    failed=$((failed + 1))
    tell "$i" "$why" >>"$work/failures"
  fi
done
if [ "$failed" -gt 0 ]; then
  # The test command keeps the end of a failed step's log: a bounded account, the first few
  # pairs in full and how many failed for each reason.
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
