#!/usr/bin/env bash
# Under a window manager, the keys must still reach the window's commands
# after Open has asked about unsaved changes and loaded another file, whether
# the answer was No or Yes. Starts openbox on the display it is given, runs
# the real program and drives it with xdotool. Run under xvfb-run.
# Usage: keys-after-dialogs.sh ORVESSA_BINARY TREE_FILE
set -euo pipefail

binary=$1
tree=$2
unset QT_QPA_PLATFORM

work=$(mktemp -d)
pid=
wm=
cleanup() {
    [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null || true
    [ -n "$wm" ] && kill "$wm" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    sed 's/^/orvessa: /' "$work/orvessa.log" >&2 || true
    exit 1
}
# Waits up to 10 s for a visible window whose title matches. A search fails
# outright when a window it looks at goes away meanwhile (a dialog closing),
# so it is asked again rather than left to wait.
await() {
    for _ in $(seq 100); do
        xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 && return
        sleep 0.1
    done
    fail "$2"
}

# Waits up to 10 s for a window of the program other than the main window, then
# a moment for it to take the keyboard.
await_dialog() {
    for _ in $(seq 100); do
        for w in $(xdotool search --onlyvisible --pid "$pid" --name '.' 2>/dev/null); do
            case $(xdotool getwindowname "$w") in *" - Orvessa") ;; *) sleep 0.5; return ;; esac
        done
        sleep 0.1
    done
    fail "no file dialog appeared"
}

openbox >/dev/null 2>&1 &
wm=$!
# A window mapped while the window manager is still starting may never be
# shown, so the program starts only once the manager has announced itself.
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done
cp "$binary" "$work/orvessa"
cp "$tree" "$work/first.dvcl"
cp "$tree" "$work/second.dvcl"
printf '[lastfile]\nLastPathSave=%s\n[lastsel]\nselindex=0\n' "$work/first.dvcl" >"$work/orvessa.ini"
"$work/orvessa" >"$work/orvessa.log" 2>&1 &
pid=$!
await '^first\.dvcl - Orvessa$' "the window did not open first.dvcl"
xdotool search --onlyvisible --name 'Orvessa$' windowactivate --sync >/dev/null 2>&1 || true

# Changes the tree, opens `file` and gives `answer` to the question about the change.
open_answering() {
    local file=$1 answer=$2 expected_title=$3
    xdotool key F4
    sleep 0.5
    xdotool key Return
    await '\* - Orvessa$' "adding a child did not mark the tree changed"
    xdotool key ctrl+o
    await_dialog
    xdotool type --delay 20 "$work/$file"
    xdotool key Return
    await '^Orvessa$' "no question about the changed tree"
    xdotool key "$answer"
    await "$expected_title" "$file did not open after answering $answer"
    sleep 0.5
    # F3 asks for the text to find: the window's keys work again.
    xdotool key F3
    await '^输入数据$' "F3 did nothing after Open and the answer $answer"
    xdotool key Escape
    sleep 0.5
}

open_answering second.dvcl alt+n '^second\.dvcl - Orvessa$'
open_answering first.dvcl alt+y '^first\.dvcl - Orvessa$'
echo "keys reach the window after every dialog"
