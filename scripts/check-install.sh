#!/usr/bin/env bash
# Installs the build in BUILD_DIR into a temporary prefix and checks what it installs: every file
# in place, the desktop entry valid, its MIME type mapping *.dvcl once the MIME database is
# updated, the installed dvcl reading the installed starter tree, and the manual pages formatting
# without a warning. Prints each check with ok or FAIL; fails when any does.
set -euo pipefail
build=${1:?usage: check-install.sh BUILD_DIR}
source "$(dirname "$0")/install-checks.sh"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
prefix=$root/usr
cmake --install "$build" --prefix "$prefix" >/dev/null

check_installed_files "$prefix"
check_starter_tree "$prefix"
check "desktop entry validates" desktop-file-validate "$prefix/share/applications/orvessa.desktop"
# The prefix's share/ is a data folder like /usr/share: its database is built the same way.
check "MIME database is updated" update-mime-database "$prefix/share/mime"
check "MIME database maps *.dvcl to the tree file's type" maps_dvcl "$prefix/share/mime/globs2"

formats_cleanly() {
    local warnings
    warnings=$(groff -k -man -ww -z -Tutf8 "$1" 2>&1)
    echo "$warnings"
    [ -z "$warnings" ]
}
for page in orvessa.1 dvcl.1; do
    check "manual page $page formats without warnings" formats_cleanly "$prefix/share/man/man1/$page"
done
finish
