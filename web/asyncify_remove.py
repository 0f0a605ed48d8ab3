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
  - a virtual call (a function pointer loaded from a vtable pointer, itself
    loaded from its object) reaches the functions of the game's own in that
    slot of its vtables, and every function of its exact WebAssembly type
    that another indirect call could reach but the game keeps elsewhere than
    in a vtable;
  - a call of a function pointer loaded from what a parameter points at is no
    virtual call (no function takes a vtable pointer as a parameter): it
    reaches the functions of its type whose address is kept elsewhere than in
    a vtable;
  - any other indirect call (a function pointer) reaches every function in
    the table of its exact WebAssembly type whose address is really taken: a
    function of the game's own whose address its code takes (a vtable, a
    callback), or any function not of the game's own (the C and C++
    libraries, or one the optimiser made).

A virtual call is known by where its function pointer comes from, followed
through the locals that carry it to the one write that reaches the call on
every path; a local written in a loop or a block on the way is not followed,
and the call is then taken for a function pointer's.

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
# A vtable (or a construction vtable), and each of its arrays of entries.
IR_VTABLE = re.compile(r'^@"?_ZT[VC]\S* = .*\bconstant\b')
IR_ARRAY = re.compile(r'\[(\d+) x i8\*\] \[([^\[\]]*)\]')
# EM_ASYNC_JS(ret, name, ...) leaves its JavaScript in a global of this name.
IR_ASYNC_JS = re.compile(r'^@__em_js____asyncjs__([A-Za-z_][A-Za-z_0-9]*) = ')


def signature(text):
    params = ' '.join(p.strip() for p in PARAM.findall(text)).split()
    results = ' '.join(r.strip() for r in RESULT.findall(text)).split()
    return (tuple(params), tuple(results))


def unescape(name):
    # Binaryen's text names escape what a wasm name cannot hold as \hh.
    return re.sub(r'\\([0-9a-f]{2})', lambda m: chr(int(m.group(1), 16)), name)


def ir_plain(name):
    # LLVM quotes a name holding characters such as '$' (a lambda's '$_0').
    if name.startswith('"'):
        name = re.sub(r'\\([0-9A-Fa-f]{2})', lambda m: chr(int(m.group(1), 16)), name[1:-1])
    return name


def demangle_list(names):
    out = subprocess.run(['llvm-cxxfilt-14'], input=''.join(ir_plain(n) + '\n' for n in names),
                         capture_output=True, text=True, check=True).stdout.split('\n')
    return out[:len(names)]


def demangle(names):
    return set(demangle_list(names))


def entries(text):
    """The entries of an array in LLVM's text, split at its top-level commas."""
    out, depth, start = [], 0, 0
    for k, c in enumerate(text):
        if c in '([{<':
            depth += 1
        elif c in ')]}>':
            depth -= 1
        elif c == ',' and depth == 0:
            out.append(text[start:k])
            start = k + 1
    out.append(text[start:])
    return out


def bitcode_functions(objects):
    """The game's own functions (demangled), those of them whose address is taken,
    those whose address is taken elsewhere than in a vtable, the vtable slots
    (byte offsets from the vtable's address point) of the others, and the game's
    EM_ASYNC_JS imports."""
    defined = set()
    taken = set()
    loose = set()
    slots = defaultdict(set)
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
            placed = set()
            if IR_VTABLE.match(line):
                placed = vtable_slots(line, functions, aliases, slots)
            for m in IR_REF.finditer(line):
                if m.group(1) in functions and not m.group(2):
                    taken.add(aliases.get(m.group(1), m.group(1)))
                    if m.group(1) not in placed:
                        loose.add(aliases.get(m.group(1), m.group(1)))
        defined |= {a for a, f in aliases.items() if f in defined}
    names = sorted(slots)
    slot_of = defaultdict(set)
    for name, plain in zip(names, demangle_list(names)):
        slot_of[plain] |= slots[name]
    return (demangle(sorted(defined)), demangle(sorted(taken)), demangle(sorted(loose)), slot_of,
            waits)


