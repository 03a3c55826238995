#!/bin/bash
# Makes the program's Windows icon from the SVG icon of the Linux desktop
# entry: each size Windows asks for at 100 to 250 % scale, rendered from the
# drawing (librsvg) and packed into one .ico (icoutils), the largest as PNG.
# Both tools give the same bytes for the same drawing.
#
#   make-icon.sh <icon.svg> <out.ico>
set -euo pipefail
svg=$1
ico=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sizes=(16 20 24 32 40 48 64)
pngs=()
for size in "${sizes[@]}" 256; do
    rsvg-convert --width "$size" --height "$size" "$svg" --output "$work/$size.png"
    pngs+=("$work/$size.png")
done
# Small sizes as 32-bit bitmaps, which every consumer of icons reads; 256
# as PNG, as the shell expects it.
icotool --create --output "$ico.tmp" "${pngs[@]:0:${#sizes[@]}}" --raw "$work/256.png"
mv "$ico.tmp" "$ico"
