#!/usr/bin/env python3
"""The functions asyncify need not instrument: those that can never reach a wait.

The page's game is a blocking program whose waits (the imports that return a
promise) unwind the WebAssembly stack to the browser and wind it back. Asyncify
instruments every function that might be on the stack then. Told nothing, it
must assume that any indirect call, and any call through the exception glue's
invoke_* imports, reaches a wait, which instruments most of the program. This
script reads the call graph of the same program linked without asyncify (with
its function names) more closely:

  - a direct call reaches its callee;
  - an invoke_* call whose function pointer is a constant reaches that one
    function (most are: the calls inside a try, or with destructors to run);
  - any other indirect call reaches every function in the table of its exact
    type (a call of another type traps).

It writes, one a line, the names of the functions from which no wait can be
reached: asyncify's remove list (-sASYNCIFY_REMOVE=@FILE). A function it does
not name (a name the two links do not share, a name given twice) is left to
asyncify's own analysis, which instruments it whenever in doubt, so a mistake
in the list can only cost size, never correctness.

Usage: asyncify_remove.py PLAIN.wasm OUT [WAIT_IMPORT ...]
  PLAIN.wasm  the program linked without -sASYNCIFY, with --profiling-funcs
  OUT         the list to write
  WAIT_IMPORT the imports that wait, besides emscripten's own
Needs binaryen's wasm-dis.
"""

import re
import subprocess
import sys
from collections import defaultdict

# Emscripten's own waiting imports (emcc's DEFAULT_ASYNCIFY_IMPORTS) and the
# EM_ASYNC_JS functions.
DEFAULT_WAITS = [
    'emscripten_sleep', 'emscripten_wget', 'emscripten_wget_data', 'emscripten_idb_load',
    'emscripten_idb_store', 'emscripten_idb_delete', 'emscripten_idb_exists',
    'emscripten_idb_load_blob', 'emscripten_idb_store_blob', 'SDL_Delay',
    'emscripten_scan_registers', 'emscripten_lazy_load_code', 'emscripten_fiber_swap',
    '__wasi_fd_sync', '_emval_await', '_dlopen_js',
]
LETTER_TYPES = {'i': 'i32', 'j': 'i64', 'f': 'f32', 'd': 'f64'}

FUNC = re.compile(r'^ \(func \$(\S+)(.*)$')
IMPORT = re.compile(r'^ \(import "[^"]*" "[^"]*" \(func \$(\S+)(.*)\)\)$')
PARAM = re.compile(r'\(param (?:\$\S+ )?([^)]*)\)')
RESULT = re.compile(r'\(result ([^)]*)\)')
CALL = re.compile(r'\(call \$(\S+)$')
CALL_INDIRECT = re.compile(r'\(call_indirect (?:\$\S+ )?\(type \$(\S+)\)')
TYPE = re.compile(r'^ \(type \$(\S+) \(func(.*)\)\)$')
INVOKE = re.compile(r'^(?:legalfunc\$|legalimport\$)?invoke_([vijfd])([ijfd]*)$')
CONST = re.compile(r'^\s*\(i32\.const (-?\d+)\)$')


def signature(text):
    params = ' '.join(p.strip() for p in PARAM.findall(text)).split()
    results = ' '.join(r.strip() for r in RESULT.findall(text)).split()
    return (tuple(params), tuple(results))


