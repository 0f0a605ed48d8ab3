#!/usr/bin/env bash
# Run by tests/fresh/run.sh inside the new Debian root, in a clone of the commit under test:
# the README's commands as a new player types them, in the order a new machine needs them,
# then every check of the code (scripts/check.sh), which the machine itself then skips.
set -euo pipefail
cd "$(dirname "$0")/../.."
# Each step says how long the one before took, for the test command's time budget.
last=$SECONDS
step() {
  echo "== fresh: $* (after $((SECONDS - last)) s) =="
  last=$SECONDS
}
fail() { echo "FAILED: $*" >&2; exit 1; }

step "./scripts/play.sh --version (installs and builds what playing needs, nothing more)"
# The build's progress goes to stderr, so the version is the whole of stdout.
version="$(./scripts/play.sh --version)"
[[ "$version" =~ ^dskduel\ [0-9]+(\.[0-9]+)+$ ]] || fail "play.sh --version printed '$version'"
echo "$version"
# Playing installs none of the test tools.
for tool in libgtest-dev xvfb clang emscripten chromium; do
  if dpkg-query -W -f='${db:Status-Abbrev}' "$tool" 2>/dev/null | grep -q '^ii'; then
    fail "playing installed $tool"
  fi
done

step "./scripts/setup.sh test"
./scripts/setup.sh test

step "./scripts/build-web.sh"
./scripts/build-web.sh
[ -s build-web/site/index.html ] || fail "no build-web/site/index.html"

step "./scripts/package.sh"
made="$(./scripts/package.sh)"
echo "$made"
deb="$(grep '\.deb$' <<<"$made")"
tarball="$(grep '\.tar\.gz$' <<<"$made")"
[ -f "$tarball" ] || fail "package.sh made no tarball"
# The package's dependencies are Debian 12's own: apt installs it and the game runs.
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "./$deb" >/dev/null
# A second build of the same commit in another folder gives the same bytes.
bash tests/install/reproducible.sh . "$(dirname "$deb")"
[ "$(/usr/games/dskduel --version)" = "$version" ] || fail "the installed game is not $version"
apt-get remove -y -qq dskduel >/dev/null

step "three relays behind HAProxy: 300 pairs through the play build"
# The play build is the optimised one: hundreds of whole games at once are quick there.
cmake --build build --target dskduel-relay -j"$(nproc)" >/dev/null
bash tests/relay/haproxy_pairs.sh build 300

step "scripts/check.sh: the suite under the sanitizers, fuzzing, ThreadSanitizer, the web page"
bash scripts/check.sh
step "done"
