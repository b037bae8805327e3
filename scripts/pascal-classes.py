#!/usr/bin/env python3
"""Lists the classes Pascal sources declare, each with the parent the compiler gives it.

usage: pascal-classes.py [-o PAIRS.tsv] FOLDER...
       python3 scripts/test_pascal_classes.py     (its tests, run by hand)

Written apart from dvcl's scanner so that the two can be compared
(compare-classes.py); it shares no code with it. Each output line is

    CLASS <TAB> UNIT <TAB> PARENT <TAB> PARENT-UNIT <TAB> FILE:LINE

with PARENT-UNIT empty for a parent the sources do not declare and PARENT
empty for a root (TObject itself). Names are code page 936 bytes.

What it reads:
- .pas .pp .dpr .lpr files under the folders, in path order; .inc files only
  where a {$I}/{$INCLUDE} reads them, looked for beside the including file
  (case-insensitively, adding .inc/.pp/.pas to a name without extension), then,
  standing in for the build's include path, as the copy of that file name
  under the scanned folders nearest to the including file (among equally
  near ones, one under a folder of the target: unix/linux/x86_64/inc/objpas for
  FPC, win/win64/winall for Delphi).
- Only the branches of conditional compilation the compiler takes. A unit is
  FPC when its main file is .pp/.lpr or has {$mode} outside any conditional
  (symbols FPC UNIX LINUX CPU64 CPUX86_64 ENDIAN_LITTLE, and FPC_FULLVERSION,
  a macro of 30202), else Delphi 12 Win64 (MSWINDOWS WIN64 CPUX64 CPU64BITS
  CONDITIONALEXPRESSIONS VER360, CompilerVersion = RTLVersion = 36). In {$IF}
  only Defined(), NOT/AND/OR, parentheses and comparisons of those numbers
  count; anything else is false.

What it counts as a class: `= [packed] class`, `class abstract/sealed`,
`class external '...' name '...' (Parent)` (FPC's JVM classes; one with no
parent list and no body is a formal declaration, not a class), generic ones
as TList<T> / TDict<K,V>, nested ones as TOuter.TInner, a record's, a
helper's or an interface's nested types included (the compiler names them so).
Forward declarations, `class of`, helpers, records, objects and interfaces are
not classes. Plain `class` means TObject; TObject's own declaration is a root.

Approximations, knowingly:
- Comments do not nest (FPC nests { } in its own modes).
- A parent is looked for in the enclosing classes, the whole unit (the
  interface part only, for a class in the interface), the uses lists (last
  listed first, implementation before interface) and System (and ObjPas for
  FPC's objfpc/delphi modes); nested types inherited from an outer class's
  ancestors are not seen. Without a match, a unique class of that name
  elsewhere is taken only when every unit searched was scanned; otherwise the
  parent is undeclared, captioned as written without its unit qualifier.
- A unit name that several files declare is searched file by file, first
  first; a class declared twice in one unit keeps its first declaration.
- Encodings: UTF-8 (valid, or with a BOM), else code page 936 if every high
  byte pairs within 0xA1-0xFE, else Windows-1252. In all three an ASCII byte
  is an ASCII character, so the text is tokenized byte by byte; only names
  with high bytes are converted.
"""
import argparse
import bisect
import os
import re
import sys

SOURCE_EXTS = ('.pas', '.pp', '.dpr', '.lpr')
ALL_EXTS = SOURCE_EXTS + ('.inc',)
DEFAULT_SCOPES = ('system', 'vcl', 'winapi', 'data', 'xml', 'soap', 'web')

FPC_SYMBOLS = {'fpc', 'unix', 'linux', 'cpu64', 'cpux86_64', 'endian_little'}
FPC_NUMBERS = {'fpc_fullversion': 30202}
DELPHI_SYMBOLS = {'mswindows', 'win64', 'cpux64', 'cpu64bits', 'conditionalexpressions', 'ver360'}
DELPHI_NUMBERS = {'compilerversion': 36, 'rtlversion': 36}
TARGET_DIRS_FPC = {'linux', 'unix', 'x86_64', 'inc', 'objpas'}
TARGET_DIRS_DELPHI = {'win', 'win64', 'windows', 'mswindows', 'winall'}

