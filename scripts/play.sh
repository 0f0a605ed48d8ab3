#!/usr/bin/env bash
# Builds DisketteDuel and starts it; arguments go to the game (dskduel --help lists them).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh play
# The same build as the test command's, so that switching between the two rebuilds nothing.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target dskduel -j"$(nproc)" >/dev/null
exec ./build/dskduel "$@"
