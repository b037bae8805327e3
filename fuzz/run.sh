#!/usr/bin/env bash
# Builds one fuzz target with clang 14 and libFuzzer (in build-fuzz) and runs it.
# Usage: fuzz/run.sh TARGET SECONDS [libFuzzer options...]
#   TARGET: tree_file, settings_file, import_text or pascal_source
# Inputs that add coverage go to build-fuzz/corpus/TARGET and crashes to
# build-fuzz/findings/TARGET/; the committed seeds in fuzz/corpus/TARGET are
# read, never written. Copy a fixed finding into fuzz/corpus/TARGET as found-*
# so that the corpus replay under CTest keeps it fixed.
set -euo pipefail
cd "$(dirname "$0")/.."

targets=(tree_file settings_file import_text pascal_source)
usage() {
    echo "usage: fuzz/run.sh {$(IFS='|'; echo "${targets[*]}")} SECONDS [libFuzzer options...]" >&2
    exit 2
}
[ $# -ge 2 ] || usage
target=$1 seconds=$2
shift 2
[[ " ${targets[*]} " == *" $target "* ]] || usage
[[ $seconds =~ ^[0-9]+$ ]] || usage

./scripts/install-deps.sh
build=build-fuzz
mkdir -p "$build"
# Two targets may be started at once; they share the build folder.
(
    flock 9
    cmake -S fuzz -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE= >/dev/null
    cmake --build "$build" -j 2 --target "fuzz_$target"
) 9>"$build/.lock"

work=$build/corpus/$target
findings=$build/findings/$target
mkdir -p "$work" "$findings"
options=(-max_total_time="$seconds" -artifact_prefix="$findings/" -timeout=10 -rss_limit_mb=2048
         -print_final_stats=1)
[ -f "fuzz/$target.dict" ] && options+=(-dict="fuzz/$target.dict")
exec "$build/fuzz_$target" "${options[@]}" "$@" "$work" "fuzz/corpus/$target"
