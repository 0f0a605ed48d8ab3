#!/usr/bin/env bash
# setup.sh against a stand-in apt-get on a machine that has nothing: it names what it installs,
# keeps stdout clear, and when apt fails shows apt's own message and stops with apt's code.
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
failures=0

# Each case: which apt-get command fails (none, update or install), the exit code setup.sh must
# end with, and a line its stderr must hold.
cases=(
  "none|0|setup: installing cmake g++"
  "update|100|E: The repository 'http://mirror.invalid bookworm Release' does not have a Release file."
  "install|100| libsdl2-dev : Depends: libsdl2-2.0-0 (= 2.26.5) but it is not going to be installed"
)
for case in "${cases[@]}"; do
  IFS='|' read -r failing code line <<<"$case"
  bin="$tmp/bin-$failing"
  mkdir -p "$bin"
  # Nothing is installed: dpkg-query knows none of the packages.
  printf '#!/bin/sh\nexit 1\n' >"$bin/dpkg-query"
  printf '#!/bin/sh\nexec "$@"\n' >"$bin/sudo"
  cat >"$bin/apt-get" <<APT
#!/bin/sh
echo "Reading package lists..."
case "\$1" in
  update) [ "$failing" = update ] && { echo "E: The repository 'http://mirror.invalid bookworm Release' does not have a Release file." >&2; exit 100; } ;;
  install) [ "$failing" = install ] && {
    # apt explains a broken dependency on stdout and only sums it up on stderr.
    echo " libsdl2-dev : Depends: libsdl2-2.0-0 (= 2.26.5) but it is not going to be installed"
    echo "E: Unable to correct problems, you have held broken packages." >&2
    exit 100; } ;;
esac
exit 0
APT
  chmod +x "$bin"/*
  status=0
  PATH="$bin:$PATH" bash "$repo/scripts/setup.sh" play >"$tmp/out" 2>"$tmp/err" || status=$?
  problem=""
  [ "$status" = "$code" ] || problem="exit code $status, not $code"
  grep -qF -- "$line" "$tmp/err" || problem="$problem; stderr lacks '$line'"
  [ ! -s "$tmp/out" ] || problem="$problem; stdout is not empty"
  if [ -n "$problem" ]; then
    echo "FAIL ($failing fails): $problem" >&2
    sed 's/^/  stderr: /' "$tmp/err" >&2
    failures=$((failures + 1))
  fi
done
[ "$failures" = 0 ] && echo "setup_apt: ${#cases[@]} cases pass"
