#!/usr/bin/env bash
# Installs the game into a folder, moves the whole tree elsewhere and plays from
# it: the title (drawn in the stroked fonts) must be the build folder's picture.
# Without its data the game says where it looked and draws in the 8 x 8 font;
# DSKDUEL_DATA points it at data kept anywhere.
# Usage: moved_tree.sh BUILD_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
# The windowed run reads the settings and may make a cache: in a home of its own.
mkdir -p "$tmp/home"
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" XDG_CACHE_HOME="$tmp/home/.cache"
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$tmp/first" >/dev/null
expected=(bin/dskduel lib/dskduel/dskduel-sdl.so share/dskduel/fonts/triplex.jhf share/dskduel/fonts/sansserif.jhf
  share/applications/dskduel.desktop share/man/man6/dskduel.6
  share/metainfo/net.dskduel.DisketteDuel.metainfo.xml
  share/doc/dskduel/README.md share/doc/dskduel/FONTS.md share/doc/dskduel/scene.png)
for size in 16 22 24 32 48 64 128 256; do
  expected+=("share/icons/hicolor/${size}x${size}/apps/dskduel.png")
done
for file in "${expected[@]}"; do
  [ -f "$tmp/first/$file" ] || fail "not installed: $file"
done
for size in 16 64 256; do
  kind="$(file "$tmp/first/share/icons/hicolor/${size}x${size}/apps/dskduel.png")"
  grep -q "$size x $size" <<<"$kind" || fail "the ${size}px icon is not ${size} x ${size}"
done
# (Debug information may name the build folder; the program's own data may not.)
readelf -p .rodata -p .data "$tmp/first/bin/dskduel" >"$tmp/strings" 2>/dev/null
if grep -qF "$build" "$tmp/strings"; then
  fail "the build folder's path is compiled in"
fi
mv "$tmp/first" "$tmp/moved"

# A run whose key script ends at the title: the picture there is the title.
title() { # BINARY PICTURE [ENV...]
  local binary="$1" picture="$2"
  shift 2
  (cd "$tmp" && env "$@" "$binary" --headless --seed 3 --screenshot "$picture" 2>"$picture.err") && true
  [ -s "$picture" ] || fail "no picture from $binary: $(cat "$picture.err")"
}
title "$build/dskduel" "$tmp/built.png"
title "$tmp/moved/bin/dskduel" "$tmp/moved.png"
cmp -s "$tmp/built.png" "$tmp/moved.png" || fail "the moved tree's title differs from the build folder's"
grep -q "no game data" "$tmp/moved.png.err" && fail "the moved tree did not find its data"

# A windowed run with no display: the moved tree's own window module is the one loaded.
(cd "$tmp" && env -u DISPLAY -u WAYLAND_DISPLAY LD_DEBUG=files "$tmp/moved/bin/dskduel" --keys q \
  >/dev/null 2>"$tmp/window.err") && true
grep -q "calling init: $tmp/moved/lib/dskduel/dskduel-sdl.so" "$tmp/window.err" ||
  fail "the moved tree did not load its window module: $(grep dskduel "$tmp/window.err" | head -5)"

mv "$tmp/moved/share/dskduel" "$tmp/elsewhere"
title "$tmp/moved/bin/dskduel" "$tmp/bare.png"
grep -q "no game data found (looked in .*$tmp/moved/share/dskduel" "$tmp/bare.png.err" ||
  fail "without data, stderr should say where it looked: $(cat "$tmp/bare.png.err")"
[ "$(grep -c "no game data" "$tmp/bare.png.err")" -eq 1 ] || fail "said more than once"
cmp -s "$tmp/built.png" "$tmp/bare.png" && fail "without its fonts the title should be drawn in the 8 x 8 font"

title "$tmp/moved/bin/dskduel" "$tmp/env.png" DSKDUEL_DATA="$tmp/elsewhere"
cmp -s "$tmp/built.png" "$tmp/env.png" || fail "DSKDUEL_DATA was not used"
echo "1 passed, 0 failed"
