#!/usr/bin/env bash
# The installed program, as a user gets it. Two checks, registered in CTest as install_tree and
# install_deb (tests/CMakeLists.txt):
#
#   install_test.sh tree BUILD_DIR CONFIG BUILT_QUILLO SOURCE_DIR OUT_DIR    (CONFIG "-": none)
#     `cmake --install BUILD_DIR` into a temporary prefix; checks the installed tree, file by file,
#     and runs desktop-file-validate and appstreamcli on it; starts the INSTALLED program under Xvfb
#     from an empty working directory and proves it found its images: the splash window (the boot
#     image's size) appears before the main window, the main window carries the icon, and the start
#     page shows the boot image's colours. The desktop finds the entry for the window: its X11 class
#     is the entry's StartupWMClass, and its Wayland app id (on a headless Wayland compositor) the
#     entry's name. Then starts BUILT_QUILLO (not installed) from an empty directory and proves the
#     fallback: no splash, no icon, the text title.
#
#   install_test.sh deb WORK_DIR SOURCE_DIR
#     Builds the .deb with the README's commands in WORK_DIR/release (a Release build without
#     tests or sanitizers: the test build links AddressSanitizer, which would end up in the
#     package's dependencies), checks its control fields and its file list with dpkg-deb, unpacks
#     it and starts the program the way the launcher does: the desktop entry's Exec command looked
#     up on PATH, from an empty working directory, with the same proofs as above, its X11 class and
#     Wayland app id included.
#
# Screenshots of the start page land in OUT_DIR (tree) or WORK_DIR (deb).
set -euo pipefail

if [[ -z "${QUILLO_IN_XVFB:-}" ]]; then
    export QUILLO_IN_XVFB=1
    exec "$(dirname "$0")/../scripts/xvfb_run.sh" bash "$0" "$@"
fi

APP_ID=io.github.fernhollow.Quillo
IM_CONVERT=/usr/bin/convert   # the real ImageMagick; a "convert" earlier on PATH may be another program
IM_IDENTIFY=/usr/bin/identify
IM_IMPORT=/usr/bin/import

