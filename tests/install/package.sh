#!/usr/bin/env bash
# Builds the .deb and the tarball from the build folder and checks what they hold:
# the fields, the dependencies computed from the binaries (the window module's
# among them), the files (the relay's among them), the licence, binaries
# stripped and bound at load, and lintian with no error or warning.
# Usage: package.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir="$(cd "$1" && pwd)"
build="$(cd "$2" && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

bash "$source_dir/scripts/package.sh" "$build" "$tmp/dist" >"$tmp/made" 2>&1 || fail "package.sh: $(cat "$tmp/made")"
arch="$(dpkg --print-architecture)"
version="$("$build/dskduel" --version | awk '{print $2}')"
deb="$tmp/dist/dskduel_${version}_${arch}.deb"
tarball="$tmp/dist/dskduel-${version}-${arch}.tar.gz"
[ -f "$deb" ] || fail "no $deb"
[ -f "$tarball" ] || fail "no $tarball"

[ "$(dpkg-deb -f "$deb" Section)" = games ] || fail "section is not games"
[ "$(dpkg-deb -f "$deb" Package)" = dskduel ] || fail "package name"
depends="$(dpkg-deb -f "$deb" Depends)"
for library in libc6 libpng16-16 libsdl2-2.0-0; do
  grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done
# The game writes its GIFs itself.
grep -q libgif <<<"$depends" && fail "giflib is a dependency: $depends"
# libsndfile is loaded only to write a WAV file: as a dependency it would bring
# every sound format's library with it.
grep -q libsndfile <<<"$depends" && fail "libsndfile is a dependency: $depends"
[ "$(dpkg-deb -f "$deb" Recommends)" = libsndfile1 ] || fail "libsndfile1 is not recommended"
# Speech is loaded only for --speak, through speech-dispatcher's own client library.
grep -q libspeechd <<<"$depends" && fail "libspeechd is a dependency: $depends"
[ "$(dpkg-deb -f "$deb" Suggests)" = speech-dispatcher ] || fail "speech-dispatcher is not suggested"
# (Each output is taken whole before it is searched: grep -q stops reading at its
# first match, and the writer's broken pipe would fail the pipeline.)
description="$(dpkg-deb -f "$deb" Description)"
grep -q diskette <<<"$description" || fail "no description"

dpkg-deb -c "$deb" | awk '{print $6}' >"$tmp/files"
for file in ./usr/games/dskduel ./usr/share/dskduel/fonts/triplex.jhf ./usr/share/dskduel/fonts/sansserif.jhf \
  ./usr/share/applications/dskduel.desktop ./usr/share/man/man6/dskduel.6.gz \
  ./usr/share/icons/hicolor/256x256/apps/dskduel.png ./usr/share/icons/hicolor/16x16/apps/dskduel.png \
  ./usr/share/metainfo/net.dskduel.DisketteDuel.metainfo.xml ./usr/share/doc/dskduel/copyright \
  ./usr/share/doc/dskduel/changelog.gz ./usr/lib/dskduel/dskduel-sdl.so \
  ./usr/games/dskduel-relay ./usr/share/man/man6/dskduel-relay.6.gz \
  ./usr/share/doc/dskduel/examples/haproxy.cfg ./usr/share/doc/dskduel/examples/dskduel-relay@.service; do
  grep -qxF "$file" "$tmp/files" || fail "the package lacks $file"
done
copyright="$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/dskduel/copyright)"
cmp -s <(cat <<<"$copyright") "$source_dir/packaging/copyright" || fail "the .deb's copyright file is not ours"
# The bitmap fonts are GPL version 2 only, so nothing may claim "or later"; the
# stroked fonts are under their own licence.
grep -q '^License: GPL-2+' <<<"$copyright" && fail "the copyright file offers GPL-2 or later"
grep -A2 -F 'Files: data/fonts/triplex.jhf' <<<"$copyright" | grep -qx 'License: Hershey' ||
  fail "the stroked fonts are not under the Hershey licence alone"
cmp -s "$source_dir/COPYING" /usr/share/common-licenses/GPL-2 || fail "COPYING is not the GPL version 2"

mkdir "$tmp/deb"
dpkg-deb -x "$deb" "$tmp/deb"

lintian --no-tag-display-limit "$deb" >"$tmp/lintian" 2>&1 || true
if grep -q '^[EW]:' "$tmp/lintian"; then fail "lintian errors or warnings: $(grep '^[EW]:' "$tmp/lintian")"; fi

mkdir "$tmp/tar"
tar -C "$tmp/tar" -xzf "$tarball"
tree="$tmp/tar/dskduel-$version"
for file in bin/dskduel bin/dskduel-relay lib/dskduel/dskduel-sdl.so share/dskduel/fonts/triplex.jhf \
  share/man/man6/dskduel-relay.6 share/doc/dskduel/examples/haproxy.cfg; do
  [ -f "$tree/$file" ] || fail "the tarball lacks $file"
done
cmp -s "$tree/share/doc/dskduel/COPYING" "$source_dir/COPYING" || fail "the tarball lacks the licence's text"
cmp -s "$tree/share/doc/dskduel/copyright" "$source_dir/packaging/copyright" || fail "the tarball lacks the copyright file"
[ "$("$tree/bin/dskduel" --version)" = "$("$build/dskduel" --version)" ] || fail "the tarball's program does not run"
"$tree/bin/dskduel-relay" --help >"$tmp/relay-help" || fail "the tarball's relay does not run"
# The relay needs no window: none of the game's libraries of sound and
# pictures reach it.
relay_needs="$(readelf -d -W "$tmp/deb/usr/games/dskduel-relay")"
grep -qE 'NEEDED.*(SDL|png|gif|sndfile)' <<<"$relay_needs" && fail "the relay links a window's library: $relay_needs"

# Both packages' binaries: no debug information or symbol table left, relocations
# read-only after start-up and every symbol bound at load.
for binary in "$tmp/deb/usr/games/dskduel" "$tmp/deb/usr/games/dskduel-relay" \
  "$tmp/deb/usr/lib/dskduel/dskduel-sdl.so" "$tree/bin/dskduel" "$tree/bin/dskduel-relay" \
  "$tree/lib/dskduel/dskduel-sdl.so"; do
  sections="$(readelf -S -W "$binary")"
  grep -qE ' \.(debug_[a-z]+|symtab) ' <<<"$sections" && fail "not stripped: $binary"
  segments="$(readelf -l -W "$binary")"
  grep -q GNU_RELRO <<<"$segments" || fail "no read-only relocations: $binary"
  dynamic="$(readelf -d -W "$binary")"
  grep -qE 'FLAGS.* (BIND_NOW|NOW)' <<<"$dynamic" || fail "not bound at load: $binary"
done
echo "1 passed, 0 failed"
