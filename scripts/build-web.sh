#!/usr/bin/env bash
# Builds the web page with emscripten into build-web/site/: index.html, the
# game's .js and .wasm, the stroked fonts, the web manifest, the service worker
# and the icons, which the game's own code draws natively, as for the desktop. The folder works from any static
# web server; scripts/play-web.sh serves it here.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh web
# Debian's emscripten finds its JavaScript optimiser's parser (acorn) only here.
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"
# Its cache lives under /usr/share, which a normal user cannot write.
[ -w /usr/share/emscripten/cache ] || export EM_CACHE="$PWD/build-web/em-cache"
# emcmake names its own command line on every run; it is shown only with a failure.
if ! out="$(emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release 2>&1)"; then
  echo "$out" >&2
  exit 1
fi
cmake --build build-web -j"$(nproc)" >/dev/null
# The icons: the desktop's icon drawer, built natively on its own, only that target.
if ! out="$(cmake -S . -B build-web/native -DCMAKE_BUILD_TYPE=Release -DDD_TESTS=OFF -DDD_BENCH=OFF 2>&1 &&
            cmake --build build-web/native -j"$(nproc)" --target dskduel_icons 2>&1)"; then
  echo "$out" >&2
  exit 1
fi
mkdir -p build-web/site/icons
for size in 32 48 64 128 256; do
  cp "build-web/native/icons/${size}x${size}/apps/dskduel.png" "build-web/site/icons/${size}.png"
done
echo "build-web: the site is in build-web/site/" >&2
