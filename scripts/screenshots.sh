#!/usr/bin/env bash
# Takes the README's screenshots of the real program in a virtual X server: the start page, then the
# editor page with a sample note opened through "File > Open Recent". Writes
# docs/screenshot-start.png and docs/screenshot-editor.png.
# Usage: scripts/screenshots.sh [EXECUTABLE]   (without one, builds build/release/quillo if needed)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

if [[ -z "${QUILLO_IN_XVFB:-}" ]]; then
    "$root/scripts/install_deps.sh" --test
    exe=${1:-}
    if [[ -z "$exe" ]]; then
        exe=$root/build/release/quillo
        if [[ ! -x "$exe" ]]; then
            cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release \
                -DQUILLO_BUILD_TESTS=OFF >/dev/null
            cmake --build "$root/build/release" --parallel "$(nproc)" --target quillo
        fi
    fi
    [[ -f "$exe" && -x "$exe" ]] || { echo "not an executable: $exe" >&2; exit 1; }
    exe=$(realpath "$exe")
    export QUILLO_IN_XVFB=1
    exec "$root/scripts/xvfb_run.sh" "$0" "$exe"
fi

exe=$1
docs=$root/docs
# ImageMagick's own tools by full path: another "convert" may come first on PATH.
import=/usr/bin/import
convert=/usr/bin/convert

home=$(mktemp -d "${TMPDIR:-/tmp}/quillo.XXXXXX")
pid=""
cleanup() {
    if [[ -n "$pid" ]]; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    rm -rf "$home"
}
trap cleanup EXIT
mkdir -m 700 "$home/run"
mkdir "$home/Documents"

note=$home/Documents/garden-notes.txt
cat >"$note" <<'EOF'
Garden notes, early spring

Tomatoes: sow indoors in the second week of March, six weeks before the last frost.
Basil goes out only once the nights stay above 10 °C.

This weekend
- turn the compost and fold in the autumn leaves
- fix the latch on the gate by the shed
- sow a second row of radishes and lettuce

Ideas
A narrow bed of wild strawberries along the south fence, where the morning sun comes first.
Ask Mara which climbing beans did best for her last year, and save seeds from the best plants.
EOF
# The recent list names the note, so the editor page can be reached without a file dialog.
cat >"$home/.quillo_settings.json" <<EOF
{
  "recent_files": [
    "$note"
  ],
  "word_wrap": true,
  "font_family": "DejaVu Sans",
  "font_size": 12
}
EOF

# From the project's root, where the program finds its images under assets/.
cd "$root"
HOME=$home XDG_RUNTIME_DIR=$home/run QT_QPA_PLATFORM=xcb ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} \
    "$exe" >"$home/out.log" 2>&1 &
pid=$!

window=""
for _ in $(seq 1 200); do
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "the program exited before its window appeared:" >&2
        cat "$home/out.log" >&2
        exit 1
    fi
    window=$(xdotool search --onlyvisible --name '^Quillo$' 2>/dev/null | head -n 1 || true)
    [[ -n "$window" ]] && break
    sleep 0.1
done
[[ -n "$window" ]] || { echo "no window titled Quillo after 20 s" >&2; exit 1; }

# Photographs the main window (there is no window manager, so no frame around it).
shoot() {
    local X Y WIDTH HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$window" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
    "$import" -window root "$home/screen.png"
    "$convert" "$home/screen.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -strip "$1"
    echo "wrote $1 (${WIDTH}x${HEIGHT})"
}

mkdir -p "$docs"
xdotool mousemove 1390 890
sleep 1.5 # the splash screen has closed and the window has painted
shoot "$docs/screenshot-start.png"

# File > Open Recent > the note: click "File", then walk the menu with the keyboard.
xdotool windowfocus "$window"
xdotool mousemove --window "$window" 22 15 click 1
sleep 0.5
xdotool key Down Down Down Right
sleep 0.5
xdotool key Return
sleep 0.5
xdotool mousemove 1390 890
sleep 1
shoot "$docs/screenshot-editor.png"
# The middle of the window is the editor's dark surface only when the note did open.
middle=$("$convert" "$docs/screenshot-editor.png" -format '%[hex:p{600,400}]' info:)
if [[ "$middle" != 171717* ]]; then
    echo "the editor page did not come up (#$middle in the middle of the window)" >&2
    exit 1
fi

if [[ -s "$home/out.log" ]]; then
    echo "the program printed on the console:" >&2
    cat "$home/out.log" >&2
    exit 1
fi
