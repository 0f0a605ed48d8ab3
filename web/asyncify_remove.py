#!/usr/bin/env python3
"""The functions asyncify need not instrument: those from which no wait can be reached.

The page's game is a blocking program whose waits (the imports that return a
promise) unwind the WebAssembly stack to the browser and wind it back later.
Asyncify instruments every function that might be on the stack then. Told
nothing, it must take any indirect call, and any call through the exception
glue's invoke_* imports, for one that may wait, which instruments most of the
program and makes it a third larger. This script reads the call graph of the
same program more closely, from its build linked without asyncify (-O1, with
function names: PLAIN.wasm) and from the compiler's view of the game's own
code (its LLVM bitcode objects):

  - a direct call reaches its callee;
  - an invoke_* call whose function pointer is a constant reaches that one
    function: the game's calls inside a try block, or with destructors to run,
    all go through the exception glue, so their callees sit in the table;
  - any other indirect call (a virtual call, a std::function, a function
    pointer) reaches every function in the table of its exact WebAssembly type
    whose address is really taken: a function of the game's own whose address
    its code takes (a vtable, a callback), or any function not of the game's
    own (the C and C++ libraries, or one the optimiser made).

It writes the names of the functions that cannot reach a wait, for
-sASYNCIFY_REMOVE=[@FILE] (binaryen reads FILE itself: the list is longer
than a command line may be). Asyncify instruments what the list leaves out as
it would without it, whenever in doubt: a name the list does not give (one
that only the final link has, one given twice, one a list cannot spell) can
only cost size. A name in the list is a function that cannot wait in any
build of the same code, whatever inlining or merging of identical functions
the final link's optimiser does.

The waits are emscripten's own (emscripten_sleep and the like) and the
game's EM_ASYNC_JS functions, which its bitcode names.

Usage: asyncify_remove.py PLAIN.wasm OUT OBJECT...
  PLAIN.wasm  the program linked without -sASYNCIFY, at -O1, with --profiling-funcs
  OUT         the list to write
  OBJECT      the game's bitcode objects (compiled with -flto)
Needs binaryen's wasm-dis and LLVM's llvm-dis and llvm-cxxfilt (emscripten's own).
"""

import re
import subprocess
import sys
from collections import defaultdict

# Emscripten's own waiting imports (emcc's DEFAULT_ASYNCIFY_IMPORTS).
DEFAULT_WAITS = {
    'emscripten_sleep', 'emscripten_wget', 'emscripten_wget_data', 'emscripten_idb_load',
    'emscripten_idb_store', 'emscripten_idb_delete', 'emscripten_idb_exists',
    'emscripten_idb_load_blob', 'emscripten_idb_store_blob', 'SDL_Delay',
    'emscripten_scan_registers', 'emscripten_lazy_load_code', 'emscripten_fiber_swap',
    '__wasi_fd_sync', '_emval_await', '_dlopen_js',
}
LETTER_TYPES = {'i': 'i32', 'j': 'i64', 'f': 'f32', 'd': 'f64'}

FUNC = re.compile(r'^ \(func \$(\S+)(.*)$')
IMPORT = re.compile(r'^ \(import "[^"]*" "[^"]*" \(func \$(\S+)(.*)\)\)$')
TYPE = re.compile(r'^ \(type \$(\S+) \(func(.*)\)\)$')
ELEM = re.compile(r'^ \(elem \(i32\.const (\d+)\) (.*)\)$')
PARAM = re.compile(r'\(param (?:\$\S+ )?([^)]*)\)')
RESULT = re.compile(r'\(result ([^)]*)\)')
CALL = re.compile(r'\(call \$([^\s)]+)(\)?)$')
CALL_INDIRECT = re.compile(r'\(call_indirect (?:\$\S+ )?\(type \$(\S+)\)')
INVOKE = re.compile(r'^(?:legalfunc\$|legalimport\$)?invoke_([vijfd])([ijfd]*)$')
CONST = re.compile(r'^\s*\(i32\.const (-?\d+)\)$')
# The glue's way back in for invoke_*: an indirect call of any function in the table.
DYNCALL = re.compile(r'^(?:legalstub\$)?dynCall_')

IR_NAME = r'@("(?:[^"\\]|\\.)*"|[-a-zA-Z$._][-a-zA-Z$._0-9]*)'
IR_DEFINE = re.compile(r'^(define|declare) .*?' + IR_NAME + r'\(')
IR_ALIAS = re.compile(r'^' + IR_NAME + r' = .*\balias\b.*' + IR_NAME + r'\s*$')
IR_REF = re.compile(IR_NAME + r'(\(?)')
# EM_ASYNC_JS(ret, name, ...) leaves its JavaScript in a global of this name.
IR_ASYNC_JS = re.compile(r'^@__em_js____asyncjs__([A-Za-z_][A-Za-z_0-9]*) = ')


def signature(text):
    params = ' '.join(p.strip() for p in PARAM.findall(text)).split()
    results = ' '.join(r.strip() for r in RESULT.findall(text)).split()
    return (tuple(params), tuple(results))


def unescape(name):
    # Binaryen's text names escape what a wasm name cannot hold as \hh.
    return re.sub(r'\\([0-9a-f]{2})', lambda m: chr(int(m.group(1), 16)), name)


