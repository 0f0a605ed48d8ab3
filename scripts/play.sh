#!/usr/bin/env bash
# Builds DisketteDuel and starts it; arguments go to the game (dskduel --help lists them).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DDD_TESTS=OFF -DDD_BENCH=OFF >/dev/null
cmake --build build --target dskduel -j"$(nproc)" >/dev/null
exec ./build/dskduel "$@"
