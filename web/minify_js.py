#!/usr/bin/env python3
"""Writes one of the site's scripts small: without its comments and blanks, its
local names shortened and its code compressed, by terser (Debian's node-terser).
Names a script shares with another (Module, the page's dskduel) are top-level
or properties, and stay as they are.

Usage: minify_js.py IN OUT"""

import os
import subprocess
import sys

source, out = sys.argv[1:]
TERSER = """
const { minify } = require('terser');
const fs = require('fs');
minify(fs.readFileSync(process.argv[1], 'utf8'), { compress: true, mangle: true })
  .then((result) => fs.writeFileSync(process.argv[2], result.code))
  .catch((error) => { console.error(`minify_js: ${process.argv[1]}: ${error.message}`); process.exit(1); });
"""
subprocess.run(['node', '-e', TERSER, source, out], check=True,
               env=dict(os.environ, NODE_PATH='/usr/share/nodejs'))
