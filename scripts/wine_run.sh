#!/usr/bin/env bash
# Runs a Windows program under Wine: with the given folders on its PATH (the toolkit's DLLs, the
# compiler's runtime), in the given Wine prefix (made on first use), without Wine's debug output.
# The cross build's tests run through it (CMAKE_CROSSCOMPILING_EMULATOR), and so does windeployqt.
#
# A Qt Test program without a console writes its log to the debugger (OutputDebugString), not to
# its output, and Wine hands no QT_ variable of the environment to Windows programs: with --qtest,
# or QUILLO_QTEST_LOG=1 in the environment (as CTest sets it), the log goes to a file (-o FILE,txt),
# shown once the program ends.
# Usage: wine_run.sh --prefix WINEPREFIX [--path FOLDER]... [--qtest] -- PROGRAM.exe [ARGUMENTS...]
set -euo pipefail
prefix="" paths=() qtest=${QUILLO_QTEST_LOG:-}
while [[ $# -gt 0 && "$1" != -- ]]; do
    case "$1" in
    --prefix) prefix=$2; shift 2 ;;
    --path) paths+=("$2"); shift 2 ;;
    --qtest) qtest=1; shift ;;
    *) echo "wine_run.sh: unknown option $1" >&2; exit 2 ;;
    esac
done
[[ "${1:-}" == -- ]] && shift
[[ -n "$prefix" && $# -ge 1 ]] || { echo "usage: wine_run.sh --prefix WINEPREFIX [--path FOLDER]... -- PROGRAM [ARGS...]" >&2; exit 2; }

# Debian's wine64 loader itself: the `wine` wrapper warns on every start that 32-bit Wine is missing.
wine=/usr/lib/wine/wine64
[[ -x "$wine" ]] || wine=$(command -v wine64 || command -v wine)

export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=-all
# No menu entries, file associations or desktop links in the host's desktop for the prefix, and no
# dialogs offering to install Mono or Gecko.
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
winepath=""
for folder in "${paths[@]}"; do
    winepath+="${winepath:+;}Z:${folder//\//\\}"
done
export WINEPATH=$winepath
if [[ ! -f "$prefix/system.reg" ]]; then
    # Several tests may start at once: the first makes the prefix, the others wait for it.
    mkdir -p "$(dirname "$prefix")"
    (
        flock 9
        if [[ ! -f "$prefix/system.reg" ]]; then
            "$wine" wineboot --init >/dev/null 2>&1 || true
            "$(dirname "$wine")/wineserver" -w 2>/dev/null || wineserver -w 2>/dev/null || true
        fi
    ) 9>"$prefix.lock"
fi
[[ -n "$qtest" ]] || exec "$wine" "$@"
log=$(mktemp --suffix=.txt)
trap 'rm -f "$log"' EXIT
# A Qt Test program writes its log's first lines as it starts: none at all means that Wine did not
# start it (seen once in a while when many start together, beside a Wine server that is ending). It
# is then started again, twice at most.
for attempt in 1 2 3; do
    status=0
    "$wine" "$@" -o "Z:${log//\//\\},txt" || status=$?
    [[ $status -ne 0 && ! -s "$log" && $attempt -lt 3 ]] || break
    echo "wine_run.sh: $1 did not start under Wine (status $status); starting it again" >&2
    sleep 1
done
cat "$log"
exit "$status"
