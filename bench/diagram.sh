#!/usr/bin/env bash
# Times `dvcl diagram` to SVG, the whole process as a user runs it, on the
# trees of real sources: the LCL (scripts/real-sources.sh, set lcl: about
# 3,000 classes) and the LCL with the Free Pascal RTL and FCL (set both:
# about 14,000), each made with `dvcl scan`; and on a synthetic tree of
# 97,656 classes (five children a class, eight levels) whose whole branch
# meets the ceiling graph::kMostBoxes. Best of 3 runs each (1 for the runs
# over 5 s); prints the boxes drawn, wall time and peak memory, and for the
# goals the target and whether it is met. How the time grows with the boxes
# is what the cut-off of graph::kMostBoxes is chosen by.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/real-sources.sh
ensure_packages "$FPC_SOURCE_PACKAGE" "$LAZARUS_SOURCE_PACKAGE"
build_dvcl

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for set in lcl both; do
    mapfile -t folders < <(source_folders "$set")
    "$DVCL" scan "$work/$set.dvcl" "${folders[@]}" >/dev/null 2>&1
done
python3 - "$work/fan.txt" <<'EOF'
import sys
with open(sys.argv[1], "w", encoding="utf-8") as out:
    def add(name, level):
        out.write("   " * level + name + "\n")
        if level < 7:
            for i in range(5):
                add(name + chr(ord("A") + i), level + 1)
    add("T", 0)
EOF
"$DVCL" import --utf8 "$work/fan.txt" "$work/fan.dvcl"

# run NAME TREE CLASS TARGET_S TARGET_MIB ARGS...: the best of the runs.
run() {
    local name=$1 tree=$2 class=$3 targetSeconds=$4 targetMib=$5 best="" peak=0 runs=3 start end
    shift 5
    for ((i = 0; i < runs; ++i)); do
        start=$(date +%s%N)
        if ! /usr/bin/time -f %M -o "$work/memory" "$DVCL" diagram "$work/$tree.dvcl" "$class" \
            "$work/out.svg" "$@" 2>"$work/stderr"; then
            echo "FAILED: dvcl diagram $tree $class $*" >&2
            cat "$work/stderr" >&2
            exit 1
        fi
        end=$(date +%s%N)
        best=$(awk -v ns=$((end - start)) -v best="$best" \
            'BEGIN { s = ns / 1e9; printf "%.2f", (best == "" || s < best) ? s : best }')
        peak=$(awk -v kb="$(tail -n 1 "$work/memory")" -v peak="$peak" \
            'BEGIN { print (kb > peak ? kb : peak) }')
        # A long run varies little against its length.
        awk -v s="$best" 'BEGIN { exit !(s > 5) }' && runs=1
    done
    local boxes
    boxes=$(grep -c 'class="node"' "$work/out.svg")
    awk -v name="$name" -v boxes="$boxes" -v s="$best" -v kb="$peak" -v ts="$targetSeconds" \
        -v tm="$targetMib" 'BEGIN {
        mib = kb / 1024
        target = ts == "-" ? "-" : sprintf("<= %s s, <= %s MiB", ts, tm)
        verdict = ts == "-" ? "" : (s <= ts && mib <= tm ? "met" : "NOT met")
        printf "%-46s %7d %8.2f %8.1f  %-22s %s\n", name, boxes, s, mib, target, verdict }'
}

printf '%-46s %7s %8s %8s  %-22s %s\n' diagram boxes "wall s" "peak MiB" target verdict
run "LCL: TControl, depth 2, max 60" lcl TControl 0.3 1024
run "LCL: TObject, whole branch (--max 100000)" lcl TObject 20 1024 --depth all --max 100000
run "LCL+FPC: TObject, whole branch, max 1000" both TObject - - --depth all --max 1000
run "LCL+FPC: TObject, whole branch, max 3000" both TObject - - --depth all --max 3000
run "LCL+FPC: TObject, whole branch, max 6000" both TObject - - --depth all --max 6000
run "LCL+FPC: TObject, whole branch (--max 100000)" both TObject - - --depth all --max 100000
run "synthetic: T, whole branch (kMostBoxes)" fan T - - --depth all --max 100000
