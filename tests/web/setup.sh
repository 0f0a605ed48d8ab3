#!/usr/bin/env bash
# Installs puppeteer-core for the web tests and benchmarks into build-web/node/
# (outside git), by name and pinned version, with no lock file. It drives
# Debian's Chromium; no browser is downloaded.
set -euo pipefail
cd "$(dirname "$0")/../.."
# The newest that runs on Debian 12's Node 18 (later ones need Node 22).
version=24.43.1
installed="build-web/node/node_modules/puppeteer-core/package.json"
if [ ! -f "$installed" ] || ! grep -q "\"version\": \"$version\"" "$installed"; then
  mkdir -p build-web/node
  npm install --no-save --no-package-lock --no-audit --no-fund --loglevel=error \
    --prefix build-web/node "puppeteer-core@$version" >/dev/null
fi
