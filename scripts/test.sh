#!/usr/bin/env bash
# The test command: on a new Debian 12 root made here (tests/fresh/run.sh, as root or
# through sudo), the README's commands as a new player types them (play.sh --version,
# setup.sh test, build-web.sh, package.sh and a second, byte-identical package build),
# 300 pairs through three relays behind HAProxy, then every check of the code
# (scripts/check.sh: the suite under the sanitizers, the end-to-end tests in the real
# window included, fuzzing, ThreadSanitizer, the web page in headless Chromium).
# What the fuzzers find joins fuzz/*corpus here, to commit.
# DD_FRESH=0 runs scripts/check.sh on this machine instead, with no new root.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test
logs="$(mktemp -d)"
# Every process this run starts carries this mark, so that an X server a dying test leaves
# behind can be told from other people's; the tests' own servers die with their test.
export DD_TEST_RUN="$$-$RANDOM"
stray_xvfb() {
  local pid stopped=0
  for pid in $(pgrep -x Xvfb || true); do
    if { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qx "DD_TEST_RUN=$DD_TEST_RUN"; then
      kill "$pid" 2>/dev/null && stopped=$((stopped + 1))
    fi
  done
  if [ "$stopped" -gt 0 ]; then echo "test: stopped $stopped Xvfb left by the tests" >&2; fi
}
finish() {
  local status=$?
  stray_xvfb
  # A failed step's whole log stays for reading.
  if [ "$status" -eq 0 ]; then rm -rf "$logs"; else echo "test: the logs are in $logs" >&2; fi
}
trap finish EXIT

source scripts/quiet.sh

# set-up's own behaviour on a machine that has nothing (a stand-in apt).
quiet bash tests/fresh/setup_apt.sh

if [ "${DD_FRESH:-1}" != 0 ]; then
  echo "== a new Debian 12 root: the README's commands, then scripts/check.sh =="
  quiet bash tests/fresh/run.sh
  grep -E "^(== |dskduel [0-9]|100% tests passed|lint: clang|stat::number_of_executed_units|fuzz/.*new inputs|# (pass|fail) |ℹ (tests|pass|fail) |fresh: )" "$logs/step.log"
else
  bash scripts/check.sh
fi
