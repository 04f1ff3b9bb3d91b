#!/usr/bin/env bash
# Builds Quillo for 64-bit Windows on Debian 12 and tests it there, under Wine:
#   1. Debian's packages for it: MinGW-w64, Wine, NSIS (installs what is missing);
#   2. the toolkit (Qt's base module) for Windows, built once from Debian's own qt6-base source
#      package into a cache that later runs reuse (keyed by its version, its options and the
#      compiler): ${QUILLO_CACHE_DIR:-~/.cache/quillo}/qt-<version>-mingw-<key>;
#   3. the program and its tests for Windows, warnings as errors (build/windows);
#   4. the folder a Windows user runs (windeployqt, under Wine), packed as a zip and an installer;
#   5. every test under Wine: the unit and widget tests on the offscreen platform, and the real
#      program in a real window on the windows platform, on a virtual X server.
# Usage: scripts/windows.sh [--build-only]     (--build-only: steps 1 to 4)
# The first run downloads about 46 MB of toolkit source and builds it: about 3 minutes on 15
# cores, about 25 on 2; the cache takes about 100 MB, the build folder about 250 MB.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
run_tests=1
[[ "${1:-}" == --build-only ]] && run_tests=""

start=$SECONDS
step() { echo "=== Windows: $* (at $((SECONDS - start)) s)"; }

as_root=()
[[ $(id -u) -eq 0 ]] || as_root=(sudo)

# --- 1. Packages ----------------------------------------------------------------------------------
# The posix flavour of MinGW-w64's compiler: std::thread and std::async need it. Wine's 64-bit
# loader alone runs the 64-bit program. NSIS makes the installer; zip the folder's archive;
# dpkg-dev gives apt-get source its unpacking tools; ninja builds the toolkit.
packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64 nsis zip
    dpkg-dev ninja-build xz-utils xvfb xauth x11-utils xdotool imagemagick)
