#!/usr/bin/env bash
# Installs, from Debian's packages, whatever building, running and testing Quillo needs and the
# machine lacks. Uses apt-get as root, sudo otherwise. Safe to run again: it only installs what is
# missing.
set -euo pipefail

packages=(
    cmake g++ make pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev
    nlohmann-json3-dev
    fonts-dejavu-core
)
if [[ "${1:-}" == "--test" ]]; then
    # The formatting check: clang-format and git. Save tests: setfacl/getfacl (acl). Real-window checks
    # and screenshots: a virtual X server, window listing, ImageMagick, input for the screenshots' clicks
    # and keys;
    # packaging checks: the desktop-entry and AppStream validators, dpkg tools.
    packages+=(clang-format git acl xvfb xauth x11-utils imagemagick xdotool desktop-file-utils appstream dpkg-dev file)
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
    as_root=(sudo)
fi
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
