#!/usr/bin/env bash
# Installs what is missing, builds a release build, and starts the program.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVESSA_BUILD_TESTS=OFF >/dev/null
cmake --build build-release -j 2

program=build-release/src/app/orvessa
settings=$program.ini
# On the first run the program opens the starter tree, so there is something to see.
if [ ! -f "$settings" ]; then
    printf '[lastfile]\nLastPathSave=%s\n' "$PWD/build-release/samples/vcl.dvcl" >"$settings"
fi
exec "$program" "$@"