def demangle(names):
    out = subprocess.run(['llvm-cxxfilt-14'], input=''.join(n + '\n' for n in names),
                         capture_output=True, text=True, check=True).stdout.split('\n')
    return set(out[:len(names)])


def bitcode_functions(objects):
    """The game's own functions (demangled), those of them whose address is taken,
    and its EM_ASYNC_JS imports."""
    defined = set()
    taken = set()
    waits = set()
    for obj in objects:
        ir = subprocess.run(['llvm-dis-14', obj, '-o', '-'], capture_output=True, text=True,
                            check=True).stdout.split('\n')
        functions = set()
        aliases = {}
        for line in ir:
            m = IR_ASYNC_JS.match(line)
            if m:
                waits.add(m.group(1))
            m = IR_DEFINE.match(line)
            if m:
                functions.add(m.group(2))
                if m.group(1) == 'define':
                    defined.add(m.group(2))
                continue
            m = IR_ALIAS.match(line)
            if m:
                aliases[m.group(1)] = m.group(2)
                functions.add(m.group(1))
        for line in ir:
            if IR_DEFINE.match(line) or IR_ALIAS.match(line):
                continue
            # A function named other than as a call's callee, f(...): in a vtable, stored,
            # passed, compared. An alias (a constructor's complete-object name) stands for
            # the function it names.
            for m in IR_REF.finditer(line):
                if m.group(1) in functions and not m.group(2):
                    taken.add(aliases.get(m.group(1), m.group(1)))
        defined |= {a for a, f in aliases.items() if f in defined}
    return demangle(sorted(defined)), demangle(sorted(taken)), waits


def balanced(name):
    return all(name.count(a) == name.count(b) for a, b in ('()', '<>', '[]', '{}'))


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    wasm, out, objects = sys.argv[1], sys.argv[2], sys.argv[3:]
    game_defined, game_taken, game_waits = bitcode_functions(objects)

    text = subprocess.run(['wasm-dis', wasm], check=True, capture_output=True, text=True).stdout
    lines = text.split('\n')
    types = {}        # type name -> signature
    sig_of = {}       # function -> signature
    imported = set()
    defined = []
    calls = defaultdict(set)     # caller -> callees
    indirect = defaultdict(set)  # caller -> signatures it calls indirectly
    anyone = set()               # callers whose indirect calls may reach anything in the table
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
            m = ELEM.match(line)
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
            if not invoke:
                calls[current].add(callee)
                continue
            # The function pointer is the call's first operand, on the next line.
            target = CONST.match(lines[i + 1]) if not m.group(2) else None
            if target and int(target.group(1)) in table:
                calls[current].add(table[int(target.group(1))])
            else:
                ret, params = invoke.groups()
                indirect[current].add((tuple(LETTER_TYPES[c] for c in params),
                                       () if ret == 'v' else (LETTER_TYPES[ret],)))
            continue
        m = CALL_INDIRECT.search(line)
        if m:
            indirect[current].add(types[m.group(1)])
            if DYNCALL.match(current):
                anyone.add(current)
        elif re.search(r'\((return_call|call_ref|call_indirect|call)\b', line):
            sys.exit('asyncify_remove: a call this script cannot read: ' + line.strip()[:100])

    taken_by_signature = defaultdict(set)
    all_by_signature = defaultdict(set)
    for name in set(table.values()):
        plain = unescape(name)
        all_by_signature[sig_of[name]].add(name)
        if plain in game_taken or plain not in game_defined:
            taken_by_signature[sig_of[name]].add(name)
    for caller, sigs in indirect.items():
        targets = all_by_signature if caller in anyone else taken_by_signature
        for sig in sigs:
            calls[caller] |= targets[sig]

    reach = {name for name in imported if name in DEFAULT_WAITS | game_waits}
    missing = sorted(w for w in game_waits if w not in imported)
    if missing:
        sys.exit('asyncify_remove: EM_ASYNC_JS imports not in the program: ' + ', '.join(missing))
    callers = defaultdict(set)
    for caller, callees in calls.items():
        for callee in callees:
            callers[callee].add(caller)
    todo = list(reach)
    while todo:
        for caller in callers[todo.pop()]:
            if caller not in reach:
                reach.add(caller)
                todo.append(caller)

    # Binaryen makes a name given twice unique with a suffix (".1"), and the final
    # link may give the plain name to the other function: such names are left out,
    # and so is a name whose brackets do not pair, which the list cannot hold.
    count = defaultdict(int)
    for name in defined:
        count[re.sub(r'\.\d+$', '', unescape(name))] += 1
    removed = []
    for name in defined:
        plain = unescape(name)
        if (name in reach or count[re.sub(r'\.\d+$', '', plain)] > 1 or not balanced(plain)
                or DYNCALL.match(plain)):
            continue
        removed.append(plain)
    with open(out, 'w', encoding='utf-8') as f:
        f.write(','.join(sorted(removed)))
    print(f'asyncify_remove: {len(defined) - len(removed)} of {len(defined)} functions may be '
          'on the stack at a wait', file=sys.stderr)


if __name__ == '__main__':
    main()
