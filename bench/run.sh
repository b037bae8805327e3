#!/usr/bin/env bash
# Builds a release build with the benchmarks, runs them all, and prints one
# table of the results, then each goal with its figure, its target and whether
# it is met. Extra arguments go to both benchmark programs (for example
# --benchmark_filter=Load).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVESSA_BUILD_TESTS=OFF \
    -DORVESSA_BUILD_BENCH=ON >/dev/null
cmake --build build-bench -j 2 >/dev/null

results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
build-bench/bench/core_bench --benchmark_out="$results/core.json" --benchmark_out_format=json "$@" >&2
QT_QPA_PLATFORM=offscreen build-bench/bench/gui_bench --benchmark_out="$results/gui.json" \
    --benchmark_out_format=json "$@" >&2
python3 bench/report.py "$results/core.json" "$results/gui.json"
