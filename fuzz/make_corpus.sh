#!/usr/bin/env bash
# Writes the seed corpus: typical games in each mode, with each word, Backspace,
# extended keys, Ctrl-Break and Esc at each prompt. Layout: see fuzz_input.h.
set -euo pipefail
out="$(dirname "$0")/corpus"
mkdir -p "$out"

# entry NAME SEED WORD1 WORD2 KEYS (KEYS in printf notation; \xff\x00 is Ctrl-Break)
entry() {
  local seed=$2
  printf "\\x$(printf %02x $((seed & 255)))\\x$(printf %02x $(((seed >> 8) & 255)))\\x00\\x00\\x$(printf %02x "$3")\\x$(printf %02x "$4")$5" >"$out/$1"
}

none=255
entry demo-one-point        1 $none $none 'd1\rxx'
entry demo-three-trace      2 0 $none 'd3\rxx'
entry demo-maccheat         3 $none 2 'd2\rxx'
entry demo-both-words       4 3 1 'd2\rxx'
entry computer-typed        5 $none $none 'c1\r45\r50\r60\r70\r30\r90\r45\r40\rxx'
entry computer-upper-c      6 $none $none 'C1\r4\r\r\r\r45\r200\r'
entry two-players           7 $none $none 't1\r45\r60\r45\r60\r80\r30\r45\r70\rxx'
entry backspace             8 $none $none 't1\r4\b45\r6\b\b60\r12\b3\r'
entry four-keys             9 $none $none 't1\r1234567\r9999\r'
entry odd-digits           10 $none $none 'c1\r1a\r-5\r 5\rabc\r'
entry instructions         11 $none $none 'i\x1bix\r'
entry extended-menu        12 $none $none '\x00\x48\r4\x00\x50\r'
entry extended-gameover    13 $none $none 'd1\r\x00\x3b'
entry break-menu           14 $none $none '\xff\x00'
entry break-field          15 $none $none 't1\r4\xff\x00'
entry break-gameover       16 $none $none 'd1\r\xff\x00'
entry esc-menu             17 $none $none '\x1b'
entry esc-points           18 $none $none 'c\x1b'
entry esc-angle            19 $none $none 'c1\r\x1b'
entry esc-velocity         20 $none $none 'c1\r45\r\x1b'
entry esc-second-point-key 21 $none $none 'd0\x1bxx'
entry zero-points          22 $none $none 'c0\rxx'
entry maccheat-computer    23 2 $none 'c5\r45\r50\r45\r50\r45\r50\r45\r50\r45\r50\r'
