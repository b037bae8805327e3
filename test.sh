#!/usr/bin/env bash
# Installs what is missing, checks the format of every C++ file, builds with
# warnings as errors, runs every test through CTest (the slow ones too) and
# checks what that build installs (scripts/check-install.sh); then builds the
# whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer
# (build-asan) and runs it, any report failing it.
# The exit code is the verdict.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
# First, so that a format slip fails in seconds rather than after the builds.
./scripts/check-format.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVESSA_BUILD_TESTS=ON \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build build -j 2
ctest --test-dir build --output-on-failure -j 2
./scripts/check-install.sh build

# -O1 keeps the sanitized build quick to compile and its stack traces exact.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" -DORVESSA_SANITIZE=ON -DORVESSA_BUILD_TESTS=ON \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build build-asan -j 2
export ASAN_OPTIONS=detect_leaks=1:strict_init_order=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan-suppressions.txt:print_suppressions=0
ctest --test-dir build-asan --output-on-failure -j 2
