#!/usr/bin/env python3
"""Writes one of the page's scripts without its comments and blanks, through
emscripten's own JavaScript optimiser, the one that minifies dskduel.js.

Usage: minify_js.py EMSCRIPTEN_ROOT IN OUT"""

import subprocess
import sys

root, source, out = sys.argv[1:]
script = subprocess.run(['node', f'{root}/tools/acorn-optimizer.js', source, 'minifyWhitespace'],
                        check=True, capture_output=True, text=True).stdout
with open(out, 'w', encoding='utf-8') as f:
    f.write(script)
