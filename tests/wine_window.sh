#!/usr/bin/env bash
# The installed Windows program in a real window, under Wine on the windows platform, used as a
# person would with keys through the X server: the start page's colours; a file opened through the
# Open dialog; Copy, an edit and Paste; Cut and Paste; a save (CR LF on disk); the "Unsaved changes"
# box's colours, Cancel, then No, which ends the program. Screenshots are kept in SHOTS.
# Usage: wine_window.sh QUILLO_EXE SHOTS -- LAUNCHER [ARGUMENTS...]
#   (the launcher: scripts/wine_run.sh and its options, as the cross build's emulator)
set -euo pipefail
exe=$1 shots=$2
shift 2
[[ "${1:-}" == -- ]] && shift
launcher=("$@")

if [[ -z "${QUILLO_IN_XVFB:-}" ]]; then
    export QUILLO_IN_XVFB=1
    exec "$(dirname "$0")/../scripts/xvfb_run.sh" bash "$0" "$exe" "$shots" -- "${launcher[@]}"
fi

mkdir -p "$shots"
work=$(mktemp -d)
pid=""
prefix=""
for ((i = 0; i < ${#launcher[@]}; i++)); do
    [[ "${launcher[$i]}" == --prefix ]] && prefix=${launcher[$((i + 1))]}
done
cleanup() {
    [[ -z "$pid" ]] || kill "$pid" 2>/dev/null || true
    [[ -z "$prefix" ]] || WINEPREFIX=$prefix /usr/lib/wine/wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
# Also from within $(...): everything on the error output.
fail() {
    {
        echo "FAIL: $*"
        /usr/bin/import -window root "$shots/failure.png" 2>/dev/null || true
        echo "(screenshot: $shots/failure.png)"
        [[ ! -s "$work/out.log" ]] || { echo "the program printed:"; cat "$work/out.log"; }
    } >&2
    exit 1
}

# The largest window whose title is exactly $1 (the splash screen has the main window's title), as
# "id x y width height", or nothing.
window_of() {
    xwininfo -root -tree | awk -v title="\"$1\": (" 'index($0, title) {
        for (i = 1; i <= NF; i++) if ($i ~ /^[0-9]+x[0-9]+\+/) g = $i;
        split(g, s, /[x+]/);
        if (s[1] * s[2] > best) { best = s[1] * s[2]; found = $1 " " s[3] " " s[4] " " s[1] " " s[2] } }
        END { if (found != "") print found }'
}
wait_window() {
    local found
    for _ in $(seq 1 300); do
        found=$(window_of "$1")
        [[ -z "$found" ]] || { echo "$found"; return 0; }
        kill -0 "$pid" 2>/dev/null || fail "the program ended while waiting for \"$1\""
        sleep 0.1
    done
    fail "no window titled \"$1\" within 30 s"
}
# The colour of the screen's pixel at x y, as six hexadecimal digits.
pixel() { /usr/bin/convert "$shots/$1" -crop "1x1+$2+$3" +repage -format '%[hex:u.p{0,0}]' info: | cut -c1-6; }
# The mean brightness (0 to 1) of a rectangle of a screenshot: x y width height.
brightness() {
    /usr/bin/convert "$shots/$1" -crop "$4x$5+$2+$3" +repage -colorspace gray -format '%[fx:mean]' info:
}
key() {
    xdotool key --delay 80 "$@"
    sleep 0.4
}

# A settings file left in the Wine profile by an earlier run would change what the window shows.
profile_settings=$(find "$prefix/drive_c/users" -maxdepth 2 -name .quillo_settings.json 2>/dev/null || true)
[[ -z "$profile_settings" ]] || rm -f $profile_settings
printf 'alpha\nbeta\n' >"$work/notes.txt"
# A Wine server still ending after the programs before (the install's windeployqt, a test) takes
# the new program with it: wait until it is gone.
[[ -z "$prefix" ]] || WINEPREFIX=$prefix /usr/lib/wine/wineserver -w 2>/dev/null || true
# Started from a folder of its own, as from a shortcut: the program finds its images itself.
mkdir "$work/elsewhere"
(cd "$work/elsewhere" && exec "${launcher[@]}" "$exe" >"$work/out.log" 2>&1) &
pid=$!

found=$(wait_window Quillo) || exit 1
read -r id x y w h <<<"$found"
# The splash screen shows first, under the same title.
for _ in $(seq 1 100); do
    ((w > 800)) && break
    sleep 0.1
    found=$(wait_window Quillo) || exit 1
    read -r id x y w h <<<"$found"
done
sleep 2
/usr/bin/import -window root "$shots/start.png"
# The rail at the left and the page beside it, well away from the cards and the title.
rail=$(pixel start.png $((x + 60)) $((y + h / 2)))
page=$(pixel start.png $((x + w - 60)) $((y + h / 2)))
echo "start page: rail #$rail, page #$page"
[[ "$rail" == 121212 ]] || fail "the rail is #$rail, not #121212"
[[ "$page" == 1E1E1E || "$page" == 1e1e1e ]] || fail "the page is #$page, not #1e1e1e"

# Open notes.txt through the Open dialog: its file name box has the focus.
key ctrl+o
wait_window "Open File" >/dev/null || exit 1
sleep 1
xdotool type --delay 30 "Z:${work//\//\\}\\notes.txt"
key Return
for _ in $(seq 1 100); do
    [[ -z "$(window_of "Open File")" ]] && break
    sleep 0.1
done
[[ -z "$(window_of "Open File")" ]] || fail "the Open dialog stayed open"
sleep 1

# Copy everything, type over it, paste: the copied text comes after the typed one. Then Cut
# everything and paste it back, and add a line's end: what was cut comes back whole.
key ctrl+a ctrl+c
xdotool type --delay 50 Z
key ctrl+v
key ctrl+a ctrl+x
key ctrl+v
key ctrl+End
xdotool type --delay 50 '!'
key ctrl+s
sleep 1
expected=$(printf 'Zalpha\r\nbeta\r\n!' | od -An -c)
saved=$(od -An -c "$work/notes.txt")
echo "saved:$saved"
[[ "$saved" == "$expected" ]] || fail "notes.txt holds$saved, not$expected"
/usr/bin/import -window root "$shots/edited.png"

# An unsaved change, and the window's close: the question, in the dark look.
xdotool type --delay 50 '?'
key alt+F4
found=$(wait_window "Unsaved changes") || exit 1
read -r _ bx by bw bh <<<"$found"
sleep 1
/usr/bin/import -window root "$shots/unsaved.png"
light=$(brightness unsaved.png "$bx" "$by" "$bw" "$bh")
echo "\"Unsaved changes\": ${bw}x$bh, mean brightness $light"
awk -v b="$light" 'BEGIN { exit !(b < 0.35) }' || fail "the question box is light (mean brightness $light)"
# Its text is there: the box is not one flat colour.
spread=$(/usr/bin/convert "$shots/unsaved.png" -crop "${bw}x$bh+$bx+$by" +repage -colorspace gray \
    -format '%[fx:standard_deviation]' info:)
awk -v s="$spread" 'BEGIN { exit !(s > 0.02) }' || fail "the question box shows nothing readable"

# Cancel keeps the window and the change; No ends the program without saving.
key Escape
sleep 1
kill -0 "$pid" 2>/dev/null || fail "Cancel ended the program"
[[ -n "$(window_of Quillo)" ]] || fail "Cancel closed the window"
key alt+F4
wait_window "Unsaved changes" >/dev/null || exit 1
sleep 0.5
key n
for _ in $(seq 1 200); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
    fail "the program still runs after No"
fi
wait "$pid" || fail "the program ended with status $?"
pid=""
saved_after=$(od -An -c "$work/notes.txt")
[[ "$saved_after" == "$expected" ]] || fail "No changed notes.txt: it holds$saved_after"
echo "real window under Wine: start page, open, copy, cut, paste, save with CR LF, question, quit: all as expected"
echo "screenshots in $shots"