# One match per token, blanks and comments before it swallowed (possessively:
# a plain * here backtracks exponentially over trailing blanks).
TOKEN_RE = re.compile(
    r"(?:\s+|//[^\n]*|\{(?!\$)[^}]*\}?|\(\*(?!\$).*?(?:\*\)|\Z))*+"
    r"(\{\$[^}]*\}?"                       # directive
    r"|\(\*\$.*?(?:\*\)|\Z)"               # directive in (* *)
    r"|(?P<q>'''(?:'')*)[ \t]*\r?\n(?:[^\n]*\n)*?[ \t]*(?P=q)(?!')"  # multi-line string
    r"|(?:'[^'\n]*'?|\#\$?[0-9A-Za-z]+)+"  # string, control characters
    r"|&?[A-Za-z_\x80-\xff][A-Za-z0-9_\x80-\xff]*"
    r"|\$[0-9A-Fa-f]+|%[01]+|&[0-7]+|\d+(?:\.\d+)?(?:[eE][+-]?\d+)?"
    r"|:=|\.\.|\S)", re.S)

RESERVED = set('''and array as asm begin case class const constructor destructor dispinterface
div do downto else end except exports file finalization finally for function goto if
implementation in inherited initialization inline interface is label library mod nil not object
of or packed procedure program property raise record repeat resourcestring set shl shr string
then threadvar to try type unit until uses var while with xor operator private protected public
published strict automated generic specialize'''.split())
CALL_DIRECTIVES = set('''stdcall cdecl pascal register safecall winapi far near varargs
platform deprecated experimental library unimplemented inline mwpascal syscall'''.split())
HINTS = {'platform', 'deprecated', 'experimental', 'library', 'unimplemented'}
# After these, `record` is a generic constraint (<T: record>), not a record's start;
# `of object` is a method pointer, `array of record` a record.
NOT_A_BODY = {'>', ',', ';', ')'}


def is_ident(v):
    c = v[:1]
    return (c.isalpha() or c == '_' or c == '&' or c >= '\x80') and v not in RESERVED


def name_of(orig):
    return orig[1:] if orig.startswith('&') else orig


# ---------------------------------------------------------------- files

def detect_encoding(data):
    if data.startswith(b'\xef\xbb\xbf'):
        return 'utf-8'
    try:
        data.decode('utf-8')
        return 'utf-8'
    except UnicodeDecodeError:
        pass
    if re.fullmatch(rb'(?:[\x00-\x7f]++|[\xa1-\xfe][\xa1-\xfe])*+', data):
        return 'gbk'
    return 'cp1252'


def to_cp936(text, encoding):
    """A name as code page 936 bytes, in a latin-1 str so that it compares with dvcl's output."""
    if text.isascii():
        return text
    raw = text.encode('latin-1')
    try:
        chars = raw.decode(encoding)
    except UnicodeDecodeError:
        chars = raw.decode('cp1252', errors='replace')
    return chars.encode('gbk', errors='replace').decode('latin-1')


class SourceFile:
    __slots__ = ('path', 'text', 'encoding', 'toks', 'pos', 'lines')

    def __init__(self, path):
        self.path = path
        with open(path, 'rb') as f:
            data = f.read()
        self.encoding = detect_encoding(data)
        if data.startswith(b'\xef\xbb\xbf'):
            data = data[3:]
        self.text = data.decode('latin-1')
        self.toks = []
        self.pos = []
        for m in TOKEN_RE.finditer(self.text):
            self.toks.append(m.group(1))
            self.pos.append(m.start(1))
        self.lines = None

    def line_of(self, pos):
        if self.lines is None:
            self.lines = [m.start() for m in re.finditer('\n', self.text)]
        return bisect.bisect_left(self.lines, pos) + 1

    def line_text(self, pos):
        start = self.text.rfind('\n', 0, pos) + 1
        end = self.text.find('\n', pos)
        return self.text[start:end if end >= 0 else len(self.text)].strip()


