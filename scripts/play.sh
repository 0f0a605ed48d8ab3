#!/usr/bin/env bash
# Builds DisketteDuel and starts it; arguments go to the game (dskduel --help lists them).
# Installs only what building and playing need; the build's progress shows on one line, and
# with nothing to rebuild the game starts at once. The game runs in the caller's folder, so
# --record, --replay, --screenshot and PrtSc pictures mean the player's own paths.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
bash "$repo/scripts/setup.sh" play
build="$repo/build"
game="$build/dskduel"

# The test command's build folder, so that switching between the two rebuilds nothing. Playing
# configures it without the tests and benchmarks, whose packages only the test command installs;
# the test command turns them on in it. Once configured, the build itself configures again
# whenever a CMakeLists.txt changes.
if [ ! -f "$build/CMakeCache.txt" ]; then
  echo "play: configuring the build in build/ (the first build takes a minute or two)" >&2
  cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDD_TESTS=OFF -DDD_BENCH=OFF \
    >/dev/null
fi

# Asking the build tool costs a second or more on a busy machine, so when no source is newer than
# the game it is skipped; any edit (or a checkout, which dates what it writes) builds again.
if [ -x "$game" ] &&
  [ -z "$(cd "$repo" && find src data CMakeLists.txt -newer "$game" -print -quit 2>/dev/null)" ]; then
  exec "$game" "$@"
fi

log="$(mktemp)"
trap 'rm -f "$log"' EXIT
# CMake's "[ 42%] Building ..." lines on stderr, each over the one before on a terminal; stdout
# is the game's alone (play.sh --version | cat prints the version only).
show_progress() {
  local line shown=0 width
  width="$(tput cols 2>/dev/null || echo 80)"
  while IFS= read -r line; do
    [[ "$line" =~ ^\[\ *[0-9]+%\]\ (Building|Linking) ]] || continue
    if [ -t 2 ]; then
      printf '\r\033[K%s' "${line:0:$((width - 1))}" >&2
      shown=1
    else
      echo "$line" >&2
    fi
  done
  if [ "$shown" = 1 ]; then printf '\r\033[K' >&2; fi
}
if ! cmake --build "$build" --target dskduel -j"$(nproc)" 2>&1 | tee "$log" | show_progress; then
  echo "play: the build failed:" >&2
  tail -n 40 "$log" >&2
  exit 1
fi
rm -f "$log"
trap - EXIT
exec "$game" "$@"
