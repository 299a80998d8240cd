#!/bin/sh
# Draws the globe at the sizes that desktops ask for, from the same hand-drawn pixel art as
# the window icon (resources/globe.xpm), for the hicolor icon theme:
#   torvane.svg                 the 32 x 32 pixels as squares, scalable (scalable/apps)
#   torvane-64/128/256.png      each pixel as a 2, 4 or 8 pixel square
#   torvane-48.png              1.5 times: drawn at three times and halved with a box filter,
#                               so the pixels stay even, only their edges blend
# Needs ImageMagick's convert and awk. Run it after editing globe.xpm and commit the results,
# as resources/draw-icons.sh does for the other pictures.
set -eu
cd "$(dirname "$0")"
xpm=../../resources/globe.xpm

# No time stamps in the PNGs, so an unchanged source gives an unchanged file.
png_opts="-strip -define png:exclude-chunks=date,time"

for size in 64 128 256; do
    convert "$xpm" -sample "${size}x${size}" $png_opts "png:torvane-$size.png"
done
convert "$xpm" -sample 96x96 -filter box -resize 48x48 $png_opts png:torvane-48.png

# One rectangle per run of same-coloured pixels in a row; "None" pixels are left out.
awk '
    /^"/ {
        line = $0
        sub(/^"/, "", line)
        sub(/".*$/, "", line)
        if (!have_header) {
            split(line, h, " ")
            width = h[1]; height = h[2]; colours = h[3]; chars = h[4]
            if (chars != 1) { print "only one character per pixel is supported" > "/dev/stderr"; exit 1 }
            have_header = 1
            printf "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            printf "<!-- Drawn by draw-icons.sh from resources/globe.xpm; do not edit. -->\n"
            printf "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\"", width, height
            printf " viewBox=\"0 0 %d %d\" shape-rendering=\"crispEdges\">\n", width, height
            next
        }
        if (defined < colours) {
            key = substr(line, 1, 1)
            value = line
            sub(/^. +c +/, "", value)
            colour[key] = value
            defined++
            next
        }
        for (x = 0; x < width; x += run) {
            key = substr(line, x + 1, 1)
            run = 1
            while (x + run < width && substr(line, x + run + 1, 1) == key) run++
            if (colour[key] != "None")
                printf "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"1\" fill=\"%s\"/>\n", x, y, run, colour[key]
        }
        y++
    }
    END { if (have_header) print "</svg>" }
' "$xpm" > torvane.svg
