#!/usr/bin/env bash
# Installs everything DisketteDuel needs to build, play and test on a Debian machine.
# Safe to run again: packages already present are left alone and apt is not touched.
set -euo pipefail

packages=(
  cmake g++ clang make pkg-config
  libsdl2-dev libpng-dev libcli11-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libclang-rt-14-dev
  console-data hershey-fonts-data
  xvfb xdotool x11-utils x11-apps
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "setup: installing ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