def unescape(name):
    # Binaryen's names escape what a wasm text name cannot hold as \hh.
    return re.sub(r'\\([0-9a-f]{2})', lambda m: chr(int(m.group(1), 16)), name)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    wasm, out, *waits = sys.argv[1:]
    waits = set(DEFAULT_WAITS) | set(waits)
    text = subprocess.run(['wasm-dis', wasm], check=True, capture_output=True, text=True).stdout
    lines = text.split('\n')

    types = {}        # type name -> signature
    sig_of = {}       # function -> signature
    imported = set()
    defined = []
    calls = defaultdict(set)   # caller -> callees (functions)
    indirect = defaultdict(set)  # caller -> signatures called indirectly
    table = {}        # table index -> function
    current = None
    for i, line in enumerate(lines):
        m = TYPE.match(line)
        if m:
            types[m.group(1)] = signature(m.group(2))
            continue
        m = IMPORT.match(line)
        if m:
            imported.add(m.group(1))
            sig_of[m.group(1)] = signature(m.group(2))
            continue
        m = FUNC.match(line)
        if m:
            current = m.group(1)
            defined.append(current)
            sig_of[current] = signature(m.group(2))
            continue
        if line.startswith(' (elem '):
            m = re.match(r'^ \(elem \(i32\.const (\d+)\) (.*)\)$', line)
            if not m:
                sys.exit('asyncify_remove: a table segment this script cannot read: ' + line[:100])
            for k, name in enumerate(m.group(2).split(' ')):
                table[int(m.group(1)) + k] = name.lstrip('$')
            continue
        if current is None:
            continue
        m = CALL.search(line)
        if m:
            callee = m.group(1)
            invoke = INVOKE.match(callee)
            if invoke:
                # The function pointer is the call's first operand, on the next line.
                target = CONST.match(lines[i + 1]) if i + 1 < len(lines) else None
                if target and int(target.group(1)) in table:
                    calls[current].add(table[int(target.group(1))])
                else:
                    ret, params = invoke.groups()
                    indirect[current].add((tuple(LETTER_TYPES[c] for c in params),
                                           () if ret == 'v' else (LETTER_TYPES[ret],)))
            else:
                calls[current].add(callee)
            continue
        if '(call' in line and 'call_indirect' not in line and '(call_ref' not in line:
            m = re.search(r'\(call \$(\S+)', line)
            if m:
                calls[current].add(m.group(1))
                continue
        m = CALL_INDIRECT.search(line)
        if m:
            indirect[current].add(types[m.group(1)])
        elif 'call_indirect' in line or 'return_call' in line or 'call_ref' in line:
            sys.exit('asyncify_remove: a call this script cannot read: ' + line.strip()[:100])

    by_signature = defaultdict(set)
    for name in set(table.values()):
        by_signature[sig_of[name]].add(name)
    for caller, sigs in indirect.items():
        for sig in sigs:
            calls[caller] |= by_signature[sig]

    # Backwards from the waits: every function that can call one.
    callers = defaultdict(set)
    for caller, callees in calls.items():
        for callee in callees:
            callers[callee].add(caller)
    reach = {name for name in imported if name in waits or name.startswith('__asyncjs__')}
    missing = sorted(w for w in waits if w not in imported and w not in DEFAULT_WAITS)
    if missing:
        sys.exit('asyncify_remove: waiting imports not in the program: ' + ', '.join(missing))
    todo = list(reach)
    while todo:
        for caller in callers[todo.pop()]:
            if caller not in reach:
                reach.add(caller)
                todo.append(caller)

    counts = defaultdict(int)
    for name in defined:
        counts[name] += 1
    removed = []
    for name in defined:
        plain = unescape(name)
        # Binaryen makes a name given twice unique with a suffix (".1"), which the
        # other link might give another function; emcc reads '.', '#' and '?' in
        # a list as ' ', '&' and ','. Such names are left to asyncify.
        if name in reach or counts[name] > 1 or re.search(r'[.#?\n]', plain):
            continue
        removed.append(plain)
    with open(out, 'w', encoding='utf-8') as f:
        f.write(''.join(name + '\n' for name in sorted(removed)))
    kept = sorted(unescape(n) for n in defined if n in reach)
    print(f'asyncify_remove: {len(kept)} of {len(defined)} functions can reach a wait; '
          f'{len(removed)} listed', file=sys.stderr)
    if '--verbose' in sys.argv:
        print('\n'.join(kept), file=sys.stderr)


if __name__ == '__main__':
    main()
