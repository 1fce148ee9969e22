#!/bin/sh
# Makes tests/data/export/runtime_mercator.txt, the reference of the package
# run-time's Mercator plane, with PROJ's `proj` (Debian proj-bin). Run once
# from the repository root; the tests read only the committed output.
#
#   apt-get install -y proj-bin
#   sh tests/data/make/make_runtime_mercator_fixture.sh
#
# Each line: main latitude, latitude, longitude (degrees), PROJ's easting and
# northing (metres) of the ellipsoidal Mercator with that true-scale latitude
# on WGS 84.
set -eu
out=tests/data/export
mkdir -p "$out"
{
  echo "# lat_ts lat lon easting northing (+proj=merc +lat_ts=lat_ts +ellps=WGS84)"
  for ts in 0 30 47.5 55.75 82; do
    for lat in 0 12.5 -33.9 47.3 60.2 -71.2 84.5; do
      for lon in 0 -122.5 37.6 179.9; do
        r=$(echo "$lon $lat" | proj -f '%.6f' +proj=merc +lat_ts=$ts +ellps=WGS84)
        echo "$ts $lat $lon $r"
      done
    done
  done
} > "$out/runtime_mercator.txt"
