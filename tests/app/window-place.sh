#!/usr/bin/env bash
# Under a window manager, which frames the window only once it shows, a window
# closed where it opened must open there again: its remembered place may not
# creep by the frame's size from one start to the next. Starts openbox on the
# display it is given, then starts and closes the real program twice.
# Run under xvfb-run. Usage: window-place.sh ORVESSA_BINARY TREE_FILE
set -euo pipefail

binary=$1
tree=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/openbox-session.sh"
fail() {
    echo "FAIL: $*" >&2
    sed 's/^/orvessa.ini: /' "$work/orvessa.ini" >&2 || true
    exit 1
}

cp "$binary" "$work/orvessa"
cp "$tree" "$work/vcl.dvcl"
place='Left=150 Top=200 Width=300 Height=420'
printf '[lastfile]\nLastPathSave=%s\n[window]\n%s\n' "$work/vcl.dvcl" "${place// /$'\n'}" \
    >"$work/orvessa.ini"

for start in 1 2; do
    "$work/orvessa" >/dev/null 2>&1 &
    pid=$!
    window=$(find_window '^vcl\.dvcl - Orvessa$') || fail "start $start: the window did not show"
    sleep 0.5  # the window manager's frame arrives after the window shows
    /usr/bin/python3 "$here/close_window.py" "$window"
    for _ in $(seq 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    wait "$pid" || fail "start $start: the program did not end well"
    pid=
    for key in $place; do
        grep -qxF "$key" "$work/orvessa.ini" || fail "start $start: $key not kept"
    done
done
echo "the window opens where it was left"
