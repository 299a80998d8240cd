#!/bin/sh
# Rebuilds the committed pictures from their XPM sources (hand-drawn pixel art):
#   globe.xpm      -> globe.png (window icon) and the 32 x 32 image of globe.ico
#   globe-16.xpm   -> the 16 x 16 image of globe.ico
#   hand.xpm       -> hand.png (link pointer, hot spot at 12,3)
# Needs ImageMagick's convert. Run it after editing an XPM and commit the results.
set -eu
cd "$(dirname "$0")"

# No time stamps in the PNGs, so an unchanged source gives an unchanged file.
png_opts="-strip -define png:exclude-chunks=date,time"

convert globe.xpm $png_opts png:globe.png
convert hand.xpm $png_opts png:hand.png
# PaletteMatte keeps the 16-colour palette (4 bits per pixel) and turns the
# transparent pixels into the icon's mask.
convert globe.xpm globe-16.xpm -type PaletteMatte ico:globe.ico
