#!/bin/sh
# Rebuilds the committed pictures from their XPM sources (hand-drawn pixel art):
#   globe.xpm      -> globe.png (the window icon, 32 x 32 in 16 colours) and globe.ico, the
#                     program icon of torvane.exe and of the installer, drawn the way
#                     packaging/icons/draw-icons.sh draws the Linux icons from the same pixels
#   hand.xpm       -> hand.png (link pointer, hot spot at 12,3)
# Needs ImageMagick's convert. Run it after editing an XPM and commit the results.
set -eu
cd "$(dirname "$0")"

# No time stamps in the PNGs, so an unchanged source gives an unchanged file.
png_opts="-strip -define png:exclude-chunks=date,time"

convert globe.xpm $png_opts png:globe.png
convert hand.xpm $png_opts png:hand.png

# globe.ico: 16, 24, 32, 48, 64 and 256 pixels, 32 bits a pixel with alpha (the 256 one
# PNG-compressed, as Windows expects). Whole multiples of the 32 pixels are sampled, so each
# stays a sharp square; 16, 24 and 48 are drawn at a multiple and averaged down with a box
# filter, so the pixels stay even and only their edges blend.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
convert globe.xpm -sample 64x64 -filter box -resize 16x16 $png_opts "png32:$tmp/16.png"
convert globe.xpm -sample 96x96 -filter box -resize 24x24 $png_opts "png32:$tmp/24.png"
convert globe.xpm -sample 32x32 $png_opts "png32:$tmp/32.png"
convert globe.xpm -sample 96x96 -filter box -resize 48x48 $png_opts "png32:$tmp/48.png"
convert globe.xpm -sample 64x64 $png_opts "png32:$tmp/64.png"
convert globe.xpm -sample 256x256 $png_opts "png32:$tmp/256.png"
convert "$tmp/16.png" "$tmp/24.png" "$tmp/32.png" "$tmp/48.png" "$tmp/64.png" "$tmp/256.png" \
    $png_opts ico:globe.ico
