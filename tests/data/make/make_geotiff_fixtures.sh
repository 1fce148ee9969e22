#!/bin/sh
# Makes the GeoTIFF fixtures of tests/data/geotiff/ with GDAL (Debian
# gdal-bin, python3-gdal), libgeotiff's geotifcp (geotiff-bin) and
# ImageMagick's convert, so that the tests need none of them:
#   utm33n.tif utm33s.tif geographic.tif mercator.tif nad27.tif etrs89.tif
#                   a 40 × 24 picture with gdal_translate -a_srs EPSG:32633,
#                   32733, 4326, 3395, 26711, 4258 and -a_ullr
#   paris_grads.tif EPSG:4807 (grads from the Paris meridian), -a_ullr in grads
#   point.tif       EPSG:32633 with AREA_OR_POINT=Point
#   wide.tif tall.tif  EPSG:32633, pixels of 2 × 1 and 1 × 2 metres
#   <file>.corners  gdalinfo -json's corner coordinates in the file's own
#                   geographic system (gdal_corners.py beside this script)
#   rotated.tif     a rotated geotransform (python3-gdal)        → result 3
#   plain.tif       no tie points (convert)                      → result 3
#   garbage.tif     no TIFF at all                               → result 1
#   bad_keys.tif    utm33n.tif, key directory version 2         → result 2
#   no_keys.tif     tie point and pixel scale, no GeoKeys        → result 7
#   geocentric.tif  model type 3 (geotifcp)                      → result 8
#   no_proj.tif     projected, user-defined without a method     → result 9
# Run once from the repository root:
#     apt-get install -y gdal-bin python3-gdal geotiff-bin imagemagick
#     sh tests/data/make/make_geotiff_fixtures.sh
set -eu
corners=$(pwd)/tests/data/make/gdal_corners.py
out=tests/data/geotiff
mkdir -p "$out"
cd "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

convert -size 40x24 gradient:red-blue -fill yellow -draw "rectangle 4,4 15,11" "$work/source.png"
translate() {  # name, srs, ulx uly lrx lry, extra options
  name=$1; srs=$2; ulx=$3; uly=$4; lrx=$5; lry=$6; shift 6
  gdal_translate -q -of GTiff -a_srs "$srs" -a_ullr "$ulx" "$uly" "$lrx" "$lry" "$@" "$work/source.png" "$name"
  rm -f "$name.aux.xml"
}
translate utm33n.tif EPSG:32633 500000 6650000 500400 6649760
translate utm33s.tif EPSG:32733 500000 6650000 500400 6649760
translate geographic.tif EPSG:4326 24.9 60.1 25.3 59.86
translate mercator.tif EPSG:3395 2780000 8380000 2780400 8379760
translate nad27.tif EPSG:26711 400000 4000000 400400 3999760
translate etrs89.tif EPSG:4258 10.0 50.2 10.4 49.96
translate paris_grads.tif EPSG:4807 2.0 54.0 2.4 53.76
translate point.tif EPSG:32633 500000 6650000 500400 6649760 -mo AREA_OR_POINT=Point
translate wide.tif EPSG:32633 500000 6650000 500080 6649976
translate tall.tif EPSG:32633 500000 6650000 500040 6649952

for name in utm33n utm33s geographic mercator nad27 etrs89 point wide tall; do
  /usr/bin/python3 "$corners" "$name.tif" > "$name.tif.corners"
done
/usr/bin/python3 - <<'PY'
from osgeo import gdal
gdal.UseExceptions()
rotated = gdal.GetDriverByName("GTiff").CreateCopy("rotated.tif", gdal.Open("utm33n.tif"))
rotated.SetGeoTransform((500000, 10, 2, 6650000, 2, -10))
rotated = None
PY
rm -f rotated.tif.aux.xml

convert "$work/source.png" plain.tif
head -c 600 /dev/urandom > "$work/random" && printf 'not a TIFF file\n' | cat - "$work/random" > garbage.tif

# The GeoKey directory's version (its first short) set to 2: libgeotiff refuses it.
/usr/bin/python3 - <<'PY'
import struct
data = bytearray(open("utm33n.tif", "rb").read())
(ifd,) = struct.unpack_from("<I", data, 4)
(count,) = struct.unpack_from("<H", data, ifd)
for i in range(count):
    tag, kind, n, value = struct.unpack_from("<HHII", data, ifd + 2 + 12 * i)
    if tag == 34735:
        struct.pack_into("<H", data, value, 2)
open("bad_keys.tif", "wb").write(data)
PY

geo_file() {  # name, key lines
  name=$1; shift
  { echo "Geotiff_Information:"; echo "   Version: 1"; echo "   Key_Revision: 1.0"
    echo "   Tagged_Information:"
    echo "      ModelTiepointTag (2,3):"; echo "         0 0 0"; echo "         500000 6650000 0"
    echo "      ModelPixelScaleTag (1,3):"; echo "         10 10 0"; echo "      End_Of_Tags."
    echo "   Keyed_Information:"
    for line in "$@"; do echo "      $line"; done
    echo "      End_Of_Keys."; echo "   End_Of_Geotiff."; } > "$work/$name.geo"
  geotifcp -g "$work/$name.geo" plain.tif "$name"
}
geo_file no_keys.tif
geo_file geocentric.tif "GTModelTypeGeoKey (Short,1): ModelTypeGeocentric"
geo_file no_proj.tif "GTModelTypeGeoKey (Short,1): ModelTypeProjected" \
  "ProjectedCSTypeGeoKey (Short,1): User-Defined" "ProjectionGeoKey (Short,1): User-Defined" \
  "ProjCoordTransGeoKey (Short,1): User-Defined" "GeographicTypeGeoKey (Short,1): GCS_WGS_84"
