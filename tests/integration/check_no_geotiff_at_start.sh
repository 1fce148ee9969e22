#!/bin/sh
# Fails when a program loads libgeotiff, libtiff or PROJ when it starts:
# they are opened at the first TIFF instead, and PROJ alone brings some
# thirty libraries that every start would map and relocate.
status=0
for program in "$@"; do
  if ldd "$program" | grep -E 'lib(geotiff|tiff|proj)[.]so'; then
    echo "$program loads the GeoTIFF libraries when it starts" >&2
    status=1
  fi
done
exit $status
