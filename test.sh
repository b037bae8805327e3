#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. The exit code is the verdict.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVESSA_BUILD_TESTS=ON >/dev/null
cmake --build build -j 2
ctest --test-dir build --output-on-failure -j 2
