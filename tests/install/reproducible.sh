#!/usr/bin/env bash
# Two release builds of one commit, from two folders of different names and
# depths with files of different ages, give the same .deb and tarball byte for
# byte, dated by the commit. Builds the release twice at once: minutes.
# Usage: reproducible.sh SOURCE_DIR [DIST_DIR]
# With DIST_DIR (the packages package.sh made from SOURCE_DIR's last commit), only
# one more build is made, from a clone of that commit in another folder, and
# compared with them: the test command's new root does so after its own package.sh.
set -euo pipefail
source_dir="$(cd "$1" && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

if [ $# -ge 2 ]; then
  made="$(cd "$2" && pwd)"
  other="$tmp/second/deeper/elsewhere"
  mkdir -p "$(dirname "$other")"
  git clone -q "$source_dir" "$other"
  find "$other" -exec touch -h -d "@$(( $(git -C "$source_dir" log -1 --format=%ct) - 86400 ))" {} +
  (cd "$other" && env -u SOURCE_DATE_EPOCH ./scripts/package.sh >"$tmp/second.log" 2>&1) ||
    fail "package.sh in the second folder: $(tail -20 "$tmp/second.log")"
  for one in "$made"/*.deb "$made"/*.tar.gz; do
    file="$(basename "$one")"
    [ -f "$other/dist/$file" ] || fail "the second build has no $file"
    cmp -s "$one" "$other/dist/$file" || fail "$file differs between the two builds"
  done
  echo "1 passed, 0 failed"
  exit 0
fi

# Each copy is the source as it stands (committed or not) made into a commit of
# its own with one fixed date, which the packages must then carry. The first
# copy's files are newer than that commit, the second's older.
when=1700000000
copy() { # FOLDER FILE_DATE
  mkdir -p "$1"
  (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
    tar --null -T - --ignore-failed-read -cf - 2>/dev/null) | tar -C "$1" -xf -
  find "$1" -exec touch -h -d "@$2" {} +
  git -C "$1" init -q
  git -C "$1" add -A
  GIT_AUTHOR_DATE="@$when +0000" GIT_COMMITTER_DATE="@$when +0000" \
    git -C "$1" -c user.name=packager -c user.email=packager@localhost commit -qm build
}
copy "$tmp/one/dskduel" $((when + 86400))
copy "$tmp/second/deeper/elsewhere" $((when - 86400))

# The two builds run side by side, two jobs each: each mostly waits on a few
# long compiles.
package() { # FOLDER LOG
  (cd "$1" && env -u SOURCE_DATE_EPOCH CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-2}" \
    ./scripts/package.sh >"$2" 2>&1)
}
package "$tmp/one/dskduel" "$tmp/one.log" &
first=$!
package "$tmp/second/deeper/elsewhere" "$tmp/second.log" && second=0 || second=$?
wait "$first" && first=0 || first=$?
[ "$first" -eq 0 ] || fail "package.sh in the first folder: $(tail -20 "$tmp/one.log")"
[ "$second" -eq 0 ] || fail "package.sh in the second folder: $(tail -20 "$tmp/second.log")"
for folder in one/dskduel second/deeper/elsewhere; do
  ls "$tmp/$folder"/dist/*.deb "$tmp/$folder"/dist/*.tar.gz >/dev/null || fail "no packages in $folder/dist"
done

# On a difference, name the files that differ inside.
explain() { # FILE_ONE FILE_TWO
  local side=0 file
  for file in "$1" "$2"; do
    side=$((side + 1))
    mkdir -p "$tmp/unpacked$side"
    case "$file" in
      *.deb) dpkg-deb --fsys-tarfile "$file" | tar -xf - -C "$tmp/unpacked$side" ;;
      *) tar -xzf "$file" -C "$tmp/unpacked$side" ;;
    esac
  done
  diff -rq "$tmp/unpacked1" "$tmp/unpacked2" | head -10 || true
}
for one in "$tmp"/one/dskduel/dist/*; do
  file="$(basename "$one")"
  two="$tmp/second/deeper/elsewhere/dist/$file"
  [ -f "$two" ] || fail "the second build has no $file"
  cmp -s "$one" "$two" || fail "$file differs between the two builds: $(explain "$one" "$two")"
done

# The dates inside are the commit's, not the build's.
deb="$(ls "$tmp"/one/dskduel/dist/*.deb)"
tarball="$(ls "$tmp"/one/dskduel/dist/*.tar.gz)"
export TZ=UTC
dates="$(dpkg-deb --fsys-tarfile "$deb" | tar -tv --full-time | awk '{print $4" "$5}' | sort -u)"
[ "$dates" = "$(date -u -d "@$when" '+%F %T')" ] || fail "the .deb's files are not dated by the commit: $dates"
dates="$(tar -tvzf "$tarball" --full-time | awk '{print $4" "$5}' | sort -u)"
[ "$dates" = "$(date -u -d "@$when" '+%F %T')" ] || fail "the tarball's files are not dated by the commit: $dates"
changelog="$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/dskduel/changelog.gz | gunzip)"
grep -qF "$(LC_ALL=C date -u -R -d "@$when")" <<<"$changelog" || fail "the changelog is not dated by the commit"
echo "1 passed, 0 failed"
