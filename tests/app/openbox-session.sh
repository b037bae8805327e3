# Sourced by the tests that run the real program under openbox on the display
# xvfb-run gives them. Sets `work` to a folder removed at exit, with the
# program `pid` and the window manager `wm` killed then, and starts openbox.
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

# Waits up to 10 s for a visible window whose title matches, and prints its
# id. A search fails outright when a window it looks at goes away meanwhile
# (a dialog closing), so it is asked again rather than left to wait.
find_window() {
    local found
    for _ in $(seq 100); do
        found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1) &&
            [ -n "$found" ] && echo "$found" && return
        sleep 0.1
    done
    return 1
}

openbox >/dev/null 2>&1 &
wm=$!
# A window mapped while the window manager is still starting may never be
# shown, so the program starts only once the manager has announced itself.
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done
