#!/usr/bin/env bash
# Runs one test program on an X server of its own. Tests of windows wait for their window to become the active
# one and send keys through the window system; on a display shared with other tests running at the same time,
# another process's window takes the keyboard focus away at any moment. Xvfb picks a free display itself
# (-displayfd), so test processes started together cannot race for one. Without Xvfb, or when it does not start,
# the program runs on the display it was given.
set -u

if ! command -v Xvfb >/dev/null 2>&1; then
    exec "$@"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/velora-display.XXXXXX") || exec "$@"
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" >"$work/log" 2>&1 &
server=$!
# A runner that stops the test on a timeout stops this script too: the server and the folder go with it.
trap 'kill "$server" 2>/dev/null; rm -rf "$work"' EXIT

display=""
read -r -t 30 display <"$work/display" || true

status=0
if [[ "$display" =~ ^[0-9]+$ ]]; then
    DISPLAY=":$display" "$@" || status=$?
else
    echo "run-on-own-display: Xvfb did not start; running on DISPLAY=${DISPLAY:-}" >&2
    cat "$work/log" >&2 || true
    "$@" || status=$?
fi

exit "$status"
