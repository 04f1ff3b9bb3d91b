#!/usr/bin/env bash
# Regenerates Quillo's raster artwork from the SVG sources in assets/src/:
#
#   assets/quillo-boot.png                           boot image, 720x260
#   assets/quillo.ico                                Windows icon, 16..256 px
#   assets/icons/hicolor/<N>x<N>/apps/quillo.png     Linux desktop icons
#   assets/icons/hicolor/scalable/apps/quillo.svg
#
# Needs rsvg-convert (librsvg2-bin) to render and ImageMagick to pack the
# .ico; on Debian/Ubuntu the script installs either one if it is missing.
# Usage: scripts/make_assets.sh   (from anywhere; paths are repo-relative)
set -euo pipefail

root=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")/.." && pwd)
src=$root/assets/src
out=$root/assets

# ImageMagick is called by its full path: some setups put another program
# named "convert" earlier on PATH.
im_convert=/usr/bin/convert
im_identify=/usr/bin/identify

ico_sizes=(16 24 32 48 64 128 256)
hicolor_sizes=(16 32 48 64 128 256)

# --- tools -------------------------------------------------------------------

missing=()
command -v rsvg-convert >/dev/null 2>&1 || missing+=(librsvg2-bin)
[[ -x $im_convert && -x $im_identify ]] || missing+=(imagemagick)

if ((${#missing[@]})); then
  echo "make_assets: installing ${missing[*]}" >&2
  if ((EUID == 0)); then
    as_root=()
  elif command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
  else
    echo "make_assets: need root or sudo to install ${missing[*]}" >&2
    exit 1
  fi
  "${as_root[@]}" apt-get update
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y --no-install-recommends "${missing[@]}"
fi

# --- render ------------------------------------------------------------------

for f in quillo.svg quillo-boot.svg; do
  [[ -f $src/$f ]] || { echo "make_assets: missing $src/$f" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT

# One PNG per icon size, each rendered straight from the vector source
# rather than scaled down from the big one, so small sizes stay crisp.
for n in "${ico_sizes[@]}"; do
  rsvg-convert --width "$n" --height "$n" --format png \
    --output "$work/quillo-$n.png" "$src/quillo.svg"
done

rsvg-convert --width 720 --height 260 --format png \
  --output "$work/quillo-boot.png" "$src/quillo-boot.svg"

# Pack the .ico. Every frame keeps its full alpha channel; -strip leaves out
# the timestamps ImageMagick would otherwise write, so reruns give the same
# bytes.
ico_frames=()
for n in "${ico_sizes[@]}"; do
  ico_frames+=("$work/quillo-$n.png")
done
"$im_convert" "${ico_frames[@]}" -strip "$work/quillo.ico"

# Check the result before anything in assets/ is replaced.
ico_list=$("$im_identify" -format '%wx%h\n' "$work/quillo.ico")
expected=$(for n in "${ico_sizes[@]}"; do echo "${n}x${n}"; done)
if [[ $ico_list != "$expected" ]]; then
  printf 'make_assets: quillo.ico holds\n%s\nexpected\n%s\n' "$ico_list" "$expected" >&2
  exit 1
fi

# --- install into assets/ ----------------------------------------------------

install -D -m 644 "$work/quillo-boot.png" "$out/quillo-boot.png"
install -D -m 644 "$work/quillo.ico" "$out/quillo.ico"
for n in "${hicolor_sizes[@]}"; do
  install -D -m 644 "$work/quillo-$n.png" "$out/icons/hicolor/${n}x${n}/apps/quillo.png"
done
install -D -m 644 "$src/quillo.svg" "$out/icons/hicolor/scalable/apps/quillo.svg"

echo "make_assets: wrote"
echo "  assets/quillo-boot.png"
echo "  assets/quillo.ico ($(echo "$ico_list" | paste -sd ' '))"
for n in "${hicolor_sizes[@]}"; do
  echo "  assets/icons/hicolor/${n}x${n}/apps/quillo.png"
done
echo "  assets/icons/hicolor/scalable/apps/quillo.svg"
