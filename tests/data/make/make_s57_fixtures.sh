#!/bin/sh
# The values GDAL's S-57 reader gives for the lateral buoys of the NOAA cell
# US5WA22M (base cell, updates not applied), as the found-list test compares
# them: ogrinfo's text output of the BOYLAT layer.
set -e
here=$(dirname "$0")
cell="$here/../s57/US5WA22M/US5WA22M.000"
OGR_S57_OPTIONS="RETURN_PRIMITIVES=OFF,SPLIT_MULTIPOINT=ON,UPDATES=IGNORE,LNAM_REFS=OFF" \
  ogrinfo -q "$cell" BOYLAT > "$here/../s57/US5WA22M_BOYLAT.txt"
