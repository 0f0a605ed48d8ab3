#!/usr/bin/env bash
# Builds the Debian package and a tarball of the installed tree:
#   dist/dskduel_<version>_<arch>.deb   (installs under /usr)
#   dist/dskduel-<version>-<arch>.tar.gz (a tree to unpack anywhere; bin/dskduel runs from it)
# Each holds the relay too (dskduel-relay, its manual, and examples of a proxy and a service).
# Usage: scripts/package.sh [BUILD_DIR [OUT_DIR]]   (default: a release build in build-pkg, into dist/)
# Both hold stripped binaries, the licence and the copyright file. Two builds of one
# commit give the same bytes: every date in them is SOURCE_DATE_EPOCH, by default the
# commit's time, and no path of the machine that built them is left in.
# CMAKE_BUILD_PARALLEL_LEVEL sets the build's jobs (default: every processor).
# lintian checks the package when it is installed: scripts/package.sh && lintian dist/*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir="$PWD"
bash scripts/setup.sh package
build="${1:-build-pkg}"
dist="${2:-dist}"

if [ -z "${SOURCE_DATE_EPOCH:-}" ] && [ -e .git ]; then
  # (safe.directory: a clone owned by another user, as in a build root, still has a date.)
  SOURCE_DATE_EPOCH="$(git -c safe.directory="$source_dir" log -1 --format=%ct 2>/dev/null || true)"
fi
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  # A copy with no history: its newest source file stands for the commit.
  SOURCE_DATE_EPOCH="$(find CMakeLists.txt COPYING src data docs packaging scripts tools web -type f \
    -printf '%T@\n' | sort -n | tail -1 | cut -d. -f1)"
  echo "package: no git history, dating the packages by the newest file ($SOURCE_DATE_EPOCH)" >&2
fi
export SOURCE_DATE_EPOCH

if [ ! -f "$build/CMakeCache.txt" ]; then
  mkdir -p "$build"
  build_dir="$(cd "$build" && pwd)"
  # Debian's hardening flags (bind-now among them) for a build of our own; the
  # source and build folders are named relatively in the binaries, so the folder
  # a build runs in leaves no trace.
  prefix_maps="-ffile-prefix-map=$source_dir=. -ffile-prefix-map=$build_dir=build"
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS) $prefix_maps" \
    LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DDD_TESTS=OFF -DDD_BENCH=OFF >/dev/null
fi
cmake --build "$build" --target dskduel dskduel-relay dskduel_icons -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" >/dev/null

version="$("$build/dskduel" --version | awk '{print $2}')"
arch="$(dpkg --print-architecture)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$dist"

# An installed tree as it is shipped: binaries stripped of their debug
# information, modes fixed whatever the umask, every date the commit's.
finish_tree() { # ROOT BIN_DIR
  local root="$1" bin="$2" binaries binary
  # The program and any module it loads: everything executable or shared.
  mapfile -t binaries < <({ find "$bin" -type f -perm -u+x; find "$root" -type f -name '*.so'; } | LC_ALL=C sort -u)
  for binary in "${binaries[@]}"; do
    strip --strip-unneeded --remove-section=.comment --remove-section=.note "$binary"
  done
  find "$root" -type d -exec chmod 755 {} +
  find "$root" -type f -exec chmod 644 {} +
  chmod 755 "$bin"/*
  find "$root" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  printf '%s\n' "${binaries[@]}"
}

# The .deb: the tree under /usr, with Debian's documents.
root="$work/deb"
DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null
# Debian keeps games in /usr/games; the data is still found at ../share/dskduel.
mkdir -p "$root/usr/games"
mv "$root/usr/bin/dskduel" "$root/usr/bin/dskduel-relay" "$root/usr/games/"
rmdir "$root/usr/bin"
doc="$root/usr/share/doc/dskduel"
# Debian has the licence's text in /usr/share/common-licenses, which the copyright file names.
rm "$doc/COPYING"
{
  printf 'dskduel (%s) unstable; urgency=medium\n\n' "$version"
  printf '  * Release %s.\n\n' "$version"
  printf ' -- The DisketteDuel Team <team@dskduel.example>  %s\n' "$(LC_ALL=C date -u -R -d "@$SOURCE_DATE_EPOCH")"
} | gzip -9n >"$doc/changelog.gz"
gzip -9n "$root/usr/share/man/man6/dskduel.6" "$root/usr/share/man/man6/dskduel-relay.6"
mapfile -t binaries < <(finish_tree "$root" "$root/usr/games")

# dpkg-shlibdeps reads the libraries the binaries need from a source tree's
# debian/control, so it runs in a throwaway one.
mkdir -p "$work/src/debian"
printf 'Source: dskduel\n\nPackage: dskduel\nArchitecture: any\n' >"$work/src/debian/control"
depends="$(cd "$work/src" && dpkg-shlibdeps -O "${binaries[@]}" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')"
# Installed-Size as dpkg-gencontrol counts it: each file in whole KiB, one for every other entry.
size="$(find "$root" -mindepth 1 \( -type f -printf '%s\n' -o -printf '1\n' \) |
  awk '{ total += int(($1 + 1023) / 1024) } END { print total }')"
mkdir -p "$root/DEBIAN"
sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@SIZE@/$size/" -e "s/@DEPENDS@/$depends/" \
  packaging/control.in >"$root/DEBIAN/control"
deb="$dist/dskduel_${version}_${arch}.deb"
(cd "$root" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
# dpkg-deb takes its dates from SOURCE_DATE_EPOCH and sorts the members.
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null

# The tarball: the installed tree, to unpack and run from anywhere.
tree="$work/dskduel-$version"
cmake --install "$build" --prefix "$tree" >/dev/null
finish_tree "$tree" "$tree/bin" >/dev/null
tarball="$dist/dskduel-${version}-${arch}.tar.gz"
LC_ALL=C tar -C "$work" --sort=name --mtime="@$SOURCE_DATE_EPOCH" --clamp-mtime \
  --owner=0 --group=0 --numeric-owner --format=gnu -cf - "dskduel-$version" | gzip -9n >"$tarball"
echo "$deb"
echo "$tarball"