class Sources:
    """The scanned files, read once each, and include lookup."""

    def __init__(self, folders):
        self.files = []          # source files (not .inc) in path order
        self.by_base = {}        # lower file name -> paths, for the include fallback
        self.cache = {}
        self.dir_cache = {}
        seen = set()
        for folder in folders:
            found = []
            for root, dirs, names in os.walk(folder):
                dirs.sort()
                for n in names:
                    if n.lower().endswith(ALL_EXTS):
                        found.append(os.path.join(root, n))
            for p in sorted(found):
                real = os.path.realpath(p)
                if real in seen:
                    continue
                seen.add(real)
                self.by_base.setdefault(os.path.basename(p).lower(), []).append(p)
                if p.lower().endswith(SOURCE_EXTS):
                    self.files.append(p)

    def get(self, path):
        f = self.cache.get(path)
        if f is None:
            f = self.cache[path] = SourceFile(path)
        return f

    def _listing(self, d):
        lst = self.dir_cache.get(d)
        if lst is None:
            try:
                lst = {n.lower(): n for n in os.listdir(d)}
            except OSError:
                lst = {}
            self.dir_cache[d] = lst
        return lst

    def _find_beside(self, d, rel):
        parts = [p for p in rel.split('/') if p and p != '.']
        cur = d
        for i, part in enumerate(parts):
            if part == '..':
                cur = os.path.dirname(cur)
                continue
            real = self._listing(cur).get(part.lower())
            if real is None:
                return None
            cur = os.path.join(cur, real)
        return cur if os.path.isfile(cur) else None

    def find_include(self, including, name, fpc=True):
        name = name.strip().strip("'\"").replace('\\', '/')
        if not name or name.startswith('%'):
            return None
        names = [name]
        if '.' not in os.path.basename(name):
            names += [name + e for e in ('.inc', '.pp', '.pas')]
        d = os.path.dirname(including)
        for n in names:
            if n.startswith('/'):
                if os.path.isfile(n):
                    return n
                continue
            p = self._find_beside(d, n)
            if p:
                return p
        # The build's include path: the nearest copy, one in the target's folders first
        # (src/unix/simpleipc.inc over src/amicommon/simpleipc.inc for Linux).
        target = TARGET_DIRS_FPC if fpc else TARGET_DIRS_DELPHI
        for n in names:
            cands = self.by_base.get(os.path.basename(n).lower())
            if cands:
                return max(cands, key=lambda c: (
                    len(os.path.commonpath([c, including])),
                    bool(target.intersection(c.lower().split('/')))))
        return None


# ---------------------------------------------------------------- conditionals

COND_TOKEN = re.compile(r"\s*(<=|>=|<>|[=<>()]|\$[0-9A-Fa-f]+|\d+(?:\.\d+)?|[A-Za-z_][\w.]*|,|\S)")


class CondEval:
    def __init__(self, defines, numbers):
        self.defines = defines
        self.numbers = numbers

    def __call__(self, text):
        self.toks = [t.lower() for t in COND_TOKEN.findall(text)]
        self.i = 0
        try:
            v = self.or_expr()
        except (IndexError, ValueError):
            return False
        return v is True

    def peek(self):
        return self.toks[self.i] if self.i < len(self.toks) else ''

    def take(self):
        t = self.peek()
        self.i += 1
        return t

    def or_expr(self):
        v = self.and_expr()
        while self.peek() in ('or', 'xor'):
            op = self.take()
            w = self.and_expr()
            v = (v is True) != (w is True) if op == 'xor' else (v is True or w is True)
        return v

    def and_expr(self):
        v = self.not_expr()
        while self.peek() == 'and':
            self.take()
            w = self.not_expr()
            v = v is True and w is True
        return v

    def not_expr(self):
        if self.peek() == 'not':
            self.take()
            return not (self.not_expr() is True)
        return self.cmp()

    def cmp(self):
        a = self.term()
        op = self.peek()
        if op in ('=', '<>', '<', '>', '<=', '>='):
            self.take()
            b = self.term()
            if not isinstance(a, (int, float)) or not isinstance(b, (int, float)) \
                    or isinstance(a, bool) or isinstance(b, bool):
                return False
            return {'=': a == b, '<>': a != b, '<': a < b, '>': a > b,
                    '<=': a <= b, '>=': a >= b}[op]
        return a

    def term(self):
        t = self.take()
        if t == '(':
            v = self.or_expr()
            if self.peek() == ')':
                self.take()
            return v
        if t == 'defined' and self.peek() == '(':
            self.take()
            name = self.take()
            while self.peek() not in (')', ''):
                self.take()
            self.take()
            return name in self.defines
        if t[:1].isdigit():
            return float(t) if '.' in t else int(t)
        if t.startswith('$'):
            return int(t[1:], 16)
        if t in self.numbers:
            return self.numbers[t]
        if self.peek() == '(':       # Declared(), SizeOf(), ...: false
            depth = 0
            while True:
                x = self.take()
                if x == '(':
                    depth += 1
                elif x == ')':
                    depth -= 1
                    if depth == 0:
                        break
                elif x == '':
                    break
            return False
        return None


