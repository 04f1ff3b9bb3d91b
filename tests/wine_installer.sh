#!/usr/bin/env bash
# The Windows installer (CPack's NSIS package), as a user runs it, silently, under Wine in a Wine
# prefix of its own: the program and its images in Program Files\Quillo, a Start menu entry, an
# entry in the system's list of installed programs; then its uninstaller takes all of it away.
# Usage: wine_installer.sh INSTALLER.exe -- LAUNCHER [ARGUMENTS...]
#   (the launcher: scripts/wine_run.sh; its --prefix is replaced by this test's own)
set -euo pipefail
installer=$1
shift
[[ "${1:-}" == -- ]] && shift
launcher=()
while [[ $# -gt 0 ]]; do
    if [[ "$1" == --prefix ]]; then
        shift 2
        continue
    fi
    launcher+=("$1")
    shift
done
[[ -f "$installer" ]] || { echo "FAIL: no installer at $installer (scripts/windows.sh makes it)"; exit 1; }

prefix=$(mktemp -d)
cleanup() {
    WINEPREFIX=$prefix /usr/lib/wine/wineserver -k 2>/dev/null || true
    rm -rf "$prefix"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}
run() { "${launcher[0]}" --prefix "$prefix/wine" "${launcher[@]:1}" "$@"; }
wait_until() {
    for _ in $(seq 1 200); do
        eval "$1" && return 0
        sleep 0.1
    done
    return 1
}

folder="$prefix/wine/drive_c/Program Files/Quillo"
link="$prefix/wine/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Quillo/Quillo.lnk"
run "$installer" /S
wait_until '[[ -f "$folder/Uninstall.exe" ]]' || fail "nothing installed in Program Files\\Quillo"
for file in bin/quillo.exe bin/Qt6Core.dll bin/Qt6Gui.dll bin/Qt6Widgets.dll bin/platforms/qwindows.dll \
    bin/imageformats/qico.dll bin/libstdc++-6.dll share/quillo/assets/quillo.ico share/quillo/assets/quillo-boot.png; do
    [[ -f "$folder/$file" ]] || fail "the installer left out $file"
done
[[ -f "$link" ]] || fail "no Start menu entry Quillo"
# The registry reaches its file when the Wine server ends, a few seconds after the last program.
WINEPREFIX=$prefix/wine /usr/lib/wine/wineserver -w 2>/dev/null || true
grep -q 'Uninstall\\\\Quillo\]' "$prefix/wine/system.reg" || fail "Quillo is not among the installed programs"
echo "installed: Program Files\\Quillo ($(du -sh "$folder" | cut -f1)), the Start menu entry, the list entry"

# The uninstaller runs a copy of itself from the temporary folder, and returns at once.
run "$folder/Uninstall.exe" /S
wait_until '[[ ! -e "$folder/bin/quillo.exe" && ! -e "$link" ]]' || fail "the uninstaller left the program or its entry"
WINEPREFIX=$prefix/wine /usr/lib/wine/wineserver -w 2>/dev/null || true
! grep -q 'Uninstall\\\\Quillo\]' "$prefix/wine/system.reg" || fail "Quillo is still among the installed programs"
echo "uninstalled: no program, no Start menu entry, no list entry"