step "Debian packages: installing what is missing"
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [[ ${#missing[@]} -gt 0 ]]; then
    echo "Installing with apt-get: ${missing[*]}"
    "${as_root[@]}" apt-get update
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

# --- 2. The toolkit for Windows, cached -----------------------------------------------------------
qt_options=(
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON
    # The host's own Qt (Debian's) runs moc, rcc and uic; the Windows ones are built too, for
    # windeployqt.exe, which runs under Wine.
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
    -DQT_FORCE_BUILD_TOOLS=ON -DFEATURE_windeployqt=ON
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
    # What the program does not use. The windows platform plugin needs OpenGL and Direct2D in
    # 6.4 (it does not link without them); Direct2D 1.1 needs headers MinGW lacks.
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF
    -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DINPUT_opengl=desktop -DFEATURE_vulkan=OFF
    -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_zstd=OFF -DFEATURE_icu=OFF -DFEATURE_direct2d1_1=OFF
    # Debian's source package leaves out the tablet library (3rdparty/wintab).
    -DFEATURE_tabletevent=OFF
)
toolchain=$root/cmake/mingw-w64-x86_64.cmake
step "Toolkit for Windows: looking for it in the cache"
# The cache is the machine's, not the checkout's: a fresh clone reuses it.
cache=${QUILLO_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/quillo}
if ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/ \
    || [[ -z "$(apt-cache showsrc qt6-base 2>/dev/null | sed -n 's/^Version: //p' | head -n 1)" ]]; then
    # apt-get source needs a source entry for bookworm's main component; the machine's other
    # entries stay as they are.
    echo "Adding Debian's source packages to apt's sources (/etc/apt/sources.list.d/quillo-deb-src.sources)"
    "${as_root[@]}" tee /etc/apt/sources.list.d/quillo-deb-src.sources >/dev/null <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
    "${as_root[@]}" apt-get update
fi
qt_version=$(apt-cache showsrc qt6-base | sed -n 's/^Version: //p' | sort -V | tail -n 1)
[[ -n "$qt_version" ]] || { echo "apt knows no source package qt6-base" >&2; exit 1; }
key=$( (
    echo "$qt_version"
    printf '%s\n' "${qt_options[@]}"
    cat "$toolchain"
    x86_64-w64-mingw32-g++-posix --version | head -n 1
) | sha256sum | cut -c1-12)
qt_prefix=$cache/qt-${qt_version%%+*}-mingw-$key
if [[ -f "$qt_prefix/.complete" ]]; then
    echo "Reusing $qt_prefix (qt6-base $qt_version)"
else
    step "Toolkit for Windows: building qt6-base $qt_version once, into $qt_prefix"
    work=$(mktemp -d "${TMPDIR:-/tmp}/quillo-qt.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    (cd "$work" && apt-get source --download-only "qt6-base=$qt_version" 2>&1 | grep -v '^W: Download is performed unsandboxed')
    tar -xf "$work"/qt6-base_*.orig.tar.xz -C "$work"
    src=$(find "$work" -maxdepth 1 -type d -name 'qtbase-*' | head -n 1)
    mkdir -p "$cache"
    rm -rf "$qt_prefix.partial"
    cmake -G Ninja -S "$src" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_INSTALL_PREFIX="$qt_prefix.partial" "${qt_options[@]}" >"$work/configure.log" 2>&1 \
        || { tail -n 40 "$work/configure.log"; exit 1; }
    # Ninja counts its steps ("[120/571] Building CXX object ..."); every 50th, and a line at
    # least every 15 s, tell how far it is; the whole output goes to a log, shown on a failure.
    set +e
    cmake --build "$work/build" --parallel "$(nproc)" 2>&1 | tee "$work/build.log" | awk '
        /^\[[0-9]+\/[0-9]+\]/ { n++; last = $0; if (n % 50 == 1 || systime() - shown >= 15) { print; shown = systime(); fflush() } }
        END { if (last != "") print last }'
    status=${PIPESTATUS[0]}
    set -e
    if [[ $status -ne 0 ]]; then
        grep -B2 -A20 -m3 'FAILED' "$work/build.log" | head -n 80
        exit "$status"
    fi
    cmake --install "$work/build" >/dev/null
    touch "$qt_prefix.partial/.complete"
    mv "$qt_prefix.partial" "$qt_prefix"
    rm -rf "$work"
    trap - EXIT
    echo "Toolkit installed in $qt_prefix ($(du -sh "$qt_prefix" | cut -f1))"
fi

# --- 3. The program and its tests -----------------------------------------------------------------
build=$root/build/windows
# The JSON library is header-only: a copy of Debian's outside /usr, since the cross build must
# see no host header.
json=$build/deps/json
mkdir -p "$json/include" "$json/share/cmake"
cp -r /usr/include/nlohmann "$json/include/"
cp -r /usr/share/cmake/nlohmann_json "$json/share/cmake/"
runtime_dir=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")
pthread_dir=$(dirname "$(realpath "$(x86_64-w64-mingw32-g++-posix -print-file-name=libwinpthread-1.dll)")")
# The Windows programs run under Wine with the toolkit's DLLs and the compiler's runtime found on
# their PATH, in a Wine prefix of the build's own.
emulator="$root/scripts/wine_run.sh;--prefix;$build/wine;--path;$qt_prefix/bin;--path;$runtime_dir;--path;$pthread_dir;--"
step "Program and tests for Windows: configuring ($build)"
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_PREFIX_PATH="$qt_prefix;$json" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_BUILD_TYPE=Release -DWARNINGS_AS_ERRORS=ON -DQUILLO_BUILD_TESTS=ON \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$emulator" -DCMAKE_INSTALL_PREFIX="$build/deploy" >/dev/null
step "Program and tests for Windows: building"
scripts/build_progress.sh "$build" cmake --build "$build" --parallel "$(nproc)"

# --- 4. What a Windows user gets ------------------------------------------------------------------
step "Windows folder: installing with windeployqt (under Wine)"
rm -rf "$build/deploy"
cmake --install "$build" --strip >/dev/null
step "Windows packages: zip and installer (CPack)"
rm -rf "$build/_CPack_Packages" "$build"/quillo-*-win64.*
(cd "$build" && cpack -G "ZIP;NSIS" >/dev/null)
for package in "$build"/quillo-*-win64.zip "$build"/quillo-*-win64.exe; do
    echo "  $(basename "$package"): $(du -h "$package" | cut -f1)"
done

[[ -n "$run_tests" ]] || { step "Built (tests not run)"; exit 0; }

# --- 5. Tests under Wine --------------------------------------------------------------------------
step "Tests under Wine"
(cd "$build" && ctest --output-on-failure --timeout 600 -j "$(nproc)")
step "All Windows checks passed"