DIRECTIVE_NAME = re.compile(r"[A-Za-z_]+")


def directive_parts(tok):
    inner = tok[2:-1] if tok.startswith('{') else tok[3:-2]
    if tok.startswith('{') and not tok.endswith('}'):
        inner = tok[2:]
    m = DIRECTIVE_NAME.match(inner)
    if not m:
        return '', inner
    return m.group().lower(), inner[m.end():]


def main_file_is_fpc(src):
    if src.path.lower().endswith(('.pp', '.lpr')):
        return True
    depth = 0
    for t in src.toks:
        if t[0] == '{' and t[1:2] == '$' or t.startswith('(*$'):
            name, _ = directive_parts(t)
            if name in ('ifdef', 'ifndef', 'if', 'ifopt'):
                depth += 1
            elif name in ('endif', 'ifend'):
                depth = max(0, depth - 1)
            elif name == 'mode' and depth == 0:
                return True
    return False


class Stream:
    """A unit's tokens after conditionals and includes: lowered values, originals, files, offsets."""

    def __init__(self):
        self.vals, self.origs, self.files, self.pos = [], [], [], []
        self.mode = None
        self.skipped_class = set()   # (path, offset) of 'class' tokens in untaken branches
        self.read = set()            # paths of the files read


def preprocess(sources, main, fpc):
    st = Stream()
    defines = set(FPC_SYMBOLS if fpc else DELPHI_SYMBOLS)
    if fpc:
        defines.add('fpc_fullversion')   # a macro, so {$IFDEF FPC_FULLVERSION} holds
    ev = CondEval(defines, FPC_NUMBERS if fpc else DELPHI_NUMBERS)
    stack = []   # [parent_active, taken]
    active = True
    reading = []

    def run(src):
        nonlocal active
        reading.append(src.path)
        st.read.add(src.path)
        toks, poss = src.toks, src.pos
        vals, origs, files, pos = st.vals, st.origs, st.files, st.pos
        for k, t in enumerate(toks):
            c = t[0]
            if (c == '{' and t[1:2] == '$') or (c == '(' and t.startswith('(*$')):
                name, rest = directive_parts(t)
                if name in ('ifdef', 'ifndef', 'ifopt', 'if'):
                    if not active:
                        stack.append([False, True])
                    else:
                        if name == 'ifdef':
                            cond = rest.split()[0].lower() in defines if rest.split() else False
                        elif name == 'ifndef':
                            cond = rest.split()[0].lower() not in defines if rest.split() else True
                        elif name == 'ifopt':
                            cond = False
                        else:
                            cond = ev(rest)
                        stack.append([True, cond])
                        active = cond
                elif name == 'elseif':
                    if stack:
                        top = stack[-1]
                        if top[0] and not top[1] and ev(rest):
                            top[1] = True
                            active = True
                        else:
                            active = False
                elif name == 'else':
                    if stack:
                        top = stack[-1]
                        active = top[0] and not top[1]
                        top[1] = True
                elif name in ('endif', 'ifend'):
                    if stack:
                        active = stack.pop()[0]
                elif not active:
                    continue
                elif name in ('define', 'undef'):
                    words = re.split(r'[\s:=]+', rest.strip())
                    if words and words[0]:
                        (defines.add if name == 'define' else defines.discard)(words[0].lower())
                elif name in ('i', 'include'):
                    r = rest.strip()
                    if not r or r[0] in '+-' or (name == 'i' and rest[:1] not in (' ', '\t', "'", '"')):
                        continue
                    p = sources.find_include(src.path, r, fpc)
                    if p and p not in reading and len(reading) < 20:
                        run(sources.get(p))
                elif name == 'mode':
                    st.mode = rest.strip().lower()
                continue
            if not active:
                if c in 'cC' and t.lower() == 'class':
                    st.skipped_class.add((src.path, poss[k]))
                continue
            if c == "'" or c == '#':
                vals.append("'")
            elif c.isdigit() or c in '$%' or (c == '&' and t[1:2].isdigit()):
                vals.append('0')
            else:
                vals.append(t.lower())
            origs.append(t)
            files.append(src)
            pos.append(poss[k])
        reading.pop()

    run(main)
    # Sentinels, so that look-ahead never runs off the end.
    for _ in range(8):
        st.vals.append('')
        st.origs.append('')
        st.files.append(main)
        st.pos.append(0)
    return st


