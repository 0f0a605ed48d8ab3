#!/usr/bin/env bash
# The CPU a fresh dskduel process costs against a C++ hello world's: user and
# system time together, as the kernel counts it for each child (cpu_of.c), for
#   hello       a C++ hello world through std::cout, compiled and linked here
#               with the flags the build gave dskduel (its compile flags from
#               CMake's flags.make, its link flags from link.txt);
#   --version   dskduel --version;
#   demo        a fresh 9-point headless demo, dskduel --headless --seed N
#               --keys 'd9\r', the seed going round 1 to 20 from round to round.
# Each round runs the three in turn, so the machine's load falls on all alike;
# each ratio is taken within its round. Prints the medians and quartiles of
# the times and of the ratios, and the load average before and after.
# Goals: --version at most 1.1 times the hello world, the demo at most 1.5.
# Usage: bench/startup/cpu.sh [rounds] [build folder]   (default 200, build)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
rounds="${1:-200}"
build="${2:-$here/../../build}"
DSKDUEL="${DSKDUEL:-$build/dskduel}"
if [ ! -x "$DSKDUEL" ]; then
  echo "no dskduel at $DSKDUEL (build it first, or set DSKDUEL)" >&2
  exit 2
fi
link="$build/CMakeFiles/dskduel.dir/link.txt"
flags="$build/CMakeFiles/dskduel.dir/flags.make"
if [ ! -f "$link" ] || [ ! -f "$flags" ]; then
  echo "no $link or $flags: the hello world takes its flags from a Makefile build" >&2
  exit 2
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/cpu_of" "$here/cpu_of.c"
cat >"$work/hello.cpp" <<'EOF'
#include <iostream>
int main() { std::cout << "hello, world\n"; }
EOF
# The compiler and its link options: link.txt's words before the first object.
read -r -a link_words <"$link"
compiler="${link_words[0]}"
link_flags=()
for word in "${link_words[@]:1}"; do
  [[ "$word" == *.o ]] && break
  link_flags+=("$word")
done
cxx_flags="$(sed -n 's/^CXX_FLAGS = //p' "$flags")"
# shellcheck disable=SC2086
"$compiler" $cxx_flags -c -o "$work/hello.o" "$work/hello.cpp"
"$compiler" "${link_flags[@]}" "$work/hello.o" -o "$work/hello"

quartiles() {
  printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {
    m = (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2
    printf "median %.3f (quartiles %.3f-%.3f)", m, a[int((NR + 3) / 4)], a[int((3 * NR + 3) / 4)]
  }'
}

load_before="$(cut -d' ' -f1-3 /proc/loadavg)"
# A first run of each, untimed, so that every timed run finds its files in the page cache.
"$work/cpu_of" "$work/hello" >/dev/null
"$work/cpu_of" "$DSKDUEL" --version >/dev/null
hello=()
version=()
demo=()
version_ratio=()
demo_ratio=()
for round in $(seq 1 "$rounds"); do
  seed=$(((round - 1) % 20 + 1))
  h="$("$work/cpu_of" "$work/hello")"
  v="$("$work/cpu_of" "$DSKDUEL" --version)"
  d="$("$work/cpu_of" "$DSKDUEL" --headless --seed "$seed" --keys 'd9\r')"
  hello+=("$(awk -v t="$h" 'BEGIN {printf "%.3f", t / 1000}')")
  version+=("$(awk -v t="$v" 'BEGIN {printf "%.3f", t / 1000}')")
  demo+=("$(awk -v t="$d" 'BEGIN {printf "%.3f", t / 1000}')")
  version_ratio+=("$(awk -v a="$v" -v b="$h" 'BEGIN {printf "%.3f", a / (b > 0 ? b : 1)}')")
  demo_ratio+=("$(awk -v a="$d" -v b="$h" 'BEGIN {printf "%.3f", a / (b > 0 ? b : 1)}')")
done
load_after="$(cut -d' ' -f1-3 /proc/loadavg)"

echo "CPU of a fresh process, user + system, $rounds rounds in turn on $(nproc) processors;" \
  "load average $load_before before, $load_after after"
echo "  hello world:           $(quartiles "${hello[@]}") ms"
echo "  dskduel --version:     $(quartiles "${version[@]}") ms"
echo "  9-point headless demo: $(quartiles "${demo[@]}") ms"
echo "  --version / hello:     $(quartiles "${version_ratio[@]}")   (goal at most 1.1)"
echo "  demo / hello:          $(quartiles "${demo_ratio[@]}")   (goal at most 1.5)"