def vtable_slots(line, functions, aliases, slots):
    """Notes the slot of each function in the vtable on this line; returns the names
    it placed. An array's address point is its first function: the offsets and the
    type info (or its null, without RTTI) come before it. A function in an array this
    cannot read is one whose address is taken as any other."""
    placed = set()
    for array in IR_ARRAY.finditer(line):
        items = entries(array.group(2))
        if len(items) != int(array.group(1)):
            continue
        point = next((k for k, item in enumerate(items)
                      if any(m.group(1) in functions for m in IR_REF.finditer(item))), None)
        if point is None:
            continue
        for k, item in enumerate(items[point:]):
            for m in IR_REF.finditer(item):
                if m.group(1) in functions:
                    slots[aliases.get(m.group(1), m.group(1))].add(4 * k)
                    placed.add(m.group(1))
    return placed


TOKEN = re.compile(r'\(|\)|"(?:[^"\\]|\\.)*"|[^\s()]+')
VIRTUAL, LOOSE = 'virtual', 'loose'


def parse(text):
    """One form of binaryen's text as nested lists."""
    stack = [[]]
    for token in TOKEN.findall(text):
        if token == '(':
            stack.append([])
        elif token == ')':
            if len(stack) > 1:
                form = stack.pop()
                stack[-1].append(form)
        else:
            stack[-1].append(token)
    return stack[0][0]


class Locals:
    """Where the values a function's locals carry come from."""
    GIVE_UP, PARAM, ZERO = object(), object(), object()

    def __init__(self, func):
        self.params = {x[1] for x in func if isinstance(x, list) and x[0] == 'param' and len(x) == 3}
        self.parent = {}
        self.writes = defaultdict(list)
        self.index(func)

    def index(self, form):
        if form[0] in ('local.set', 'local.tee'):
            self.writes[form[1]].append(form[2])
        for k, x in enumerate(form):
            if isinstance(x, list) and x:
                self.parent[id(x)] = (form, k)
                self.index(x)

    @staticmethod
    def writes_to(form, local):
        return isinstance(form, list) and bool(form) and (
            (form[0] in ('local.set', 'local.tee') and form[1] == local)
            or any(Locals.writes_to(x, local) for x in form[1:]))

    @staticmethod
    def last_write(form, local):
        # The last write of the local that form runs; None when a block or a loop in it
        # holds one (a branch may leave it before).
        if form[0] in ('local.set', 'local.tee') and form[1] == local:
            return form[2]
        if form[0] in ('block', 'loop'):
            return None
        for x in reversed(form[1:]):
            if Locals.writes_to(x, local):
                return Locals.last_write(x, local)
        return None

    def reaching(self, use, local):
        """The one write of local whose value the read at use gets: the last one run
        before it on the way from the function's start, which has no branches back (no
        if: binaryen's text of LLVM's code has blocks and branches only)."""
        form = use
        while id(form) in self.parent:
            up, k = self.parent[id(form)]
            if up[0] == 'loop' and self.writes_to(up, local):
                return self.GIVE_UP
            for x in reversed(up[1:k]):
                if self.writes_to(x, local):
                    write = self.last_write(x, local)
                    return self.GIVE_UP if write is None else write
            form = up
        return self.PARAM if local in self.params else self.ZERO

    def source(self, form):
        """What a value is, through the writes of the locals that carry it."""
        for _ in range(32):
            if not isinstance(form, list) or not form:
                return None
            if form[0] == 'local.tee':
                form = form[2]
            elif form[0] == 'local.get':
                write = self.reaching(form, form[1])
                if write is self.PARAM:
                    return self.PARAM
                if write is self.GIVE_UP or write is self.ZERO:
                    return None
                form = write
            else:
                return form
        return None

    def constants(self, form, depth=0):
        """The values an offset can have, when it is made of constants only."""
        if depth > 8 or not isinstance(form, list) or not form:
            return None
        if form[0] == 'i32.const':
            return {int(form[1])}
        if form[0] == 'local.tee':
            return self.constants(form[2], depth + 1)
        if form[0] == 'local.get' and form[1] not in self.params:
            values = {0}
            for write in self.writes[form[1]]:
                more = self.constants(write, depth + 1)
                if more is None:
                    return None
                values |= more
            return values
        ops = {'i32.add': lambda a, b: a + b, 'i32.mul': lambda a, b: a * b,
               'i32.shl': lambda a, b: a << b}
        if form[0] in ops and len(form) == 3:
            a, b = self.constants(form[1], depth + 1), self.constants(form[2], depth + 1)
            if a is None or b is None:
                return None
            return {ops[form[0]](x, y) for x in a for y in b}
        return None

    def target(self, pointer):
        """What an indirect call's function pointer can be: (VIRTUAL, slots), (LOOSE,) or
        None for any function pointer."""
        load = self.source(pointer)
        if not is_load(load):
            return None
        offsets = [x for x in load[1:-1] if isinstance(x, str) and x.startswith('offset=')]
        base = int(offsets[0][len('offset='):]) if offsets else 0
        address = self.source(load[-1])
        if is_load(address):
            return (VIRTUAL, {base})
        if address is self.PARAM:
            return (LOOSE,)
        if isinstance(address, list) and address[0] == 'i32.add':
            for vtable, offset in ((address[1], address[2]), (address[2], address[1])):
                values = self.constants(offset)
                if values is not None and is_load(self.source(vtable)):
                    return (VIRTUAL, {base + v for v in values})
        return None