# ---------------------------------------------------------------- parsing

class Class:
    __slots__ = ('caption', 'key', 'unit', 'section', 'outers', 'parent', 'src', 'pos',
                 'resolved')

    def __init__(self, **kw):
        for k, v in kw.items():
            setattr(self, k, v)
        self.resolved = None


class Unit:
    def __init__(self, name, src, fpc):
        self.name = name
        self.lname = name.lower()
        self.src = src
        self.fpc = fpc
        self.is_program = False
        self.int_uses = []
        self.impl_uses = []
        self.int_types = {}   # key -> entry
        self.all_types = {}
        self.classes = []
        self.implicit = ['system']


class Parser:
    def __init__(self, st, unit):
        self.st = st
        self.v = st.vals
        self.o = st.origs
        self.u = unit
        self.section = 'int'

    # --- helpers
    def skip_group(self, i):
        """From an opening ( or [ to after its match."""
        v = self.v
        depth = 0
        n = len(v) - 8
        while i < n:
            t = v[i]
            if t == '(' or t == '[':
                depth += 1
            elif t == ')' or t == ']':
                depth -= 1
                if depth == 0:
                    return i + 1
            i += 1
        return i

    def skip_angles(self, i):
        """From < to after its >; returns (i, arity, [top-level argument texts])."""
        v, o = self.v, self.o
        depth = 0
        args, cur = [], []
        n = len(v) - 8
        while i < n:
            t = v[i]
            if t == '<':
                depth += 1
                if depth == 1:
                    i += 1
                    continue
            elif t == '>':
                depth -= 1
                if depth == 0:
                    args.append(''.join(cur))
                    return i + 1, len(args), args
            elif t == ',' and depth == 1:
                args.append(''.join(cur))
                cur = []
                i += 1
                continue
            cur.append(o[i])
            i += 1
        return i, len(args) or 1, args

    def add_type(self, key, entry):
        if self.section == 'int' and key not in self.u.int_types:
            self.u.int_types[key] = entry
        if key not in self.u.all_types:
            self.u.all_types[key] = entry

    def qname(self, i):
        """A type reference Unit.TName<args>.TInner: ([(name, arity)], i after)."""
        v, o = self.v, self.o
        segs = []
        while True:
            if v[i] == 'specialize':
                i += 1
            if not is_ident(v[i]) and v[i] not in ('string',):
                break
            name = name_of(o[i])
            i += 1
            arity = 0
            if v[i] == '<':
                i, arity, _ = self.skip_angles(i)
            segs.append((name, arity))
            if v[i] == '.' and (is_ident(v[i + 1]) or v[i + 1] == 'specialize'):
                i += 1
                continue
            break
        return segs, i

    def skip_hints(self, i):
        v = self.v
        while v[i] in HINTS or v[i] == "'":
            i += 1
        if v[i] == ';':
            i += 1
        return i

    # --- top level
    def parse(self):
        v, o = self.v, self.o
        n = len(v) - 8
        i = 0
        u = self.u
        while i < n:
            t = v[i]
            if t in ('unit', 'program', 'library') and i < 40:
                j = i + 1
                parts = []
                while is_ident(v[j]):     # A.B.C, not the hint in `unit Rtti experimental;`
                    parts.append(name_of(o[j]))
                    j += 1
                    if v[j] != '.':
                        break
                    parts.append('.')
                    j += 1
                if parts:
                    u.name = ''.join(parts)
                    u.lname = u.name.lower()
                u.is_program = t != 'unit'
                i = j
            elif t == 'interface':
                self.section = 'int'
                i += 1
            elif t == 'implementation':
                self.section = 'impl'
                i += 1
            elif t == 'uses':
                i = self.parse_uses(i + 1)
            elif t == 'type':
                i = self.type_section(i + 1, None)
            elif t == 'end' and v[i + 1] == '.':
                break
            else:
                i += 1
        if u.is_program:
            self.section = 'int'

    def parse_uses(self, i):
        v, o = self.v, self.o
        lst = self.u.int_uses if self.section == 'int' else self.u.impl_uses
        cur = []
        n = len(v) - 8
        while i < n:
            t = v[i]
            if t == ';' or t == ',':
                if cur:
                    lst.append(''.join(cur).lower())
                cur = []
                if t == ';':
                    return i + 1
            elif t == 'in':
                while v[i + 1] == "'":
                    i += 1
            elif is_ident(t) or t == '.':
                cur.append(name_of(o[i]))
            else:
                return i
            i += 1
        return i

    def type_section(self, i, outer):
        """Declarations `Name [<params>] = type;` until something else starts."""
        v = self.v
        while True:
            t = v[i]
            if t == '[':
                i = self.skip_group(i)
                continue
            if t == 'generic':
                i += 1
                t = v[i]
            if is_ident(t) and v[i + 1] in ('=', '<'):
                i = self.declaration(i, outer)
                continue
            return i

    def declaration(self, i, outer):
        v, o = self.v, self.o
        name = name_of(o[i])
        decl_i = i
        i += 1
        params = []
        if v[i] == '<':
            i, params = self.type_params(i)
        if v[i] != '=':
            return i
        i += 1
        seg = (name.lower(), len(params))
        key = (outer.key if outer else ()) + (seg,)
        caption = name + ('<' + ','.join(params) + '>' if params else '')
        if outer:
            caption = outer.caption + '.' + caption
        if v[i] == 'type':          # TFoo = type TBar; type helper for
            i += 1
        while v[i] in ('packed', 'bitpacked'):
            i += 1
        t = v[i]
        if t == 'class':
            nt = v[i + 1]
            if nt == 'of':
                return self.to_semicolon(i)
            if nt == ';':
                return i + 2
            if nt == 'helper':
                self.add_type(key, ('other',))
                j = self.helper_header(i + 1)
                j = self.body(j, self.scope(caption, key, outer))
                return self.skip_hints(j)
            j = i + 1
            while v[j] in ('abstract', 'sealed'):
                j += 1
            if v[j] == 'external':
                j += 1
                if v[j] == "'":
                    j += 1
                if v[j] == 'name' and v[j + 1] == "'":
                    j += 2
                if v[j] == ';':     # a formal external class, declared in full elsewhere
                    return j + 1
            parent = None
            if v[j] == '(':
                segs, k = self.qname(j + 1)
                parent = segs or None
                j = self.skip_group(j)
            cls = Class(caption=caption, key=key, unit=self.u, section=self.section,
                        outers=self.outer_chain(outer), parent=parent,
                        src=self.st.files[decl_i], pos=self.st.pos[decl_i])
            self.u.classes.append(cls)
            self.add_type(key, ('class', cls))
            if v[j] == ';':
                return j + 1
            if v[j] in HINTS:
                return self.skip_hints(j)
            j = self.body(j, cls)
            return self.skip_hints(j)
        if t in ('record', 'object', 'interface', 'dispinterface', 'objcclass', 'objcprotocol',
                 'objccategory', 'cppclass', 'helper'):
            kind = 'intf' if t in ('interface', 'dispinterface') else 'other'
            if v[i + 1] == ';':
                if kind == 'intf':
                    self.add_type(key, ('intf',))
                return i + 2
            self.add_type(key, (kind,))
            j = i + 1
            if t == 'helper' or (t == 'record' and v[j] == 'helper'):
                j = self.helper_header(j if t == 'helper' else j)
            while True:
                if v[j] == 'external':
                    j += 1
                    if v[j] == "'":
                        j += 1
                    if v[j] == 'name' and v[j + 1] == "'":
                        j += 2
                elif v[j] in ('(', '['):
                    j = self.skip_group(j)
                elif v[j] in ('abstract', 'sealed'):
                    j += 1
                else:
                    break
            if v[j] == ';':
                return j + 1
            j = self.body(j, self.scope(caption, key, outer))
            return self.skip_hints(j)
        if t in ('procedure', 'function', 'reference'):
            self.add_type(key, ('other',))
            j = self.to_semicolon(i)
            while v[j] in CALL_DIRECTIVES and v[j + 1] in (';', "'"):
                j = self.to_semicolon(j)
            return j
        # An alias TFoo = [Unit.]TBar[<...>]; or some other type.
        segs, j = self.qname(i)
        if segs and (v[j] == ';' or v[j] in HINTS):
            self.add_type(key, ('alias', segs, self.section, self.outer_chain(outer)))
            return self.skip_hints(j)
        self.add_type(key, ('other',))
        return self.to_semicolon(i)

    def scope(self, caption, key, outer):
        """A record's or helper's name as the scope of the types nested in it, not a class."""
        return Class(caption=caption, key=key, unit=self.u, section=self.section,
                     outers=self.outer_chain(outer), parent=None, src=None, pos=0)

    def outer_chain(self, outer):
        chain = []
        while outer is not None:
            chain.append(outer)
            outer = outer.outers[-1] if outer.outers else None
        return list(reversed(chain))

    def helper_header(self, j):
        """After `helper`: [(parent)] for Type."""
        v = self.v
        if v[j] == 'helper':
            j += 1
        if v[j] == '(':
            j = self.skip_group(j)
        if v[j] == 'for':
            _, j = self.qname(j + 1)
        return j

    def type_params(self, i):
        """<T, U: class; V> to the names T U V."""
        v, o = self.v, self.o
        names = []
        depth = 0
        in_constraint = False
        n = len(v) - 8
        while i < n:
            t = v[i]
            if t == '<':
                depth += 1
            elif t == '>':
                depth -= 1
                if depth == 0:
                    return i + 1, names
            elif depth == 1:
                if t == ':':
                    in_constraint = True
                elif t == ';':
                    in_constraint = False
                elif not in_constraint and t != ',' and (is_ident(t) or t in RESERVED):
                    names.append(name_of(o[i]))
            i += 1
        return i, names

    def to_semicolon(self, i):
        v = self.v
        depth = 0
        n = len(v) - 8
        while i < n:
            t = v[i]
            if t == '(' or t == '[':
                depth += 1
            elif t == ')' or t == ']':
                depth -= 1
            elif t == ';' and depth <= 0:
                return i + 1
            elif (t == 'record' or t == 'object' and v[i - 1] != 'of') \
                    and v[i + 1] not in NOT_A_BODY:
                i = self.body(i + 1, None)
                continue
            i += 1
        return i

    def body(self, j, owner):
        """A class, record or interface body, up to after its `end`."""
        v = self.v
        depth = 0
        n = len(v) - 8
        while j < n:
            t = v[j]
            if t == '(' or t == '[':
                depth += 1
            elif t == ')' or t == ']':
                depth -= 1
            elif t == 'end' and depth <= 0:
                return j + 1
            elif t == 'type' and depth <= 0 and owner is not None:
                j = self.type_section(j + 1, owner)
                continue
            elif (t == 'record' or t == 'object' and v[j - 1] != 'of') \
                    and v[j + 1] not in NOT_A_BODY:
                j = self.body(j + 1, None)
                continue
            j += 1
        return j


