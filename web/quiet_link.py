#!/usr/bin/env python3
"""Runs the page's link (its command line follows), leaving out of its output
binaryen's note for each function of the asyncify remove list that the link's
optimiser inlined away or merged: most of them, by design (see
asyncify_remove.py). Everything else the link says is passed on."""

import subprocess
import sys

NOTE = 'warning: Asyncify removelist contained a non-'

link = subprocess.run(sys.argv[1:], stderr=subprocess.PIPE, text=True, check=False)
sys.stderr.write(''.join(line for line in link.stderr.splitlines(keepends=True) if not line.startswith(NOTE)))
sys.exit(link.returncode)
