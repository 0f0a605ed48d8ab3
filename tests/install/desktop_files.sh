#!/usr/bin/env bash
# The installed desktop entry, AppStream data and manual pages pass their own
# checkers, and each manual names every option its program has.
# Usage: desktop_files.sh BUILD_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$tmp/p" >/dev/null
desktop-file-validate "$tmp/p/share/applications/dskduel.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$tmp/p/share/metainfo/net.dskduel.DisketteDuel.metainfo.xml" >"$tmp/as" 2>&1 ||
  fail "appstreamcli: $(cat "$tmp/as")"

for man in "$tmp/p/share/man/man6/dskduel.6" "$tmp/p/share/man/man6/dskduel-relay.6"; do
  groff -ww -man -Tutf8 -z "$man" 2>"$tmp/groff" || fail "groff failed on $man"
  [ ! -s "$tmp/groff" ] || fail "groff warns: $(cat "$tmp/groff")"
  MANWIDTH=80 man -l "$man" >"$tmp/page" 2>"$tmp/man" || fail "man -l failed on $man"
  [ ! -s "$tmp/man" ] || fail "man -l warns: $(cat "$tmp/man")"
done
man="$tmp/p/share/man/man6/dskduel.6"

# Every option of --help is in the manual (as roff writes it: \-\-name).
options=$("$build/dskduel" --help | grep -E -- '^ +-' | grep -oE -- '^ +-[a-z-]+(,--[a-z-]+)?' | tr ',' '\n' | tr -d ' ' | sort -u)
[ -n "$options" ] || fail "no options in --help"
for option in $options; do
  grep -qF -- "${option//-/\\-}" "$man" || fail "the manual does not name $option"
done
# And every option of the relay's --help is in its own.
relay_options=$("$build/dskduel-relay" --help | grep -oE -- '--[a-z-]+' | sort -u)
[ -n "$relay_options" ] || fail "no options in the relay's --help"
for option in $relay_options; do
  grep -qF -- "${option//-/\\-}" "$tmp/p/share/man/man6/dskduel-relay.6" || fail "the relay's manual does not name $option"
done
echo "1 passed, 0 failed"
