#!/usr/bin/env bash
# Installs what DisketteDuel needs on a Debian machine, by purpose:
#   setup.sh play      building and playing the game (the default)
#   setup.sh web       building the web page and testing it in Chromium
#   setup.sh package   installing, packaging and checking the package
#   setup.sh test      everything the test command uses (all of the above and the test tools)
#   setup.sh bench     the window benchmarks, with a PulseAudio server of their own for the
#                      speaker's (bench/window/speaker.sh with SPEAKER_PULSE=start)
# Safe to run again: packages already present are left alone and apt is not touched.
set -euo pipefail

play=(
  cmake g++ make pkg-config
  libsdl2-dev libpng-dev libsndfile1-dev libasio-dev libboost-dev libspeechd-dev
  console-data hershey-fonts-data
)
web=(emscripten nodejs node-terser chromium python3)
# Some machines' nodejs carries npm itself; Debian's own splits it out.
command -v npm >/dev/null 2>&1 || web+=(npm)
package=(git dpkg-dev fakeroot lintian file desktop-file-utils appstream groff-base man-db)
test_tools=(
  clang libclang-rt-14-dev clang-tidy clang-format
  libgtest-dev libgmock-dev libbenchmark-dev libgif-dev
  xvfb xdotool x11-utils x11-apps haproxy openssl
  mmdebstrap
)
# Only for measuring: the game itself plays through whatever sound system the machine has.
bench_sound=(pulseaudio pulseaudio-utils libpulse-dev python3)

wanted=()
for purpose in "${@:-play}"; do
  case "$purpose" in
    play) wanted+=("${play[@]}") ;;
    web) wanted+=("${play[@]}" "${web[@]}") ;;
    package) wanted+=("${play[@]}" "${package[@]}") ;;
    test) wanted+=("${play[@]}" "${web[@]}" "${package[@]}" "${test_tools[@]}") ;;
    bench) wanted+=("${play[@]}" "${test_tools[@]}" "${bench_sound[@]}") ;;
    *) echo "setup: unknown purpose '$purpose' (play, web, package, test or bench)" >&2; exit 2 ;;
  esac
done

# One dpkg-query for all of them: a call per package costs a second on every start.
# dpkg-query exits 1 when any of them was never installed, which is the usual case on a new machine.
listed="$(dpkg-query -W -f='${db:Status-Abbrev}${Package} ' "${wanted[@]}" 2>/dev/null || true)"
installed=" $(grep -o 'ii *[^ ]*' <<<"$listed" | sed 's/^ii *//' | tr '\n' ' ' || true) "
missing=()
for p in "${wanted[@]}"; do
  [[ "$installed" == *" $p "* ]] || missing+=("$p")
done

[ ${#missing[@]} -gt 0 ] || exit 0
sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
# Messages go to stderr, so that a command that installs on its first run prints on stdout
# only what it prints on every run (play.sh --version | cat).
echo "setup: installing ${missing[*]}" >&2
# apt speaks only when it fails: then its own words, and its exit code is setup's.
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
apt() {
  local status=0
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive "$@" >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    echo "setup: '$*' failed (exit code $status):" >&2
    cat "$log" >&2
    exit "$status"
  fi
}
apt apt-get update -q
apt apt-get install -y -q --no-install-recommends "${missing[@]}"
echo "setup: installed ${missing[*]}" >&2