def is_load(form):
    return isinstance(form, list) and bool(form) and form[0] == 'i32.load'


def indirect_sites(text, types):
    """Each function's indirect calls, as (WebAssembly type, what the pointer can be)."""
    sites = defaultdict(list)
    for chunk in re.split(r'\n(?= \()', text):
        if not chunk.startswith(' (func '):
            continue
        func = parse(chunk)
        name = func[1].lstrip('$')
        found = sites[name]
        if DYNCALL.match(name):
            continue
        local = Locals(func)
        todo = [func]
        while todo:
            form = todo.pop()
            if form[0] == 'call_indirect':
                kind = next(x for x in form[1:] if isinstance(x, list) and x[0] == 'type')
                found.append((types[kind[1].lstrip('$')], local.target(form[-1])))
            elif form[0] == 'call' and len(form) > 2 and INVOKE.match(form[1].lstrip('$')):
                if not (isinstance(form[2], list) and form[2][0] == 'i32.const'):
                    ret, params = INVOKE.match(form[1].lstrip('$')).groups()
                    found.append(((tuple(LETTER_TYPES[c] for c in params),
                                   () if ret == 'v' else (LETTER_TYPES[ret],)),
                                  local.target(form[2])))
            todo.extend(x for x in form[1:] if isinstance(x, list) and x)
    return sites


def source_name(name):
    # Link-time optimisation may rename a function it moves between modules.
    return re.sub(r' \(\.llvm\.\w+\)$', '', unescape(name))


def balanced(name):
    return all(name.count(a) == name.count(b) for a, b in ('()', '<>', '[]', '{}'))


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    wasm, out, objects = sys.argv[1], sys.argv[2], sys.argv[3:]
    game_defined, game_taken, game_loose, game_slots, game_waits = bitcode_functions(objects)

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

    sites = indirect_sites(text, types)
    all_by_signature = defaultdict(set)
    taken_by_signature = defaultdict(set)
    loose_by_signature = defaultdict(set)
    by_slot = defaultdict(set)
    for name in set(table.values()):
        plain = source_name(name)
        sig = sig_of[name]
        all_by_signature[sig].add(name)
        if plain in game_taken or plain not in game_defined:
            taken_by_signature[sig].add(name)
        if plain in game_loose or plain not in game_defined:
            loose_by_signature[sig].add(name)
        elif plain in game_taken:
            for k in game_slots.get(plain, ()):
                by_slot[(sig, k)].add(name)
    for caller, sigs in indirect.items():
        if caller in anyone:
            for sig in sigs:
                calls[caller] |= all_by_signature[sig]
            continue
        if {sig for sig, _ in sites[caller]} != sigs:
            sys.exit('asyncify_remove: the indirect calls of a function read two ways differ: ' +
                     caller[:100])
        for sig, target in sites[caller]:
            if target is None:
                calls[caller] |= taken_by_signature[sig]
            else:
                calls[caller] |= loose_by_signature[sig]
                if target[0] == VIRTUAL:
                    for k in target[1]:
                        calls[caller] |= by_slot[(sig, k)]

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
