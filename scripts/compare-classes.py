#!/usr/bin/env python3
"""Measures a `dvcl show` outline against pascal-classes.py's (class, parent) pairs.

usage: compare-classes.py OUTLINE.txt FOLDER...            (runs the lister on the folders)
       compare-classes.py OUTLINE.txt --pairs PAIRS.tsv    (pairs saved by pascal-classes.py -o)
options: --examples K   differences shown per kind (default 5; 0 for counts only)
         --sample N     also print N classes drawn at random, with file, line and declaration
         --seed S       seed of that draw (default 1), so that a draw can be checked again
         --list KIND    print every difference of one kind (see the kinds in the report)

Recall is the share of the lister's pairs that dvcl has, precision the share of dvcl's
pairs that the lister has. A pair is (class, its unit, parent, the parent's unit, empty
for a parent the sources do not declare), compared case-insensitively with generic
parameters reduced to their number (`TDictionary<TKey,TValue>` is `tdictionary<2>`,
and an undeclared parent's `TList<...>` matches any number); the loose key drops the
units. Both keep names whole.
"""
import argparse
import collections
import os
import random
import sys
import types

ELLIPSIS = '\xa1\xad'   # code page 936 bytes of the ellipsis, in the latin-1 strs used here


def load_lister():
    """pascal-classes.py as a module: its name has a dash, so no import statement reaches it."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'pascal-classes.py')
    mod = types.ModuleType('pascal_classes')
    mod.__file__ = path
    sys.modules[mod.__name__] = mod
    with open(path) as f:
        exec(compile(f.read(), path, 'exec'), mod.__dict__)
    return mod


def norm(caption, undeclared=False):
    """tdictionary<2>.tkeycollection for TDictionary<TKey,TValue>.TKeyCollection."""
    out, name, depth, commas, args = [], [], 0, 0, []
    for ch in caption.lower() + '.':
        if depth == 0:
            if ch == '<':
                depth, commas, args = 1, 0, []
            elif ch == '.':
                out.append(''.join(name))
                name = []
            else:
                name.append(ch)
            continue
        if ch == '<':
            depth += 1
        elif ch == '>':
            depth -= 1
            if depth == 0:
                text = ''.join(args)
                arity = '?' if undeclared or ELLIPSIS in text else str(commas + 1)
                name.append('<%s>' % arity)
                continue
        elif ch == ',' and depth == 1:
            commas += 1
        args.append(ch)
    if depth:   # cut inside the brackets
        name.append('<' + ('?' if undeclared else str(commas + 1)))
        out.append(''.join(name))
    return '.'.join(x for x in out if x or len(out) == 1)


def strict_key(c, u, p, pu):
    return (norm(c), u.lower(), norm(p, pu == ''), pu.lower())


def loose_key(c, u, p, pu):
    return (norm(c), norm(p, pu == ''))


def read_outline(path):
    """(class, unit, parent, parent unit) for every node with a unit: the classes."""
    with open(path, 'rb') as f:
        lines = f.read().decode('latin-1').splitlines()
    stack, pairs = [], []
    for line in lines:
        if not line.strip():
            continue
        body = line.lstrip(' ')
        depth = (len(line) - len(body)) // 3
        caption, _, unit = body.partition('\t')
        del stack[depth:]
        parent = stack[-1] if stack else ('', '')
        stack.append((caption, unit))
        if unit:
            pairs.append((caption, unit, parent[0], parent[1]))
    return pairs


class Mine:
    def __init__(self, caption, unit, parent, punit, where):
        self.pair = (caption, unit, parent, punit)
        self.where = where


def read_pairs(path):
    out = []
    with open(path, encoding='latin-1') as f:
        for line in f:
            c, u, p, pu, where = line.rstrip('\n').split('\t')
            out.append(Mine(c, u, p, pu, where))
    return out


def run_lister(folders):
    lister = load_lister()
    units, resolver, sources = lister.scan(folders)
    out = []
    for c, u, p, pu, cls in lister.pairs(units, resolver):
        out.append(Mine(c, u, p, pu, '%s:%d' % (cls.src.path, cls.src.line_of(cls.pos))))
    return out, (lister, units, sources)


def locate_raw(lister, units, sources):
    """Every `Name = class` not forward in every file, conditionals ignored:
    lower name -> [(file:line, in an untaken branch)]. For classes only dvcl lists."""
    skipped, read = set(), set()
    for u in units:
        skipped |= u.stream_skipped
        read |= u.read
    found = collections.defaultdict(list)
    for paths in sources.by_base.values():
        for path in paths:
            src = sources.get(path)
            toks = src.toks
            for k in range(2, len(toks) - 2):
                if toks[k].lower() != 'class':
                    continue
                j = k - 1
                if toks[j].lower() in ('packed',):
                    j -= 1
                if toks[j] != '=':
                    continue
                nxt = toks[k + 1].lower()
                if nxt in (';', 'of', 'helper'):
                    continue
                j -= 1
                if toks[j] == '>':       # TList<T> = class
                    while j > 0 and toks[j] != '<':
                        j -= 1
                    j -= 1
                name = toks[j].lower().lstrip('&')
                found[name].append(('%s:%d' % (path, src.line_of(src.pos[k])),
                                    path not in read or (path, src.pos[k]) in skipped))
    return found


def declaration_line(where):
    path, _, line = where.rpartition(':')
    try:
        with open(path, 'rb') as f:
            for n, text in enumerate(f, 1):
                if n == int(line):
                    return text.decode('latin-1').strip()
    except OSError:
        pass
    return '?'


def show(pair):
    c, u, p, pu = pair
    if not p:
        return '%s (%s) is a root' % (c, u)
    return '%s (%s) < %s (%s)' % (c, u, p, pu or 'undeclared')


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('outline')
    ap.add_argument('folders', nargs='*')
    ap.add_argument('--pairs')
    ap.add_argument('--examples', type=int, default=5)
    ap.add_argument('--sample', type=int, default=0)
    ap.add_argument('--seed', type=int, default=1)
    ap.add_argument('--list')
    args = ap.parse_args(argv)
    if bool(args.pairs) == bool(args.folders):
        ap.error('give either FOLDER... or --pairs')
    out = open(sys.stdout.fileno(), 'w', encoding='latin-1', errors='replace', closefd=False)

    theirs = read_outline(args.outline)
    context = None
    if args.pairs:
        mine = read_pairs(args.pairs)
    else:
        mine, context = run_lister(args.folders)

    for name, keyf in (('strict', strict_key), ('loose', loose_key)):
        a = {keyf(*m.pair) for m in mine}
        b = {keyf(*t) for t in theirs}
        both = len(a & b)
        out.write('%-6s lister %d pairs, dvcl %d, both %d: recall %.2f%%, precision %.2f%%\n'
                  % (name, len(a), len(b), both, 100.0 * both / max(1, len(a)),
                     100.0 * both / max(1, len(b))))

    # Differences, by class (caption and unit).
    def ckey(pair):
        return (norm(pair[0]), pair[1].lower())

    their_by = collections.defaultdict(list)
    for t in theirs:
        their_by[ckey(t)].append(t)
    mine_by = {}
    for m in mine:
        mine_by.setdefault(ckey(m.pair), m)
    their_strict = {strict_key(*t) for t in theirs}
    kinds = collections.OrderedDict((k, []) for k in (
        'only-lister', 'only-dvcl', 'parent-undeclared-in-dvcl', 'parent-undeclared-in-lister',
        'parent-unit', 'parent-other'))
    for k, m in mine_by.items():
        if strict_key(*m.pair) in their_strict:
            continue
        ts = their_by.get(k)
        if not ts:
            kinds['only-lister'].append((m, None))
            continue
        t = ts[0]
        c, u, p, pu = m.pair
        if pu and not t[3] and t[2]:
            kind = 'parent-undeclared-in-dvcl'
        elif not pu and t[3] and p:
            kind = 'parent-undeclared-in-lister'
        elif norm(p, not pu) == norm(t[2], not t[3]):
            kind = 'parent-unit'
        else:
            kind = 'parent-other'
        kinds[kind].append((m, t))
    raw = None
    for k, ts in their_by.items():
        if k not in mine_by:
            kinds['only-dvcl'].append((None, ts[0]))
    if kinds['only-dvcl'] and context:
        raw = locate_raw(*context)
        # Those an untaken branch does not explain first: they are the ones to read.
        kinds['only-dvcl'].sort(key=lambda mt: any(s for _, s in declared_at(raw, mt[1][0])))

    out.write('\ndifferences by class:\n')
    for kind, items in kinds.items():
        note = ''
        if kind == 'only-dvcl' and raw is not None:
            untaken = sum(1 for _, t in items
                          if any(s for _, s in declared_at(raw, t[0])))
            note = ' (%d declared in a branch the lister did not take)' % untaken
        out.write('  %-28s %d%s\n' % (kind, len(items), note))
    for kind, items in kinds.items():
        limit = len(items) if args.list == kind else args.examples
        if not items or limit == 0:
            continue
        out.write('\n%s:\n' % kind)
        for m, t in items[:limit]:
            if m:
                out.write('  %s  %s\n' % (m.where, declaration_line(m.where)))
                out.write('    lister: %s\n' % show(m.pair))
            if t:
                if not m and raw is not None:
                    for where, untaken in declared_at(raw, t[0])[:3]:
                        out.write('  %s%s  %s\n' % (where, ' (not read: untaken branch)' if untaken else '',
                                                    declaration_line(where)))
                out.write('    dvcl:   %s\n' % show(t))

    if args.sample:
        rnd = random.Random(args.seed)
        out.write('\nsample of %d classes (seed %d):\n' % (args.sample, args.seed))
        for m in rnd.sample(mine, min(args.sample, len(mine))):
            ts = their_by.get(ckey(m.pair), [])
            out.write('  %s  %s\n' % (m.where, declaration_line(m.where)))
            out.write('    lister: %s\n' % show(m.pair))
            out.write('    dvcl:   %s\n' % (show(ts[0]) if ts else '(missing)'))
    out.flush()


def declared_at(raw, caption):
    """Where locate_raw saw a class of that caption's last name."""
    return raw.get(last_name(caption), [])


def last_name(caption):
    """TOuter.TInner<T> -> tinner, to find a declaration by its name."""
    depth, cur = 0, []
    last = ''
    for ch in caption + '.':
        if ch == '<':
            depth += 1
        elif ch == '>':
            depth -= 1
        elif depth == 0:
            if ch == '.':
                last = ''.join(cur)
                cur = []
            else:
                cur.append(ch)
    return last.lower()


if __name__ == '__main__':
    main()
