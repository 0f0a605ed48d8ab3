#!/usr/bin/env bash
# Builds the Debian package and a tarball of the installed tree:
#   dist/dskduel_<version>_<arch>.deb   (installs under /usr)
#   dist/dskduel-<version>-<arch>.tar.gz (a tree to unpack anywhere; bin/dskduel runs from it)
# Usage: scripts/package.sh [BUILD_DIR [OUT_DIR]]   (default: a release build in build-pkg, into dist/)
# lintian checks the package when it is installed: scripts/package.sh && lintian dist/*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh package
build="${1:-build-pkg}"
dist="${2:-dist}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  # Debian's hardening flags for a build of our own.
  CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
    LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DDD_TESTS=OFF -DDD_BENCH=OFF >/dev/null
fi
cmake --build "$build" --target dskduel dskduel_icons -j"$(nproc)" >/dev/null

version="$("$build/dskduel" --version | awk '{print $2}')"
arch="$(dpkg --print-architecture)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$dist"

# The .deb: the tree under /usr, stripped, with Debian's documents.
root="$work/deb"
DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null
# Debian keeps games in /usr/games; the data is still found at ../share/dskduel.
mkdir -p "$root/usr/games"
mv "$root/usr/bin/dskduel" "$root/usr/games/dskduel"
rmdir "$root/usr/bin"
doc="$root/usr/share/doc/dskduel"
install -m 644 packaging/copyright "$doc/copyright"
{
  printf 'dskduel (%s) unstable; urgency=medium\n\n' "$version"
  printf '  * Release %s.\n\n' "$version"
  printf ' -- The DisketteDuel Team <team@dskduel.example>  %s\n' \
    "$(date -R -d "@${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}")"
} | gzip -9n >"$doc/changelog.gz"
gzip -9n "$root/usr/share/man/man6/dskduel.6"
# The program and any module it loads: everything executable or shared.
mapfile -t binaries < <(find "$root/usr/games" "$root/usr/lib" -type f \( -perm -u+x -o -name '*.so' \) 2>/dev/null || true)
for binary in "${binaries[@]}"; do
  strip --strip-unneeded --remove-section=.comment --remove-section=.note "$binary"
done
find "$root" -type d -exec chmod 755 {} +
find "$root" -type f -exec chmod 644 {} +
find "$root/usr/games" -type f -exec chmod 755 {} +

# dpkg-shlibdeps reads the libraries the binaries need from a source tree's
# debian/control, so it runs in a throwaway one.
mkdir -p "$work/src/debian"
printf 'Source: dskduel\n\nPackage: dskduel\nArchitecture: any\n' >"$work/src/debian/control"
depends="$(cd "$work/src" && dpkg-shlibdeps -O "${binaries[@]}" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')"
# libsndfile is loaded by name for --wav only, so no binary names it: added by hand.
depends="$depends, libsndfile1"
size="$(du -sk --exclude=DEBIAN "$root" | cut -f1)"
mkdir -p "$root/DEBIAN"
sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@SIZE@/$size/" -e "s/@DEPENDS@/$depends/" \
  packaging/control.in >"$root/DEBIAN/control"
deb="$dist/dskduel_${version}_${arch}.deb"
(cd "$root" && find usr -type f -exec md5sum {} +) >"$root/DEBIAN/md5sums"
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null

# The tarball: the installed tree as it is, to unpack and run from anywhere.
tree="$work/dskduel-$version"
cmake --install "$build" --prefix "$tree" >/dev/null
tarball="$dist/dskduel-${version}-${arch}.tar.gz"
tar -C "$work" --owner=0 --group=0 -czf "$tarball" "dskduel-$version"
echo "$deb"
echo "$tarball"
