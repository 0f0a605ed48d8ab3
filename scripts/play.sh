#!/usr/bin/env bash
# Builds DisketteDuel and starts it; arguments go to the game (dskduel --help lists them).
# Installs only what building and playing need; the build's progress shows on one line, and
# with nothing to rebuild the game starts at once.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh play

# The same build as the test command's, so that switching between the two rebuilds nothing.
# Once configured, the build itself configures again whenever a CMakeLists.txt changes.
if [ ! -f build/CMakeCache.txt ]; then
  echo "play: configuring the build in build/ (the first build takes a minute or two)"
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi

# Asking the build tool costs a second or more on a busy machine, so when no source is newer than
# the game it is skipped; any edit (or a checkout, which dates what it writes) builds again.
if [ -x build/dskduel ] &&
  [ -z "$(find src data CMakeLists.txt -newer build/dskduel -print -quit 2>/dev/null)" ]; then
  exec ./build/dskduel "$@"
fi

log="$(mktemp)"
trap 'rm -f "$log"' EXIT
# CMake's "[ 42%] Building ..." lines, each over the one before on a terminal.
show_progress() {
  local line shown=0 width
  width="$(tput cols 2>/dev/null || echo 80)"
  while IFS= read -r line; do
    [[ "$line" =~ ^\[\ *[0-9]+%\]\ (Building|Linking) ]] || continue
    if [ -t 1 ]; then
      printf '\r\033[K%s' "${line:0:$((width - 1))}"
      shown=1
    else
      echo "$line"
    fi
  done
  if [ "$shown" = 1 ]; then printf '\r\033[K'; fi
}
if ! cmake --build build --target dskduel -j"$(nproc)" 2>&1 | tee "$log" | show_progress; then
  echo "play: the build failed:" >&2
  tail -n 40 "$log" >&2
  exit 1
fi
rm -f "$log"
trap - EXIT
exec ./build/dskduel "$@"
