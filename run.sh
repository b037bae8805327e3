#!/usr/bin/env bash
# Installs what is missing, builds a release build, and shows the starter tree.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVESSA_BUILD_TESTS=OFF >/dev/null
cmake --build build-release -j 2
exec build-release/src/cli/dvcl show build-release/samples/vcl.dvcl
