#!/usr/bin/env bash
# The README's commands on a new Debian 12 machine: a minimal bookworm root (made once with
# mmdebstrap and kept as a tarball outside the clone), the commit under test cloned into it,
# and in it, as its root user with nothing installed beforehand: play.sh --version,
# setup.sh test, build-web.sh and package.sh, then every check of the code (scripts/check.sh),
# which therefore needs no second run on the machine itself.
# A package a script forgets to install fails here even when this machine has it.
# Usage: tests/fresh/run.sh   (as root or through sudo; DD_FRESH_CACHE moves the cache)
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
if [ "$(id -u)" -ne 0 ]; then
  exec sudo --preserve-env=DD_FRESH_CACHE,DD_FRESH_KEEP,DD_TEST_RUN,NODE_EXTRA_CA_CERTS bash "$0" "$@"
fi
cache="${DD_FRESH_CACHE:-/var/cache/dskduel}"
tarball="$cache/fresh-root.tar"
debs="$cache/fresh-debs"
mkdir -p "$cache" "$debs/partial"

say() { echo "fresh: $*" >&2; }

# Debian's mirrors as this machine reaches them: every repository apt here knows whose origin
# is Debian, with its suite renamed to bookworm's (a host on another release still gets 12).
debian_sources() {
  apt-cache policy | awk '
    /^ *[0-9]+ [a-z]+:\/\// { uri = $2; next }
    /release .*o=Debian,/ && uri != "" {
      if (match($0, /n=[^,]+/)) {
        suite = substr($0, RSTART + 2, RLENGTH - 2)
        sub(/^[a-z]+/, "bookworm", suite)
        line = "deb " uri " " suite " main"
        if (!(line in seen)) { seen[line] = 1; print line }
      }
      uri = ""
    }'
}

if [ ! -f "$tarball" ]; then
  mapfile -t sources < <(debian_sources)
  if [ ${#sources[@]} -eq 0 ]; then
    say "apt on this machine knows no Debian repository (apt-get update first?)"
    exit 1
  fi
  say "making a bookworm root once, into $tarball, from: ${sources[*]}"
  mmdebstrap --quiet --variant=minbase --format=tar bookworm "$tarball.part" "${sources[@]}"
  mv "$tarball.part" "$tarball"
fi

root="$(mktemp -d /var/tmp/dskduel-fresh.XXXXXX)"
mounted=()
# Unmounts in reverse order, then removes the root only when nothing is mounted in it any
# more, and never across a file system boundary, so a stuck mount cannot take the host's
# /dev or the package cache with it.
cleanup() {
  local i proc found killed=0 round
  # Whatever still runs in the root (an X server of a test that died, or a build cut short,
  # whose make starts more) would keep its mounts busy: it is the root's own, so it goes.
  for round in 1 2 3 4 5 6 7 8 9 10; do
    found=0
    for proc in /proc/[0-9]*; do
      if [ "$(readlink "$proc/root" 2>/dev/null)" = "$root" ]; then
        kill -KILL "${proc#/proc/}" 2>/dev/null && found=$((found + 1))
      fi
    done
    [ "$found" -gt 0 ] || break
    killed=$((killed + found))
    sleep 0.5
  done
  if [ "$killed" -gt 0 ]; then say "stopped $killed processes left in the root"; fi
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" || true
  done
  if grep -q " $root/" /proc/mounts; then
    say "still mounted under $root, left in place"
  elif [ -z "${DD_FRESH_KEEP:-}" ]; then
    rm -rf --one-file-system "$root"
  else
    say "kept $root"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

bind() { # bind SOURCE TARGET_IN_ROOT
  mkdir -p "$root$2"
  mount --bind "$1" "$root$2"
  mounted+=("$root$2")
}

tar --numeric-owner -xpf "$tarball" -C "$root"
mount -t proc proc "$root/proc" && mounted+=("$root/proc")
mount -t sysfs sysfs "$root/sys" && mounted+=("$root/sys")
bind /dev /dev
bind /dev/pts /dev/pts
bind /dev/shm /dev/shm
# Downloaded packages stay between runs; each run still installs every one of them.
bind "$debs" /var/cache/apt/archives
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
# The root is thrown away after the run, so dpkg need not sync every file it writes.
echo force-unsafe-io >"$root/etc/dpkg/dpkg.cfg.d/unsafe-io"
# Node reaches the npm registry (the web tests' puppeteer-core) trusting what it trusts here.
extra_ca=()
if [ -r "${NODE_EXTRA_CA_CERTS:-}" ]; then
  cp -L "$NODE_EXTRA_CA_CERTS" "$root/etc/host-extra-ca.crt"
  extra_ca=(NODE_EXTRA_CA_CERTS=/etc/host-extra-ca.crt)
fi
# A proxy this machine's apt goes through, the root's apt goes through too.
apt-config dump | grep -E '^Acquire::(https?|ftp)::Proxy' >"$root/etc/apt/apt.conf.d/90host-proxy" || true

# The commit under test, as a clone has it: uncommitted changes are not part of it.
commit="$(git -C "$repo" rev-parse HEAD)"
git clone --quiet --no-checkout "$repo" "$root/root/dskduel"
git -C "$root/root/dskduel" fetch --quiet "$repo" "$commit"
git -C "$root/root/dskduel" -c advice.detachedHead=false checkout --quiet "$commit"
say "testing $commit in $root"

# A login's bare environment: no locale, no display, no build settings from here.
chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb ${DD_TEST_RUN:+DD_TEST_RUN="$DD_TEST_RUN"} "${extra_ca[@]}" \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  bash /root/dskduel/tests/fresh/inside.sh

# What the fuzzers found inside joins the corpora of the clone this ran from, to commit.
owner="$(stat -c %u:%g "$repo")"
for corpus in corpus message_corpus relay_corpus; do
  found="$root/root/dskduel/fuzz/$corpus"
  [ -d "$found" ] || continue
  mkdir -p "$repo/fuzz/$corpus"
  cp -n "$found"/* "$repo/fuzz/$corpus/" 2>/dev/null || true
  chown -R "$owner" "$repo/fuzz/$corpus"
done
