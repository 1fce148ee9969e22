#!/bin/sh
# Makes the picture fixtures of tests/data/raster/ with ImageMagick's convert
# and Python's PIL (Debian imagemagick, python3-pil), so that the tests need
# neither:
#   source.png      a 37 × 23 picture (odd width: rows need padding)
#   bmp24.bmp       24 bits                 (convert)
#   bmp8.bmp        8 bits, plain rows      (convert)
#   bmp8rle.bmp     8 bits, byte runs       (convert)
#   bmp4.bmp        4 bits                  (convert)
#   bmp1.bmp        1 bit, black and white  (PIL)
#   pcx8.pcx        8 bits, 300 × 72 dpi    (convert)
#   pcx1.pcx        1 bit                   (PIL)
#   photo.jpg       JPEG                    (convert)
#   palette.gif     GIF of 32 colours       (convert)
#   <file>.ppm      each file as convert decodes it: the pixels to expect;
#                   for pcx1.pcx the picture PIL wrote (its 1-bit PCX has
#                   no palette, which convert reads the other way round)
# Run once from the repository root:
#     apt-get install -y imagemagick python3-pil
#     sh tests/data/make/make_raster_fixtures.sh
set -eu
out=tests/data/raster
mkdir -p "$out"
cd "$out"

convert -size 37x23 gradient:red-blue -fill yellow -draw "rectangle 5,4 14,12" \
  -fill black -draw "line 0,22 36,0" source.png
convert source.png BMP3:bmp24.bmp
convert source.png -colors 200 -type Palette -compress None BMP3:bmp8.bmp
convert source.png -colors 200 -type Palette -compress RLE BMP3:bmp8rle.bmp
convert source.png -colors 16 -type Palette BMP3:bmp4.bmp
convert source.png -colors 200 -type Palette -units PixelsPerInch -density 300x72 PCX:pcx8.pcx
convert source.png -quality 90 photo.jpg
convert source.png -colors 32 palette.gif
/usr/bin/python3 - <<'PY'
from PIL import Image
mono = Image.open("source.png").convert("L").point(lambda v: 255 if v > 100 else 0).convert("1")
mono.save("bmp1.bmp")
mono.save("pcx1.pcx")
mono.convert("RGB").save("pcx1.pcx.ppm")
PY
for file in bmp24.bmp bmp8.bmp bmp8rle.bmp bmp4.bmp bmp1.bmp pcx8.pcx photo.jpg palette.gif; do
  convert "$file" -depth 8 "PPM:$file.ppm"
done
