#!/usr/bin/env bash
# Checks every tracked C++ file against the committed .clang-format with
# clang-format 14 (the version install-deps.sh installs, so every machine
# agrees on the layout). Lists the files that are off and fails when any is.
set -euo pipefail
cd "$(dirname "$0")/.."

command -v clang-format-14 >/dev/null || {
    echo "check-format: clang-format-14 is missing; scripts/install-deps.sh installs it" >&2
    exit 1
}

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -d '' files < <(git ls-files -z '*.cpp' '*.h')
else
    mapfile -d '' files < <(find src tests bench fuzz -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
fi

off=()
for f in "${files[@]}"; do
    clang-format-14 --dry-run --Werror "$f" >/dev/null 2>&1 || off+=("$f")
done

if [ ${#off[@]} -gt 0 ]; then
    echo "check-format: these files are off the style of .clang-format:" >&2
    printf '  %s\n' "${off[@]}" >&2
    echo "check-format: see the changes with clang-format-14 --dry-run FILE, apply them with -i" >&2
    exit 1
fi
echo "check-format: ${#files[@]} files checked"
