#!/usr/bin/env python3
"""Checks `dvcl find --rank` against a second, plain implementation of the
locator's ranking, on a tree file and queries given or drawn from its names.

usage: check-locator-ranking.py DVCL TREE [QUERY...]

The tree is read with `dvcl show`; only ASCII letters have a case here, as
in the program, so names should hold no other letters that Python folds.
Prints each query that differs and exits 1 if any does."""
import random
import subprocess
import sys


def fold(text):
    return "".join(c.upper() if c.isascii() else c for c in text)


def is_upper(c):
    return c.isascii() and c.isupper()


def is_lower(c):
    return c.isascii() and c.islower()


def is_digit(c):
    return c.isascii() and c.isdigit()


def words_start(name):
    starts = set()
    for i, c in enumerate(name):
        p = name[i - 1] if i else ""
        n = name[i + 1] if i + 1 < len(name) else ""
        if i == 0 or p in "_.<" or (is_digit(p) and not is_digit(c)):
            starts.add(i)
        elif is_upper(c) and (is_lower(p) or (is_upper(p) and is_lower(n))):
            starts.add(i)
    if len(name) > 1 and name[0] == "T" and is_upper(name[1]):
        starts.add(1)
    return starts


def word_starts_match(name, query):
    """Pieces of the query, each a start of a word, words in order."""
    if not query or len(query.encode("gb18030")) > 63:
        return False
    starts = sorted(words_start(name))
    up = fold(name)
    first_word_ends = 1 if len(name) > 1 and name[0] == "T" and is_upper(name[1]) else 0

    def pieces(q, after, last_start):
        """Whether q splits into pieces beginning words from `after` on, the
        next piece starting no later than `last_start`."""
        if not q:
            return True
        for s in starts:
            if s < after or s > last_start:
                continue
            k = 0
            while k < len(q) and s + k < len(up) and up[s + k] == q[k]:
                k += 1
                if pieces(q[k:], s + k, len(up)):
                    return True
        return False

    return pieces(query, 0, first_word_ends)


def rank(name, query):
    up = fold(name)
    if up == query:
        return 0
    if up.startswith(query):
        return 1
    if word_starts_match(name, query):
        return 2
    if query in up:
        return 3
    return None


def ranked(nodes, text):
    # Only the bytes up to 32 are blanks to the program.
    words = [w for w in "".join(" " if ord(c) <= 32 else c for c in text).split(" ") if w]
    unit, name = "", []
    i = 0
    while i < len(words):
        w = words[i]
        if fold(w).startswith("UNIT:"):
            unit = fold(w[5:])
            if not unit and i + 1 < len(words):
                i += 1
                unit = fold(words[i])
        else:
            name.append(fold(w))
        i += 1
    query = " ".join(name)
    if not query and not unit:
        return []
    hits = []
    for position, (level, caption, node_unit) in enumerate(nodes):
        if unit and not fold(node_unit).startswith(unit):
            continue
        r = rank(caption, query)
        if r is not None:
            hits.append((r, len(caption), level, position))
    return [h[3] for h in sorted(hits)]


def main():
    dvcl, tree = sys.argv[1], sys.argv[2]
    nodes = []
    for line in subprocess.run([dvcl, "show", tree], capture_output=True, encoding="utf-8", check=True).stdout.splitlines():
        stripped = line.lstrip(" ")
        caption, _, unit = stripped.partition("\t")
        nodes.append(((len(line) - len(stripped)) // 3, caption, unit))
    queries = sys.argv[3:]
    if not queries:
        rng = random.Random(1)
        names = [c for _, c, _ in nodes if c.isascii() and len(c) > 3]
        for _ in range(300 if names else 0):
            n = rng.choice(names)
            starts = sorted(words_start(n))
            pick = "".join(n[s:s + rng.randint(1, 3)] for s in starts if rng.random() < 0.6)
            queries += [pick or n[:2], n[rng.randrange(len(n) - 2):][:3], n[:rng.randint(1, len(n))]]
        units = sorted({u for _, _, u in nodes if u})
        queries += ["unit:" + rng.choice(units)[:rng.randint(1, 4)] for _ in range(30 if units else 0)]
    differ = 0
    for q in queries:
        out = subprocess.run([dvcl, "find", "--rank", tree, q], capture_output=True, encoding="utf-8").stdout
        got = [int(l.split("\t")[0]) for l in out.splitlines()]
        want = ranked(nodes, q)
        if got != want:
            differ += 1
            print(f"{q!r}: dvcl {got[:8]} ... ({len(got)}), expected {want[:8]} ... ({len(want)})")
    print(f"{len(queries)} queries, {differ} differ")
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
