#!/usr/bin/env bash
# Under a window manager, the keys must still reach the window's commands
# after Open has asked about unsaved changes and loaded another file, whether
# the answer was No or Yes. Starts openbox on the display it is given, runs
# the real program and drives it with xdotool. Run under xvfb-run.
# Usage: keys-after-dialogs.sh ORVESSA_BINARY TREE_FILE
set -euo pipefail

binary=$1
tree=$2
source "$(dirname "$0")/openbox-session.sh"
fail() {
    echo "FAIL: $*" >&2
    sed 's/^/orvessa: /' "$work/orvessa.log" >&2 || true
    exit 1
}
await() {
    find_window "$1" >/dev/null || fail "$2"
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
