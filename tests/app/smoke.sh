#!/usr/bin/env bash
# Starts the real program on an X display with a settings file naming a tree,
# closes its window as a window manager would, and checks the settings the
# program writes on its way out. Run under xvfb-run.
# Usage: smoke.sh ORVESSA_BINARY TREE_FILE
set -euo pipefail

binary=$1
tree=$2
here=$(cd "$(dirname "$0")" && pwd)
# The real platform plugin is what this test is about.
unset QT_QPA_PLATFORM

# The distribution's python carries python3-xlib; a python earlier on PATH may not.
python=
for candidate in /usr/bin/python3 python3; do
    if "$candidate" -c 'import Xlib' 2>/dev/null; then python=$candidate; break; fi
done

work=$(mktemp -d)
pid=
cleanup() {
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill -9 "$pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    [ -f "$work/orvessa.log" ] && sed 's/^/orvessa: /' "$work/orvessa.log" >&2
    [ -f "$work/orvessa.ini" ] && sed 's/^/orvessa.ini: /' "$work/orvessa.ini" >&2
    exit 1
}
[ -n "$python" ] || fail "no python3 with the Xlib module (python3-xlib)"

# The settings file sits beside the executable. The index is written in hex so
# that finding it in decimal afterwards proves the program rewrote the file.
cp "$binary" "$work/orvessa"
cp "$tree" "$work/vcl.dvcl"
printf '[lastfile]\nLastPathSave=%s\n[lastsel]\nselindex=0x3\n' "$work/vcl.dvcl" >"$work/orvessa.ini"

"$work/orvessa" >"$work/orvessa.log" 2>&1 &
pid=$!

window=$(timeout 15 xdotool search --sync --onlyvisible --name '^vcl\.dvcl - Orvessa$' 2>/dev/null | head -n 1) ||
    fail "no window titled 'vcl.dvcl - Orvessa' appeared"
[ -n "$window" ] || fail "no window titled 'vcl.dvcl - Orvessa' appeared"

"$python" "$here/close_window.py" "$window" || fail "could not send WM_DELETE_WINDOW"

for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the program did not end after its window was closed"
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "the program exited with status $status"

grep -qxF "LastPathSave=$work/vcl.dvcl" "$work/orvessa.ini" || fail "LastPathSave not written"
grep -qxF "selindex=3" "$work/orvessa.ini" || fail "selindex=3 not written"
echo "smoke test passed"
