#!/usr/bin/env bash
# Installs, from Debian's packages, whatever building, running and testing Quillo needs and the
# machine lacks. Uses apt-get as root, sudo otherwise; without either it names the packages and
# the command to run as root, and stops. Safe to run again: it only installs what is missing.
#
# Usage: scripts/install_deps.sh [--test|--bench]    (--test: also what scripts/test.sh needs;
#        --bench: that and what scripts/bench.sh needs)
set -euo pipefail

# qt6-wayland: the toolkit's Wayland platform, for a Wayland session without XWayland (X11's
# platform comes with libqt6gui6). libxcb1-dev: the X11 calls that hand big texts over in pieces.
packages=(
    cmake g++ make pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-wayland libgl-dev libxcb1-dev
    nlohmann-json3-dev
    fonts-dejavu-core
)
if [[ "${1:-}" == "--test" || "${1:-}" == "--bench" ]]; then
    # The documentation's check: python3. The formatting check: clang-format and git. Save tests: setfacl/getfacl (acl), a disk image
    # whose file system sets no room aside (e2fsprogs: mkfs.ext2), a FUSE file system whose folder
    # sync fails (python3-fusepy, with libfuse2: tests/support/folder_sync_fails.py). The session's
    # end: the X session management libraries, for a small session manager (libsm-dev, libice-dev).
    # Real-window checks and screenshots: a virtual X server, window listing, ImageMagick, input for
    # the screenshots' clicks and keys, another program that takes the clipboard (xclip). Packaging checks: the desktop-entry and AppStream
    # validators, dpkg tools, and a headless Wayland compositor (cage, which wants Xwayland beside
    # it) to read the window's Wayland app id. Fuzzing: clang with its libFuzzer and sanitizer runtimes. Static
    # analysis: clang-tidy and clazy. Fonts: a desktop's usual set besides DejaVu, so that the tests
    # lay text out with the fonts people have (the fallback font changes line heights and widths).
    packages+=(python3 clang-format git acl e2fsprogs python3-fusepy libsm-dev libice-dev xvfb xauth x11-utils imagemagick xdotool xclip desktop-file-utils appstream dpkg-dev file cage xwayland)
    packages+=(clang libclang-rt-14-dev clang-tidy clazy)
    packages+=(fonts-droid-fallback fonts-noto-core)
fi

if [[ "${1:-}" == "--bench" ]]; then
    # The benchmark's other process: keys through the X server (XTest) and questions through the
    # accessibility bus (AT-SPI), on a D-Bus session of its own.
    packages+=(python3 python3-xlib python3-pyatspi at-spi2-core dbus)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

as_root=()
if [[ $(id -u) -ne 0 ]]; then
    if ! command -v sudo >/dev/null; then
        script=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")
        cat >&2 <<EOF
Quillo needs Debian packages that are not installed, and installing them needs root: this
account is not root and sudo is not available. Either run this script as root, for example

    su -c '$script${1:+ $1}'

or, as root, install the packages yourself:

    apt-get update && apt-get install -y --no-install-recommends ${missing[*]}

Then run the command you started again.
EOF
        exit 1
    fi
    as_root=(sudo)
fi
# apt-get's own output and progress stay visible: the first run installs many packages.
echo "Installing with apt-get: ${missing[*]}"
"${as_root[@]}" apt-get update
# env, not a variable assignment before the command: sudo would drop it from the environment.
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