# ---------------------------------------------------------------- resolution

UNDECLARED = 'undeclared'


class Resolver:
    def __init__(self, units):
        self.units = units
        self.by_name = {}
        for u in units:
            self.by_name.setdefault(u.lname, []).append(u)
        self.by_key = {}
        for u in units:
            for c in u.classes:
                self.by_key.setdefault(c.key, []).append(c)

    def find_unit(self, lname):
        got = self.by_name.get(lname)
        if got:
            return got
        for s in DEFAULT_SCOPES:
            got = self.by_name.get(s + '.' + lname)
            if got:
                return got
        return None

    def lookup_in(self, units, key, own):
        for u in units:
            e = (u.all_types if own or u.is_program else u.int_types).get(key)
            if e is not None:
                return e, u
        return None, None

    def used_units(self, u, section):
        names = []
        if section == 'impl':
            names += reversed(u.impl_uses)
        names += reversed(u.int_uses)
        names += reversed(u.implicit)
        return names

    def resolve(self, segs, u, section, outers, depth=0):
        """('class', cls) | ('intf',) | (UNDECLARED, caption)."""
        if depth > 20:
            return (UNDECLARED, caption_of(segs))
        key = tuple((n.lower(), a) for n, a in segs)
        own = [u] + [x for x in self.by_name.get(u.lname, []) if x is not u]
        # Enclosing classes, innermost first.
        for outer in reversed(outers):
            r = self.entry(outer.key + key, own, True, depth)
            if r:
                return r
        r = self.entry(key, own, section == 'impl' or u.is_program, depth)
        if r:
            return r
        names = self.used_units(u, section)
        all_scanned = True
        for name in names:
            us = self.find_unit(name)
            if not us:
                all_scanned = False
                continue
            r = self.entry(key, us, False, depth)
            if r:
                return r
        # Unit-qualified: System.Classes.TComponent.
        for k in range(len(segs) - 1, 0, -1):
            if any(a for _, a in segs[:k]):
                break
            uname = '.'.join(n for n, _ in segs[:k]).lower()
            if uname == u.lname:
                r = self.entry(key[k:], own, True, depth)
                return r or (UNDECLARED, caption_of(segs[k:]))
            if uname in names or uname in u.implicit or self.find_unit(uname):
                us = self.find_unit(uname)
                r = us and self.entry(key[k:], us, False, depth)
                return r or (UNDECLARED, caption_of(segs[k:]))
        if key[-1][0] in ('iinterface', 'iunknown', 'idispatch') and len(key) == 1:
            return ('intf',)
        if all_scanned:
            cands = self.by_key.get(key, [])
            if len({(c.unit.lname) for c in cands}) == 1:
                return ('class', cands[0])
        return (UNDECLARED, caption_of(segs))

    def entry(self, key, units, own, depth):
        e, eu = self.lookup_in(units, key, own)
        if e is None:
            return None
        kind = e[0]
        if kind == 'class':
            return ('class', e[1])
        if kind == 'intf':
            return ('intf',)
        if kind == 'alias':
            _, segs, section, outers = e
            return self.resolve(segs, eu, section, outers, depth + 1)
        return None   # a record or other type: keep looking, as if not there

    def parent_of(self, c):
        """(caption, unit name) of c's parent, ('', '') for a root, (caption, '') undeclared."""
        segs = c.parent
        if segs is None:
            if c.key == (('tobject', 0),):
                return None
            segs = [('TObject', 0)]
        r = self.resolve(segs, c.unit, c.section, c.outers)
        if r[0] == 'intf':
            r = self.resolve([('TObject', 0)], c.unit, c.section, c.outers)
            if r[0] == 'intf':
                r = (UNDECLARED, 'TObject')
        if r[0] == 'class':
            if r[1] is c:
                return None
            return r[1]
        return r[1]


