# Shared by the window benchmarks: a private Xvfb, the dskduel binary, medians.
# Source it; it sets DSKDUEL and, after start_xvfb, DISPLAY.

DSKDUEL="${DSKDUEL:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/build/dskduel}"
if [ ! -x "$DSKDUEL" ]; then
  echo "no dskduel at $DSKDUEL (build it first, or set DSKDUEL)" >&2
  exit 2
fi
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
unset WAYLAND_DISPLAY SDL_VIDEODRIVER

XVFB_PID=""

start_xvfb() {
  local fifo
  fifo="$(mktemp -u)"
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
  XVFB_PID=$!
  local number
  read -r -t 15 number <"$fifo"
  rm -f "$fifo"
  if [ -z "$number" ]; then
    echo "Xvfb did not start" >&2
    exit 2
  fi
  export DISPLAY=":$number"
  trap stop_xvfb EXIT
}

stop_xvfb() {
  if [ -n "$XVFB_PID" ]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=""
  fi
}

now_ns() { date +%s%N; }

# The median of the numbers given as arguments.
median() {
  printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {if (NR%2) print a[(NR+1)/2]; else print (a[NR/2]+a[NR/2+1])/2}'
}

# The id of the game's window once it exists (waits up to 10 s).
wait_for_window() {
  local id=""
  for _ in $(seq 1 2000); do
    id="$(xdotool search --name "^DisketteDuel\$" 2>/dev/null | head -1 || true)"
    [ -n "$id" ] && break
    sleep 0.005
  done
  echo "$id"
}
