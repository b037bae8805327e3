#!/usr/bin/env bash
# Times `dvcl scan` against Universal Ctags indexing the same Pascal files in
# the same run, over the LCL, the Free Pascal RTL and FCL (the folders of
# scripts/real-sources.sh), the three Delphi libraries of
# ../shared/data/delphi-sources.tar.xz (extracted to a temporary folder), and
# all of them together: best of 5 runs each, the tools taking turns, on a warm
# cache. Prints the size of the files read, then for each tool the wall time,
# the peak memory and MB/s (10^6 bytes a second), and the ratios scan/ctags of
# time and memory; the goals are at most 0.7 and 1.5 on every set that takes
# ctags 0.3 s or more (the others are marked "small").
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/real-sources.sh
ensure_packages "$FPC_SOURCE_PACKAGE" "$LAZARUS_SOURCE_PACKAGE" universal-ctags
build_dvcl

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
DELPHI_SOURCES=$work/delphi

# measure TOOL CMD...: runs CMD once and keeps TOOL's fastest wall time in
# seconds[TOOL] and its largest peak memory in kilobytes[TOOL].
declare -A seconds kilobytes
measure() {
    local tool=$1 start end
    shift
    start=$(date +%s%N)
    if ! /usr/bin/time -f %M -o "$work/memory" "$@" >/dev/null 2>"$work/stderr"; then
        echo "FAILED: $*" >&2
        tail -n 5 "$work/stderr" >&2
        exit 1
    fi
    end=$(date +%s%N)
    seconds[$tool]=$(awk -v ns=$((end - start)) -v best="${seconds[$tool]:-}" \
        'BEGIN { s = ns / 1e9; printf "%.3f", (best == "" || s < best) ? s : best }')
    kilobytes[$tool]=$(awk -v kb="$(tail -n 1 "$work/memory")" -v peak="${kilobytes[$tool]:-0}" \
        'BEGIN { peak = kb > peak ? kb : peak; print peak }')
}

printf '%-8s %8s | %8s %9s %7s | %8s %9s %7s | %6s %6s\n' sources "size MB" "scan s" "scan KB" \
    "MB/s" "ctags s" "ctags KB" "MB/s" "time" "memory"
for set in lcl fpc delphi all; do
    mapfile -t folders < <(source_folders "$set")
    bytes=$(pascal_files "${folders[@]}" | du -cb --files0-from=- | tail -n 1 | cut -f1)
    pascal_files "${folders[@]}" | xargs -0 cat >/dev/null

    # Taking turns, so that other work on the machine slows both alike.
    seconds=() kilobytes=()
    for run in 1 2 3 4 5; do
        measure scan "$DVCL" scan "$work/tree.dvcl" "${folders[@]}"
        measure ctags ctags -R --languages=Pascal --langmap=Pascal:+.pp.inc.lpr.dpr -f "$work/tags" \
            "${folders[@]}"
    done

    awk -v set="$set" -v bytes="$bytes" -v ss="${seconds[scan]}" -v sk="${kilobytes[scan]}" \
        -v cs="${seconds[ctags]}" -v ck="${kilobytes[ctags]}" 'BEGIN {
        mb = bytes / 1e6
        printf "%-8s %8.1f | %8.3f %9d %7.1f | %8.3f %9d %7.1f | %6.2f %6.2f%s\n",
            set, mb, ss, sk, mb / ss, cs, ck, mb / cs, ss / cs, sk / ck,
            cs < 0.3 ? " small" : "" }'
done
