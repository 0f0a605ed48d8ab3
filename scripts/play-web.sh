#!/usr/bin/env bash
# Builds the web page and serves it on http://127.0.0.1:8000/ with Python's web
# server (any other port: scripts/play-web.sh PORT). Options go in the address:
# http://127.0.0.1:8000/?seed=7&words=trace&keys=c9%5Cr&mute=1
set -euo pipefail
cd "$(dirname "$0")/.."
port="${1:-8000}"
bash scripts/build-web.sh
echo "play-web: open http://127.0.0.1:${port}/ in a web browser (Ctrl+C here stops the server)" >&2
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build-web/site
