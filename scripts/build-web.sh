#!/usr/bin/env bash
# Builds the web page with emscripten into build-web/site/: index.html, the
# game's .js and .wasm, and the stroked fonts. The folder works from any static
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
echo "build-web: the site is in build-web/site/" >&2
