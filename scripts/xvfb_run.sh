#!/usr/bin/env bash
# Runs a command in a virtual X server of its own, 1400x900 at 24 bits, and ends the server after it.
# The server picks a display number no other server on the machine holds (-displayfd), so several of
# these, or other programs' servers, can start at the same time: xvfb-run -a picks its number before
# the server starts, and two that start together can both pick the same one.
# Usage: scripts/xvfb_run.sh COMMAND [ARGUMENTS...]   (exits with the command's status)
set -euo pipefail
work=$(mktemp -d)
server_pid=""
cleanup() {
    if [[ -n "$server_pid" ]]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
server_pid=$!
for _ in $(seq 1 200); do
    [[ -s "$work/display" ]] && break
    if ! kill -0 "$server_pid" 2>/dev/null; then break; fi
    sleep 0.1
done
if [[ ! -s "$work/display" ]]; then
    echo "the virtual X server did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
fi
export DISPLAY=:$(head -n 1 "$work/display")
status=0
"$@" || status=$?
exit "$status"
