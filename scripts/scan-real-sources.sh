#!/usr/bin/env bash
# Scans the real sources of the LCL and of the Free Pascal RTL and FCL
# (Debian's source packages) and the three Delphi libraries of
# ../shared/data/delphi-sources.tar.xz with `dvcl scan`: each alone, LCL and
# FPC in one scan, all three in one, and the LCL merged into the FPC tree with
# --into. Prints what each scan found
# and what it cost, and fails loudly when a combined tree gets a known ancestry
# wrong. Run by hand for a report; it is no test. The trees, their outlines
# (`dvcl show`) and the warnings stay in build-release/real-sources/.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/real-sources.sh
ensure_packages "$FPC_SOURCE_PACKAGE" "$LAZARUS_SOURCE_PACKAGE"
build_dvcl

out=build-release/real-sources
mkdir -p "$out"
DELPHI_SOURCES=$out/delphi-sources

row() { printf '%-14s %8s %6s %6s %8s %10s %8s %7s %9s %11s\n' "$@"; }

# scan NAME SET [TREE]: scans the folders of SET into $out/NAME.dvcl, merging
# into $out/TREE.dvcl when given, and prints one row of the table.
scan() {
    local name=$1 set=$2 into=() folders summary
    [ $# -gt 2 ] && into=(--into "$out/$3.dvcl")
    mapfile -t folders < <(source_folders "$set")
    if ! /usr/bin/time -f '%e s %M KB' -o "$out/$name.time" "$DVCL" scan "${into[@]}" \
        "$out/$name.dvcl" "${folders[@]}" >"$out/$name.summary" 2>"$out/$name.warnings"; then
        echo "FAILED: dvcl scan $name:" >&2
        tail -n 5 "$out/$name.warnings" "$out/$name.time" >&2
        exit 1
    fi
    summary=$(sed -En 's/^([0-9]+) classes in ([0-9]+) files: ([0-9]+) added, ([0-9]+) kept, ([0-9]+) conflicts, ([0-9]+) warnings$/\1 \2 \3 \4 \5 \6/p' "$out/$name.summary")
    if [ -z "$summary" ]; then
        echo "FAILED: dvcl scan $name printed no summary line:" >&2
        cat "$out/$name.summary" >&2
        exit 1
    fi
    local classes files added kept conflicts warnings seconds memory
    read -r classes files added kept conflicts warnings <<<"$summary"
    "$DVCL" show "$out/$name.dvcl" >"$out/$name.txt"
    read -r seconds _ memory _ <"$out/$name.time"
    row "$name" "$classes" "$files" "$(grep -c '^[^ ]' "$out/$name.txt")" "$warnings" \
        "$conflicts" "$added" "$kept" "$seconds s" "$memory KB"
}

row "scan" classes files roots warnings conflicts added kept time "peak memory"
scan lcl lcl
scan fpc fpc
scan both both
scan delphi delphi
scan all all
scan lcl-into-fpc lcl fpc

known=(TButton:StdCtrls TCustomButton:StdCtrls TButtonControl:StdCtrls TWinControl:Controls
    TControl:Controls TLCLComponent:LCLClasses TComponent:Classes TPersistent:Classes
    TObject:System)
status=0
for name in both all lcl-into-fpc; do
    echo
    echo "$name: ${known[0]%%:*} and its ancestors"
    python3 scripts/class-chain.py "$out/$name.txt" "${known[@]}" || status=1
done

# Chains read from the libraries' declarations. The VCL and the RTL of Delphi
# are not among them, so their classes are roots without a unit, but for
# TObject, which every unit has from System: Free Pascal's where it is
# scanned. Unit names are whole.
chain() {
    local name=$1
    shift
    echo
    echo "$name: ${1%%:*} and its ancestors"
    python3 scripts/class-chain.py "$out/$name.txt" "$@" || status=1
}
for name in delphi all; do
    system=$([ $name = all ] && echo System || true)
    chain $name TSynEdit:SynEdit TCustomSynEdit:SynEdit TCustomControl:
    chain $name TSynPasSyn:SynHighlighterPas TSynCustomCodeFoldingHighlighter:SynEditCodeFolding \
        TSynCustomHighlighter:SynEditHighlighter TComponent:
    chain $name TSkLabel:Vcl.Skia TSkCustomControl:Vcl.Skia TGraphicControl:
    chain $name TMVCActiveRecord:MVCFramework.ActiveRecord TMVCValidatable:MVCFramework.Validation \
        "TObject:$system"
done
echo
echo "Trees, outlines (.txt) and warnings are in $out/"
exit $status
