#!/usr/bin/env bash
# Builds the .deb and the tarball from the build folder and checks what they hold:
# the fields, the dependencies computed from the binaries (the window module's
# among them), the files, and lintian with no error or warning.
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
for library in libc6 libpng16-16 libsdl2-2.0-0 libgif7 libsndfile1; do
  grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done
# (Each output is taken whole before it is searched: grep -q stops reading at its
# first match, and the writer's broken pipe would fail the pipeline.)
description="$(dpkg-deb -f "$deb" Description)"
grep -q diskette <<<"$description" || fail "no description"

dpkg-deb -c "$deb" | awk '{print $6}' >"$tmp/files"
for file in ./usr/games/dskduel ./usr/share/dskduel/fonts/triplex.jhf ./usr/share/dskduel/fonts/sansserif.jhf \
  ./usr/share/applications/dskduel.desktop ./usr/share/man/man6/dskduel.6.gz \
  ./usr/share/icons/hicolor/256x256/apps/dskduel.png ./usr/share/icons/hicolor/16x16/apps/dskduel.png \
  ./usr/share/metainfo/net.dskduel.DisketteDuel.metainfo.xml ./usr/share/doc/dskduel/copyright \
  ./usr/share/doc/dskduel/changelog.gz ./usr/lib/dskduel/dskduel-sdl.so; do
  grep -qxF "$file" "$tmp/files" || fail "the package lacks $file"
done
copyright="$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/dskduel/copyright)"
grep -q Hershey <<<"$copyright" || fail "the copyright file does not cover the fonts"

lintian --no-tag-display-limit "$deb" >"$tmp/lintian" 2>&1 || true
if grep -q '^[EW]:' "$tmp/lintian"; then fail "lintian errors or warnings: $(grep '^[EW]:' "$tmp/lintian")"; fi

tar -tzf "$tarball" >"$tmp/tarred"
for file in bin/dskduel lib/dskduel/dskduel-sdl.so; do
  grep -qx "dskduel-$version/$file" "$tmp/tarred" || fail "the tarball lacks $file"
done
echo "1 passed, 0 failed"
