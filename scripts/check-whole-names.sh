#!/usr/bin/env bash
# Scans the three Delphi libraries of ../shared/data/delphi-sources.tar.xz
# with `dvcl scan` and checks what the tree keeps beside its records against
# scripts/pascal-classes.py, a lister that shares no code with the scanner:
# every class's whole unit name (as many distinct units in the tree as among
# the units that declare classes) and its file and line. Then reads the tree
# file as a reader of the records alone would, which must see the names cut.
# Run by hand for a report; it is no test. Files stay in build-release/whole-names/.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/real-sources.sh
build_dvcl

out=build-release/whole-names
mkdir -p "$out"
DELPHI_SOURCES=$out/delphi-sources
mapfile -t folders < <(source_folders delphi)

"$DVCL" scan "$out/delphi.dvcl" "${folders[@]}" >"$out/summary" 2>"$out/warnings"
cat "$out/summary"
"$DVCL" show "$out/delphi.dvcl" >"$out/delphi.txt"
"$DVCL" show --locations "$out/delphi.dvcl" >"$out/delphi-locations.txt"
python3 scripts/pascal-classes.py -o "$out/lister.tsv" "${folders[@]}" >/dev/null

python3 - "$out" <<'EOF'
import struct
import sys
import zlib

out = sys.argv[1]
status = 0


def check(what, ok):
    global status
    print(("ok    " if ok else "WRONG ") + what)
    status |= not ok


def cut(text, limit):
    """A code page 936 name (latin-1 str) cut to `limit` bytes at a whole character."""
    i = 0
    while i < len(text):
        step = 2 if text[i] >= '\x80' else 1
        if i + step > limit:
            break
        i += step
    return text[:i]


lister = {}
for line in open(f'{out}/lister.tsv', encoding='latin-1'):
    name, unit, _, _, where = line.rstrip('\n').split('\t')
    lister[(name.lower(), unit.lower())] = where
tree = {}
for line in open(f'{out}/delphi-locations.txt', encoding='utf-8'):
    fields = line.rstrip('\n').split('\t')
    if len(fields) == 3:
        name = fields[0].strip().encode('gbk').decode('latin-1')
        tree[(name.lower(), fields[1].encode('gbk').decode('latin-1').lower())] = fields[2]

tree_units = {unit for _, unit in tree}
# The tree also holds the classes of branches the lister does not take.
declaring_units = {unit for _, unit in lister} | {unit for key, unit in tree if key not in lister}
print(f'distinct units: {len(tree_units)} in the tree, {len(declaring_units)} declaring classes, '
      f'{len({cut(u, 16) for u in tree_units})} as records alone cut them to 16 bytes')
check('every unit that declares a class is a unit of the tree, whole', tree_units == declaring_units)
listed = [k for k in lister if k in tree]
check(f'the tree has every listed class ({len(listed)} of {len(lister)})', len(listed) == len(lister))
# The lister names files as the folders were given, the tree by absolute paths.
same = [k for k in listed if tree[k] == lister[k] or tree[k].endswith('/' + lister[k])]
check(f'every listed class is declared where the tree says ({len(same)} of {len(listed)})',
      len(same) == len(listed))
check('every location is an absolute path', all(v.startswith('/') for v in tree.values()))

# A reader of the records alone: exactly the payload's size from byte 4.
data = open(f'{out}/delphi.dvcl', 'rb').read()
size = struct.unpack('<i', data[:4])[0]
payload = zlib.decompressobj().decompress(data[4:], size)
records = []
for at in range(0, size, 76):
    name = payload[at + 1:at + 1 + min(payload[at], 50)].decode('latin-1')
    unit = payload[at + 52:at + 52 + min(payload[at + 51], 16)].decode('latin-1')
    records.append((name, unit))
shown = []
for line in open(f'{out}/delphi.txt', encoding='utf-8'):
    name, unit = line.rstrip('\n').split('\t')
    shown.append((name.strip().encode('gbk').decode('latin-1'), unit.encode('gbk').decode('latin-1')))
longer = sum(1 for (n, u) in shown if len(n) > 50 or len(u) > 16)
print(f'{len(data) - 4} bytes after the header; {longer} of {len(shown)} nodes have a name '
      f'longer than its record')
check('records alone read the names cut, node for node',
      records == [(cut(n, 50), cut(u, 16)) for n, u in shown])
sys.exit(status)
EOF
