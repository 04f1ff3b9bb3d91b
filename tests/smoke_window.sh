#!/usr/bin/env bash
# Starts the built program in a real X window (a virtual X server), waits for its main window,
# takes a screenshot and ends it by its pid. Fails when the program does not come up or dies.
# Usage: smoke_window.sh EXECUTABLE WORKING_DIR SCREENSHOT.png
set -euo pipefail
exe=$1 workdir=$2 shot=$3

if [[ -z "${QUILLO_IN_XVFB:-}" ]]; then
    export QUILLO_IN_XVFB=1
    exec "$(dirname "$0")/../scripts/xvfb_run.sh" bash "$0" "$@"
fi

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
cd "$workdir"
mkdir -m 700 "$home/run"
HOME=$home XDG_RUNTIME_DIR=$home/run QT_QPA_PLATFORM=xcb "$exe" >"$home/out.log" 2>&1 &
pid=$!

found=""
for _ in $(seq 1 200); do
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "the program exited before its window appeared:"; cat "$home/out.log"; exit 1
    fi
    if xwininfo -root -tree | grep -q '"Quillo": ("quillo"'; then
        found=1; break
    fi
    sleep 0.1
done
[[ -n "$found" ]] || { echo "no window titled Quillo after 20 s"; kill "$pid"; exit 1; }

sleep 1
/usr/bin/import -window root "$shot"
kill "$pid"
wait "$pid" || true
[[ -s "$shot" ]] || { echo "no screenshot taken"; exit 1; }
if [[ -s "$home/out.log" ]]; then
    echo "the program printed on the console:"; cat "$home/out.log"; exit 1
fi
echo "window up, screenshot in $shot"
