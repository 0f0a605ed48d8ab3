#!/usr/bin/env bash
# The lint: clang-tidy (.clang-tidy) over the game's sources as a build compiles
# them, and clang-format's check (.clang-format) over C++ files.
#   scripts/lint.sh [-j N] BUILD_DIR [FILE...]
# BUILD_DIR is a build configured with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON; every
# file under src/ that it compiles is checked, N at a time (default: all cores).
# The layout is checked in the FILEs named, else in every tracked C++ file under
# src/ tests/ bench/ fuzz/ tools/. Exits 1 when either check finds anything.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"
case "${1:-}" in
  -j) jobs="${2:?lint: -j needs a number}"; shift 2 ;;
  -j*) jobs="${1#-j}"; shift ;;
esac
[ $# -ge 1 ] || { echo "usage: scripts/lint.sh [-j N] BUILD_DIR [FILE...]" >&2; exit 2; }
build="$(cd "$1" && pwd)"
shift
commands="$build/compile_commands.json"
[ -f "$commands" ] || {
  echo "lint: no $commands (configure with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON)" >&2
  exit 2
}
tidy="$(command -v clang-tidy-14 || command -v clang-tidy || true)"
format="$(command -v clang-format-14 || command -v clang-format || true)"
[ -n "$tidy" ] && [ -n "$format" ] || {
  echo "lint: clang-tidy and clang-format are needed (scripts/setup.sh test)" >&2
  exit 2
}

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
failed=0

# A source the build compiles twice (the window module has its own copy of the
# machine) is checked once.
python3 -c 'import json, sys; print("\n".join(e["file"] for e in json.load(open(sys.argv[1]))))' \
  "$commands" | grep "^$root/src/" | sort -u >"$out/sources"
echo "lint: clang-tidy over $(wc -l <"$out/sources") sources, $jobs at a time"
if ! xargs -a "$out/sources" -P "$jobs" -n 1 "$tidy" -p "$build" --quiet \
    >"$out/tidy" 2>"$out/tidy-errors"; then
  failed=1
fi
# A header's finding is reported by every source that includes it: each once.
python3 - "$out/tidy" <<'PY'
import re, sys
seen, block, blocks = set(), [], []
for line in open(sys.argv[1], encoding="utf-8", errors="replace"):
    if re.match(r"^\S+:\d+:\d+: (warning|error):", line):
        blocks.append(block)
        block = []
    block.append(line)
blocks.append(block)
for b in blocks:
    if b and b[0] not in seen and re.match(r"^\S+:\d+:\d+: ", b[0]):
        seen.add(b[0])
        sys.stdout.write("".join(b))
print(f"lint: clang-tidy: {len(seen)} findings")
PY
[ "$failed" -eq 0 ] || grep -v "warnings generated\|Suppressed\|Use -header-filter\|^$" \
  "$out/tidy-errors" | head -20 >&2 || true

cd "$root"
if [ $# -gt 0 ]; then
  printf '%s\n' "$@" >"$out/format"
else
  git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' \
    'fuzz/*.cpp' 'fuzz/*.h' 'tools/*.cpp' 'tools/*.h' >"$out/format"
fi
echo "lint: clang-format over $(wc -l <"$out/format") files"
if ! xargs -a "$out/format" -P "$jobs" -n 20 "$format" --dry-run -Werror 2>"$out/format-errors"; then
  failed=1
  grep -o '^[^ :]*:[0-9]*:[0-9]*: error' "$out/format-errors" | cut -d: -f1 >"$out/format-places" || true
  echo "lint: clang-format: $(wc -l <"$out/format-places") places to change, by file:"
  sort "$out/format-places" | uniq -c | sort -rn | head -20
fi
exit "$failed"