def caption_of(segs):
    return '.'.join(n + ('<\xa1\xad>' if a else '') for n, a in segs)


# ---------------------------------------------------------------- driver

def scan(folders):
    """Parses every unit under the folders; returns (units, resolver)."""
    sources = Sources(folders)
    units = []
    for path in sources.files:
        src = sources.get(path)
        fpc = main_file_is_fpc(src)
        st = preprocess(sources, src, fpc)
        stem = os.path.splitext(os.path.basename(path))[0]
        u = Unit(stem, src, fpc)
        u.stream_skipped = st.skipped_class
        u.read = st.read
        if fpc and st.mode in ('objfpc', 'delphi', 'delphiunicode'):
            u.implicit = ['system', 'objpas']
        Parser(st, u).parse()
        units.append(u)
    return units, Resolver(units), sources


def pairs(units, resolver):
    """Yields (class, unit, parent, parent unit, Class) for every class, first declaration of a
    caption in a unit kept."""
    seen = set()
    for u in units:
        for c in u.classes:
            enc = c.src.encoding
            caption = to_cp936(c.caption, enc)
            unit = to_cp936(u.name, u.src.encoding)
            k = (caption.lower(), unit.lower())
            if k in seen:
                continue
            seen.add(k)
            p = resolver.parent_of(c)
            if p is None:
                parent, punit = '', ''
            elif isinstance(p, Class):
                parent = to_cp936(p.caption, p.src.encoding)
                punit = to_cp936(p.unit.name, p.unit.src.encoding)
            else:
                parent, punit = to_cp936(p, enc), ''
            yield caption, unit, parent, punit, c


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('-o', '--output', help='write the pairs here instead of stdout')
    ap.add_argument('folders', nargs='+')
    args = ap.parse_args(argv)
    units, resolver, _ = scan(args.folders)
    out = open(args.output, 'w', encoding='latin-1', newline='\n') if args.output else \
        open(sys.stdout.fileno(), 'w', encoding='latin-1', newline='\n', closefd=False)
    with out:
        for caption, unit, parent, punit, c in pairs(units, resolver):
            out.write('%s\t%s\t%s\t%s\t%s:%d\n' % (caption, unit, parent, punit, c.src.path,
                                                    c.src.line_of(c.pos)))


if __name__ == '__main__':
    main()
