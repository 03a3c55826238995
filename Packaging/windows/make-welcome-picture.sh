#!/bin/bash
# Makes the picture at the side of the installer's welcome and finish pages
# (164 x 314, a 24-bit BMP as NSIS wants it): the program's icon, rendered
# from the desktop entry's drawing (librsvg), on a slate gradient
# (ImageMagick).  Both tools give the same bytes for the same drawing.
#
#   make-welcome-picture.sh <icon.svg> <out.bmp>
set -euo pipefail
svg=$1
bmp=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

rsvg-convert --width 128 --height 128 "$svg" --output "$work/icon.png"
convert -size 164x314 'gradient:#5b6b7d-#2a323c' "$work/icon.png" -geometry +18+60 -composite \
        -type TrueColor "BMP3:$bmp.tmp"
mv "$bmp.tmp" "$bmp"