tmp=$(mktemp -d)
bg_pids=()
other_dirs=()
cleanup() {
    local p
    for p in "${bg_pids[@]}"; do
        kill "$p" 2>/dev/null || true
    done
    rm -rf "$tmp" "${other_dirs[@]}"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# CTest shows a test's output only once the test has ended, and a first run of install_deb builds
# the whole program. scripts/test.sh passes its own output as the descriptor QUILLO_PROGRESS_FD:
# the steps, and the build's progress, go there too as they happen, each line after the test's name.
progress_fd=""
if [[ "${QUILLO_PROGRESS_FD:-}" =~ ^[0-9]+$ ]] && { true >&"$QUILLO_PROGRESS_FD"; } 2>/dev/null; then
    progress_fd=$QUILLO_PROGRESS_FD
fi
report() {
    if [[ -n "$progress_fd" ]]; then
        sed -u "s/^/install_$mode: /" >&"$progress_fd"
    else
        cat >/dev/null
    fi
}

step_start=$SECONDS
step() {
    echo "--- $* (at ${SECONDS}s)"
    echo "$*" | report
}

# ---------------------------------------------------------------------------------------------
# The installed tree

# Every file a prefix must hold, relative to it, sorted: the program, its two images, the desktop
# entry, the AppStream metadata, and each icon scripts/make_assets.sh renders.
expected_files() {
    local src=$1
    {
        echo bin/quillo
        echo share/quillo/assets/quillo.ico
        echo share/quillo/assets/quillo-boot.png
        echo "share/applications/$APP_ID.desktop"
        echo "share/metainfo/$APP_ID.metainfo.xml"
        (cd "$src/assets/icons" && find hicolor -type f | sed 's|^|share/icons/|')
    } | LC_ALL=C sort
}

# check_tree PREFIX SOURCE_DIR: exactly the expected files, the images identical to the sources,
# both validators clean.
check_tree() {
    local prefix=$1 src=$2
    local actual expected
    actual=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
    expected=$(expected_files "$src")
    if [[ "$actual" != "$expected" ]]; then
        echo "installed files differ from the expected ones (< installed, > expected):"
        diff <(echo "$actual") <(echo "$expected") || true
        fail "installed tree"
    fi
    [[ -x "$prefix/bin/quillo" ]] || fail "bin/quillo is not executable"
    cmp "$src/assets/quillo.ico" "$prefix/share/quillo/assets/quillo.ico"
    cmp "$src/assets/quillo-boot.png" "$prefix/share/quillo/assets/quillo-boot.png"
    local icon
    while read -r icon; do
        cmp "$src/assets/icons/$icon" "$prefix/share/icons/$icon"
    done < <(cd "$src/assets/icons" && find hicolor -type f)
    echo "installed files ($(echo "$actual" | wc -l)):"
    echo "$actual" | sed 's/^/  /'

    local desktop=$prefix/share/applications/$APP_ID.desktop
    local metainfo=$prefix/share/metainfo/$APP_ID.metainfo.xml
    local out
    out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
    [[ -z "$out" ]] || fail "desktop-file-validate reports: $out"
    echo "desktop-file-validate $APP_ID.desktop: no findings"
    out=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli validate: $out"
    echo "appstreamcli validate --no-net $APP_ID.metainfo.xml: $(echo "$out" | grep -v '^$' | tr '\n' ' ')"

    # The entry and the metadata point at what is installed.
    grep -qx 'Icon=quillo' "$desktop" || fail "desktop entry: Icon is not quillo"
    grep -qx 'Exec=quillo' "$desktop" || fail "desktop entry: Exec is not quillo"
    grep -q "<launchable type=\"desktop-id\">$APP_ID.desktop</launchable>" "$metainfo" ||
        fail "metainfo does not name the desktop entry"
    # The screenshots, by their address in the repository: the files exist.
    local shot
    for shot in screenshot-start.png screenshot-editor.png; do
        grep -Eq "<image[^>]*>https?://[^<]*/docs/$shot</image>" "$metainfo" ||
            fail "metainfo does not reference docs/$shot"
        [[ -s "$src/docs/$shot" ]] || fail "docs/$shot, referenced by the metainfo, is not in the repository"
    done
}

# ---------------------------------------------------------------------------------------------
# Starting the program and looking at what it shows

# probe NAME EXECUTABLE: starts EXECUTABLE from an empty working directory, with HOME and
# XDG_RUNTIME_DIR in fresh folders, waits for its main window, takes a screenshot
# ($shots/NAME.png) and ends it by its pid. Sets: splash (1 when a window of the boot image's size
# was mapped before the main window), icons (number of images in the main window's _NET_WM_ICON),
# warm (pixels of the quill's golden colour in the main window), paper (pixels of the page's
# off-white), title (pixels of the text title's grey).
probe() {
    local name=$1 exe=$2
    local dir=$tmp/$name
    read -r boot_w boot_h <<<"$("$IM_IDENTIFY" -format '%w %h' "$src/assets/quillo-boot.png")"
    mkdir -p "$dir/cwd" "$dir/home"
    mkdir -m 700 "$dir/run"

    # Every window created and mapped on the screen, in order. A throwaway window proves the
    # logger listens before the program starts.
    xev -root -event substructure >>"$dir/xev.log" 2>&1 &
    local xev_pid=$!
    bg_pids+=("$xev_pid")
    local ready=""
    for _ in $(seq 1 50); do
        xev -geometry 1x1+0+0 >/dev/null 2>&1 &
        local marker_pid=$!
        sleep 0.1
        kill "$marker_pid" 2>/dev/null || true
        wait "$marker_pid" 2>/dev/null || true
        if grep -q CreateNotify "$dir/xev.log"; then
            ready=1
            break
        fi
    done
    [[ -n "$ready" ]] || fail "$name: the X event logger does not start"
    : >"$dir/xev.log" # appended to by the logger, so emptying it is safe

    (cd "$dir/cwd" && HOME=$dir/home XDG_RUNTIME_DIR=$dir/run QT_QPA_PLATFORM=xcb exec "$exe") \
        >"$dir/out.log" 2>&1 &
    local pid=$!
    bg_pids+=("$pid")

    local main="" w
    for _ in $(seq 1 300); do
        if ! kill -0 "$pid" 2>/dev/null; then
            cat "$dir/out.log"
            fail "$name: the program exited before its main window appeared"
        fi
        for w in $(xwininfo -root -tree | awk '/\("quillo" / { print $1 }'); do
            # The first type names the window; Qt adds NORMAL after SPLASH as a fallback.
            if xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q '= _NET_WM_WINDOW_TYPE_NORMAL' &&
                xwininfo -id "$w" 2>/dev/null | grep -q 'Map State: IsViewable'; then
                main=$w
                break 2
            fi
        done
        sleep 0.1
    done
    [[ -n "$main" ]] || { kill "$pid"; fail "$name: no main window after 30 s"; }
    sleep 1

    icons=$(xprop -id "$main" _NET_WM_ICON | grep -c 'Icon (' || true)
    wm_class=$(xprop -id "$main" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = //p')
    local geo x y width height
    geo=$(xwininfo -id "$main")
    x=$(awk '/Absolute upper-left X/ { print $4 }' <<<"$geo")
    y=$(awk '/Absolute upper-left Y/ { print $4 }' <<<"$geo")
    width=$(awk '/Width:/ { print $2 }' <<<"$geo")
    height=$(awk '/Height:/ { print $2 }' <<<"$geo")
    "$IM_IMPORT" -window root "$dir/screen.png"

    kill "$pid"
    wait "$pid" || true
    kill "$xev_pid" 2>/dev/null || true
    wait "$xev_pid" 2>/dev/null || true

    if [[ -s "$dir/out.log" ]]; then
        echo "$name: the program printed on the console:"
        cat "$dir/out.log"
        fail "$name: console output"
    fi

    "$IM_CONVERT" "$dir/screen.png" -crop "${width}x${height}+${x}+${y}" +repage "$shots/$name.png"

    # Windows in the order they were created and mapped: "create ID W H" and "map ID".
    local events
    events=$(awk '
        /^CreateNotify/ { kind = "create"; next }
        /^MapNotify/    { kind = "map"; next }
        /^[A-Z]/        { kind = ""; next }
        kind == "create" && /parent/ {
            match($0, /window 0x[0-9a-f]+/); id = substr($0, RSTART + 7, RLENGTH - 7)
            match($0, /width [0-9]+/);  w = substr($0, RSTART + 6, RLENGTH - 6)
            match($0, /height [0-9]+/); h = substr($0, RSTART + 7, RLENGTH - 7)
            print "create", id, w, h; kind = ""
        }
        kind == "map" && /event 0x/ {
            match($0, /window 0x[0-9a-f]+/); print "map", substr($0, RSTART + 7, RLENGTH - 7); kind = ""
        }' "$dir/xev.log")
    splash=$(awk -v bw="$boot_w" -v bh="$boot_h" -v main="$main" '
        $1 == "create" && $3 == bw && $4 == bh { boot[$2] = 1 }
        $1 == "map" && $2 == main { exit }
        $1 == "map" && ($2 in boot) { found = 1 }
        END { print found ? 1 : 0 }' <<<"$events")

    # Colour census of the main window. The theme is grey throughout and the card icons are
    # white and blue: golden pixels (red well above blue) come only from the quill, and the
    # page's off-white (#D6D2CA) only from the boot image. The text title (white at 14 % over
    # #1E1E1E, chrome/theme.cpp) fills its glyphs with grey 61, which nothing else on the start
    # page uses in quantity.
    local census
    census=$("$IM_CONVERT" "$shots/$name.png" -depth 8 -format %c histogram:info:- |
        sed -nE 's/^ *([0-9]+): *\( *([0-9]+), *([0-9]+), *([0-9]+).*/\1 \2 \3 \4/p' |
        awk '{ n = $1; r = $2; g = $3; b = $4
               if (r >= 120 && r - b >= 40) warm += n
               if (r >= 206 && r <= 222 && g >= 202 && g <= 218 && b >= 194 && b <= 210) paper += n
               if (r == g && g == b && r >= 60 && r <= 62) title += n }
             END { print warm + 0, paper + 0, title + 0 }')
    read -r warm paper title <<<"$census"
    echo "$name: main window ${width}x${height}; splash window ${boot_w}x${boot_h} before it: $splash;" \
         "icon images: $icons; golden px: $warm, page px: $paper, title-grey px: $title;" \
         "WM_CLASS $wm_class; screenshot $shots/$name.png"
}

# expect_desktop_match NAME DESKTOP_FILE: the main window's X11 class (WM_CLASS, from the last probe)
# names the entry: one of its two strings is the entry's StartupWMClass or the entry's own name.
# Docks and window switchers on X11 find the entry for a window so.
expect_desktop_match() {
    local name=$1 desktop=$2
    local id wm_startup
    id=$(basename "$desktop" .desktop)
    wm_startup=$(sed -n 's/^StartupWMClass=//p' "$desktop")
    local instance class
    instance=$(sed -E 's/^"([^"]*)", "([^"]*)"$/\1/' <<<"$wm_class")
    class=$(sed -E 's/^"([^"]*)", "([^"]*)"$/\2/' <<<"$wm_class")
    local part
    for part in "$instance" "$class"; do
        if [[ -n "$part" && ( "$part" == "$wm_startup" || "$part" == "$id" ) ]]; then
            echo "$name: WM_CLASS $wm_class names the desktop entry (StartupWMClass=$wm_startup)"
            return
        fi
    done
    fail "$name: WM_CLASS $wm_class names neither StartupWMClass=$wm_startup nor $id"
}

# expect_wayland_app_id NAME EXECUTABLE DESKTOP_FILE: starts EXECUTABLE on a headless Wayland
# compositor (cage, on wlroots, with its own protocol log: WAYLAND_DEBUG=server) and checks that every
# window it makes asks for the desktop entry's name as its app id, the one thing by which a Wayland
# desktop finds the entry's name and icon for a window. wlroots' compositors refuse to run as root:
# as root, the compositor runs as nobody.
expect_wayland_app_id() {
    local name=$1 exe=$2 desktop=$3
    local id dir compositor_run
    id=$(basename "$desktop" .desktop)
    dir=$tmp/$name-wayland
    mkdir -p "$dir/cwd" "$dir/home"
    mkdir -m 700 "$dir/run"
    compositor_run=$(mktemp -d)
    other_dirs+=("$compositor_run")
    local as_user=()
    if [[ $(id -u) -eq 0 ]]; then
        chown nobody:nogroup "$compositor_run"
        as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    fi
    env -i PATH=/usr/bin:/bin HOME="$compositor_run" XDG_RUNTIME_DIR="$compositor_run" \
        WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 WAYLAND_DEBUG=server \
        "${as_user[@]}" cage -- sleep 600 >"$dir/compositor.log" 2>&1 &
    local compositor_pid=$!
    bg_pids+=("$compositor_pid")
    local socket=""
    for _ in $(seq 1 100); do
        socket=$(find "$compositor_run" -maxdepth 1 -type s -name 'wayland-*' -print -quit)
        [[ -n "$socket" ]] && break
        kill -0 "$compositor_pid" 2>/dev/null || break
        sleep 0.1
    done
    [[ -n "$socket" ]] || { cat "$dir/compositor.log"; fail "$name: the Wayland compositor did not start"; }

    (cd "$dir/cwd" && HOME=$dir/home XDG_RUNTIME_DIR=$dir/run WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland \
        exec "$exe") >"$dir/out.log" 2>&1 &
    local pid=$!
    bg_pids+=("$pid")
    local shown=""
    for _ in $(seq 1 300); do
        if grep -aq 'xdg_toplevel@[0-9]*\.set_title("Quillo")' "$dir/compositor.log"; then
            shown=1
            break
        fi
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    sleep 0.5
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    kill "$compositor_pid" 2>/dev/null || true
    wait "$compositor_pid" 2>/dev/null || true
    [[ -n "$shown" ]] || { cat "$dir/out.log"; fail "$name: no window titled Quillo on Wayland within 30 s"; }
    if [[ -s "$dir/out.log" ]]; then
        cat "$dir/out.log"
        fail "$name: the program printed on the console under Wayland"
    fi
    local ids
    ids=$({ grep -ao 'xdg_toplevel@[0-9]*\.set_app_id("[^"]*")' "$dir/compositor.log" || true; } |
        sed -E 's/.*set_app_id\("([^"]*)"\)/\1/' | LC_ALL=C sort -u)
    [[ "$ids" == "$id" ]] ||
        fail "$name: the windows' Wayland app ids are \"$(echo $ids)\", not the desktop entry's $id"
    echo "$name: Wayland app id $ids, the desktop entry's name"
}

expect_images() {
    local name=$1
    [[ "$splash" == 1 ]] || fail "$name: no splash window of the boot image's size (${boot_w}x${boot_h})"
    ((icons >= 1)) || fail "$name: the main window has no icon (_NET_WM_ICON)"
    ((warm >= 500 && paper >= 1000)) ||
        fail "$name: the start page does not show the boot image (golden $warm, page $paper px)"
    ((title < 500)) || fail "$name: the start page shows the text title (title-grey $title px)"
}

expect_fallback() {
    local name=$1
    [[ "$splash" == 0 ]] || fail "$name: a splash window appeared without images"
    ((icons == 0)) || fail "$name: the main window has an icon without images"
    ((warm < 50 && paper < 100)) || fail "$name: boot image colours without images (golden $warm, page $paper px)"
    ((title >= 500)) || fail "$name: no text title on the start page (title-grey $title px)"
}

# ---------------------------------------------------------------------------------------------

mode=${1:-}
case "$mode" in
tree)
    [[ $# -eq 6 ]] || fail "usage: $0 tree BUILD_DIR CONFIG BUILT_QUILLO SOURCE_DIR OUT_DIR"
    build=$(realpath "$2") config=$3 built=$(realpath "$4") src=$(realpath "$5") shots=$6
    mkdir -p "$shots"
    shots=$(realpath "$shots")
    prefix=$tmp/prefix

    step "cmake --install $build --prefix $prefix"
    config_args=()
    [[ "$config" == - ]] || config_args=(--config "$config")
    cmake --install "$build" "${config_args[@]}" --prefix "$prefix" >"$tmp/install.log"
    check_tree "$prefix" "$src"

    step "the installed program, started from an empty folder"
    probe installed "$prefix/bin/quillo"
    expect_images installed
    expect_desktop_match installed "$prefix/share/applications/$APP_ID.desktop"
    expect_wayland_app_id installed "$prefix/bin/quillo" "$prefix/share/applications/$APP_ID.desktop"

    step "the built program, not installed, started from an empty folder"
    probe fallback "$built"
    expect_fallback fallback
    ;;
deb)
    [[ $# -eq 3 ]] || fail "usage: $0 deb WORK_DIR SOURCE_DIR"
    mkdir -p "$2"
    work=$(realpath "$2") src=$(realpath "$3")
    shots=$work release=$work/release

    # The README's commands.
    step "configure and build $release (Release, no tests)"
    cmake -S "$src" -B "$release" -DCMAKE_BUILD_TYPE=Release -DQUILLO_BUILD_TESTS=OFF \
        -DENABLE_SANITIZERS=OFF >"$work/configure.log"
    "$src/scripts/build_progress.sh" "$release" cmake --build "$release" --parallel "$("$src/scripts/jobs.sh" 1024)" 2>&1 |
        tee "$work/build.log" | report ||
        { tail -n 40 "$work/build.log"; fail "release build"; }
    step "cpack -G DEB"
    rm -f "$release"/quillo_*.deb
    (cd "$release" && "$src/scripts/build_progress.sh" . cpack -G DEB) 2>&1 | tee "$work/cpack.log" | report ||
        { cat "$work/cpack.log"; fail "cpack"; }
    debs=("$release"/quillo_*.deb)
    [[ ${#debs[@]} -eq 1 && -f "${debs[0]}" ]] || fail "cpack made no single quillo_*.deb"
    deb=${debs[0]}
    echo "package: $deb, $(stat -c %s "$deb") bytes"

    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$release/CMakeCache.txt")
    field() { dpkg-deb -f "$deb" "$1"; }
    echo "control fields (dpkg-deb -f):"
    dpkg-deb -f "$deb" | sed 's/^/  /'
    [[ "$(field Package)" == quillo ]] || fail "Package is not quillo"
    [[ "$(field Version)" == "$version" ]] || fail "Version $(field Version) is not the project's $version"
    [[ "$(field Architecture)" == "$(dpkg --print-architecture)" ]] || fail "Architecture $(field Architecture)"
    [[ "$(field Section)" == editors ]] || fail "Section is not editors"
    [[ -n "$(field Maintainer)" ]] || fail "no Maintainer"
    [[ -n "$(field Description)" ]] || fail "no Description"
    depends=$(field Depends)
    for p in libqt6core6 libqt6gui6 libqt6widgets6; do
        grep -Eq "(^|, )$p( |,|$)" <<<"$depends" || fail "Depends lacks $p: $depends"
    done
    ! grep -Eq 'asan|ubsan|libQt6Test|libqt6test' <<<"$depends" || fail "Depends names a test library: $depends"
    [[ "$(field Recommends)" == qt6-wayland ]] || fail "Recommends is not qt6-wayland: $(field Recommends)"

    # Contents: exactly the installed tree under /usr (dpkg-deb -c lists ./usr/..., folders end in /).
    listed=$(dpkg-deb -c "$deb" | awk '{ print $6 }' | grep -v '/$' | sed 's|^\./usr/||' | LC_ALL=C sort)
    expected=$(expected_files "$src")
    if [[ "$listed" != "$expected" ]]; then
        diff <(echo "$listed") <(echo "$expected") || true
        fail "the package's files are not the expected ones"
    fi
    echo "dpkg-deb -c: $(echo "$listed" | wc -l) files under /usr, as expected"

    step "the unpacked package, started as the launcher starts it"
    root=$tmp/root
    dpkg-deb -x "$deb" "$root"
    check_tree "$root/usr" "$src"
    exec_cmd=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/$APP_ID.desktop" | sed -E 's/ %[fFuUdDnNickvm]//g')
    launched=$(PATH="$root/usr/bin:$PATH" command -v "$exec_cmd") || fail "Exec=$exec_cmd not found on PATH"
    [[ "$launched" == "$root/usr/bin/quillo" ]] || fail "Exec=$exec_cmd runs $launched, not the package's program"
    probe from_deb "$launched"
    expect_images from_deb
    expect_desktop_match from_deb "$root/usr/share/applications/$APP_ID.desktop"
    expect_wayland_app_id from_deb "$launched" "$root/usr/share/applications/$APP_ID.desktop"
    ;;
*)
    fail "usage: $0 tree ... | deb ..."
    ;;
esac

echo "PASS ($mode) in $((SECONDS - step_start)) s"
