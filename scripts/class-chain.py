#!/usr/bin/env python3
"""Checks a class's ancestry in a `dvcl show` outline.

usage: class-chain.py OUTLINE CLASS:UNIT PARENT:UNIT ... ROOT:UNIT

Passes when a node captioned CLASS has exactly the listed ancestors up to its
root, with those units (compared case-insensitively, as Pascal does), and
prints that chain as the outline has it. Otherwise prints every chain of a
node captioned CLASS and exits 1.
"""
import sys


def parse(line):
    """(depth, caption, unit) of one outline line: 3 spaces a level, caption, TAB, unit."""
    text = line.rstrip("\n")
    body = text.lstrip(" ")
    caption, _, unit = body.partition("\t")
    return (len(text) - len(body)) // 3, caption, unit


def chains(lines, caption):
    """The lines from the root down to each node captioned `caption`."""
    path = []  # the current line's ancestors' lines, one per depth
    for line in lines:
        depth, name, _ = parse(line)
        del path[depth:]
        path.append(line)
        if name == caption:
            yield list(path)


def matches(chain, expected):
    found = [parse(line)[1:] for line in reversed(chain)]
    return len(found) == len(expected) and all(
        name == want_name and unit.lower() == want_unit.lower()
        for (name, unit), (want_name, want_unit) in zip(found, expected)
    )


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    with open(sys.argv[1], encoding="utf-8") as f:
        lines = f.readlines()
    expected = [tuple(arg.split(":", 1)) for arg in sys.argv[2:]]
    found = list(chains(lines, expected[0][0]))
    for chain in found:
        if matches(chain, expected):
            sys.stdout.writelines(chain)
            return
    want = " -> ".join(f"{name} ({unit})" for name, unit in expected)
    print(f"FAILED: expected {want}", file=sys.stderr)
    if not found:
        print(f"no node is captioned {expected[0][0]}", file=sys.stderr)
    for chain in found:
        print("but the tree has:", file=sys.stderr)
        sys.stderr.writelines(chain)
    sys.exit(1)


if __name__ == "__main__":
    main()
