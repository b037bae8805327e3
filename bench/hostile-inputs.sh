#!/usr/bin/env bash
# Times DVCL on small hostile inputs: sources written to hang a scan or take
# all its memory, a file with no true size and a tree file far longer than
# its stream. Each fixture is made afresh in a temporary folder, so that the
# figures can be made again from nothing; a sound build answers each in well
# under a second. Prints one line per input: row, what, seconds, peak KB,
# exit code and the first line of the answer. OUTDIR gets table.txt and, per
# row, ROW.log: the command and the last lines of what it printed.
#
# usage: bench/hostile-inputs.sh DVCL OUTDIR
set -euo pipefail
if [[ $# -ne 2 ]]; then
    echo "usage: $0 DVCL OUTDIR" >&2
    exit 2
fi
dvcl=$(realpath "$1")
out=$2
mkdir -p "$out"
out=$(realpath "$out")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A build that reads without bound would take the machine's memory with it.
ulimit -v 8000000

# unit NAME BODY: a unit's text, as the test suites write it.
unit() {
    printf 'unit %s;\ninterface\n%s\nimplementation\nend.\n' "$1" "$2"
}

# repeat N TEXT: TEXT N times over.
repeat() {
    local i
    for ((i = 0; i < $1; i++)); do printf '%s' "$2"; done
}

# dotted N: "a.a.a" of N parts.
dotted() {
    seq "$1" | sed 's/.*/a/' | paste -sd.
}

# run ROW WHAT ARGS...: runs DVCL ARGS from the fixtures' folder within 120 s.
run() {
    local row=$1 what=$2 code=0 seconds kilobytes said
    shift 2
    (cd "$work" && timeout 120 /usr/bin/time -o "$work/time" -f '%e s %M KB' \
        "$dvcl" "$@") >"$work/output" 2>&1 || code=$?
    {
        echo "dvcl $*"
        tail -n 20 "$work/output"
    } | cut -c 1-300 >"$out/$row.log"
    # time's last line holds the figures, after any about the exit status;
    # killed by timeout, it writes none.
    seconds="> 120" kilobytes="-"
    if [[ $code -ne 124 ]]; then
        read -r seconds _ kilobytes _ < <(tail -n 1 "$work/time") || true
    fi
    # The scan's count or the error, to tell a fast answer from a wrong one.
    said=$(grep -m 1 -E '^(dvcl: |[0-9]+ classes in |[0-9]+ nodes$)' "$work/output" |
        sed -E 's/: [0-9]+ added, [0-9]+ kept, [0-9]+ conflicts,/,/' | cut -c 1-80 || true)
    printf '%-4s %-62s %8s %9s %4s  %s\n' "$row" "$what" "$seconds" "$kilobytes" "$code" "$said" |
        tee -a "$out/table.txt"
    rm -f "$work/time"
}

# source FILE TEXT: writes one source under the fixtures' folder.
source_file() {
    mkdir -p "$(dirname "$work/$1")"
    printf '%s' "$2" >"$work/$1"
}

: >"$out/table.txt"
echo "address space capped at 8,000,000 KB (ulimit -v): a build that runs out stops with" \
    "exit 1 or a signal's code" | tee -a "$out/table.txt"
printf '%-4s %-62s %8s %9s %4s  %s\n' row what seconds KB exit says | tee -a "$out/table.txt"

# Row 1: procfs states 0 bytes and holds gigabytes.
source_file 1/a.pas "$(unit A $'type TA = class end;\n{$I /proc/self/pagemap}')"
run 1a 'scan of a source including /proc/self/pagemap' scan 1.dvcl 1
run 1b 'check /proc/self/pagemap' check /proc/self/pagemap

# Row 2: ten units that each use all the others and alias X, which none
# declares; one class of parent X.
for i in {0..9}; do
    uses=$(seq -f 'U%.0f' 0 9 | grep -vx "U$i" | paste -sd, | sed 's/,/, /g')
    body="uses $uses;"$'\ntype X = X;'
    if [[ $i -eq 0 ]]; then body+=' TC = class(X) end;'; fi
    source_file "2/u$i.pas" "$(unit "U$i" "$body")"
done
run 2 'scan of 10 units each using the others, each X = X' scan 2.dvcl 2

# Row 3: look-ahead over unclosed generic lists.
source_file 3a/a.pas "$(unit A "type$(repeat 2000 '; x = B<'); TAfter = class end;")"
run 3a 'scan of "; x = B<" 2,000 times (16 KB)' scan 3a.dvcl 3a
source_file 3b/a.pas "$(unit A "type x = B<$(repeat 20000 ' word'); TAfter = class end;")"
run 3b 'scan of one unclosed "<" before 100 KB of words' scan 3b.dvcl 3b

# Row 4: long dotted names, as a parent and as an alias's target.
source_file 4a/a.pas "$(unit A "type TC = class($(dotted 50000)) end;")"
run 4a 'scan of a parent a.a.a... of 50,000 parts' scan 4a.dvcl 4a
source_file 4b/a.pas "$(unit A "type X = $(dotted 20000); TC = class(X) end;")"
run 4b 'scan of an alias X = a.a.a... of 20,000 parts' scan 4b.dvcl 4b

# Row 5: each nested class's full name holds every outer one's.
long=$(repeat 10000 N)
{
    echo type
    for depth in {0..30}; do echo "T$depth$long = class type"; done
    for inner in {0..999}; do echo "TInner$inner = class end;"; done
    for depth in {0..30}; do echo 'end;'; done
} >"$work/5.txt"
source_file 5/a.pas "$(unit A "$(cat "$work/5.txt")")"
run 5 'scan of 31 nested classes of 10 KB names, 1,000 inside' scan 5.dvcl 5

# Row 6: one uses clause, in the first of many files of its unit.
source_file 6/a0000.pas "$(unit A "uses $(seq -f 'N%.0f' 0 49999 | paste -sd,);")"
empty=$(unit A '')
for i in $(seq 1 2999); do
    printf -v name 'a%04d.pas' "$i"
    printf '%s' "$empty" >"$work/6/$name"
done
source_file 6/b.pas "$(unit B 'uses A; type TB = class(TBase) end;')"
run 6 'scan of 3,000 files of unit A, the first using 50,000 units' scan 6.dvcl 6

# Row 8: a folder chain deeper than the descriptors a process may hold.
chain=8/$(repeat 1100 d/)
source_file "${chain}deep.pas" "$(unit Deep 'type TDeep = class end;')"
(
    ulimit -n 1024
    run 8 'scan of a unit under 1,100 nested folders, ulimit -n 1024' scan 8.dvcl 8
)

# Row 16: conditional compilation: an {$IF} nested 30,000 deep, and 100,000
# classes each in a conditional block of its own, nested 100,000 deep.
source_file 16a/a.pas "$(unit A "{\$IF $(repeat 30000 '(')1$(repeat 30000 ')')} type TA = class end; {\$ENDIF}")"
run 16a 'scan of an {$IF} 30,000 parentheses deep (60 KB)' scan 16a.dvcl 16a
source_file 16b/a.pas "$(unit A "type$(repeat 100000 $'\n{$IFDEF MSWINDOWS} TC = class end;')")"
run 16b 'scan of 100,000 conditional blocks nested, a class in each (3.4 MB)' scan 16b.dvcl 16b

# Row 15: a 3 GB sparse tree file whose stream ends after 2 nodes, its
# header first giving the stream's own size, then the most a header may
# give (28,256,363 records of 76 bytes). DVCL itself writes the stream.
printf 'TObject\n  TA\n' >"$work/15.txt"
"$dvcl" import "$work/15.txt" "$work/15a.dvcl" >/dev/null
cp "$work/15a.dvcl" "$work/15b.dvcl"
printf '\xc4\xff\xff\x7f' | dd of="$work/15b.dvcl" bs=4 count=1 conv=notrunc status=none
truncate -s 3G "$work/15a.dvcl" "$work/15b.dvcl"
run 15a 'check of a 3 GB sparse tree file, header as its stream' check 15a.dvcl
run 15b 'check of a 3 GB sparse tree file, header of 28,256,363 records' check 15b.dvcl
