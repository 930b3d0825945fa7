#!/usr/bin/env bash
# Runs one test program on an X server of its own. Tests of windows wait for their window to become the active
# one and send keys through the window system; on a display shared with other tests running at the same time,
# another process's window takes the keyboard focus away at any moment. Xvfb picks a free display itself
# (-displayfd), so test processes started together cannot race for one. Without Xvfb, or when it does not start,
# the program runs on the display it was given.
#
# The screen is 1920 x 1080 unless VELORA_TEST_SCREEN names another size ("1280x800"): the suites that check how
# windows fit a small screen run on one.
#
# However this script ends, the server and the test program end with it and its folder is gone: CTest stops a test
# past its time limit with SIGKILL, which no trap sees, so both children ask the kernel for a signal when this
# script dies, and the folder is removed as soon as the server has named its display.
set -u

if ! command -v Xvfb >/dev/null 2>&1; then
    exec "$@"
fi

# Runs a command (started with "&", whose subshell it replaces) that gets the signal $1 when this script dies.
ended_with_this_script() { exec "${@:2}"; }
if command -v setpriv >/dev/null 2>&1 && setpriv --pdeathsig TERM true 2>/dev/null; then
    ended_with_this_script() { exec setpriv --pdeathsig "$1" "${@:2}"; }
fi

screen_size=${VELORA_TEST_SCREEN:-1920x1080}
if [[ ! "$screen_size" =~ ^[0-9]+x[0-9]+$ ]]; then
    echo "run-on-own-display: VELORA_TEST_SCREEN=$screen_size is no size like 1280x800" >&2
    exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/velora-display.XXXXXX") || exec "$@"
mkfifo "$work/display"
# TERM lets the server remove its lock files.
ended_with_this_script TERM Xvfb -displayfd 3 -screen 0 "${screen_size}x24" -nolisten tcp \
    3>"$work/display" >"$work/log" 2>&1 &
server=$!
program=""
trap 'if [[ -n "$program" ]]; then kill -KILL "$program" 2>/dev/null; fi; kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

display=""
read -r -t 30 display <"$work/display" || true
if [[ ! "$display" =~ ^[0-9]+$ ]]; then
    echo "run-on-own-display: Xvfb did not start; running on DISPLAY=${DISPLAY:-}" >&2
    cat "$work/log" >&2 || true
    display=""
fi
rm -rf "$work"

# In the background, so that a signal to this script is handled at once rather than when the program ends.
if [[ -n "$display" ]]; then
    ended_with_this_script KILL env DISPLAY=":$display" "$@" &
else
    ended_with_this_script KILL "$@" &
fi
program=$!
status=0
wait "$program" || status=$?
program=""
exit "$status"
