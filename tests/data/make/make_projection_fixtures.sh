#!/bin/sh
# Makes the projection fixtures of the geodesy tests in tests/data/geodesy/ with
# PROJ's `proj` (Debian proj-bin). Run once from the repository root; the tests
# read only the committed output.
#
#   apt-get install -y proj-bin
#   sh tests/data/make/make_projection_fixtures.sh
#
# Every table holds the geographic point (degrees) and PROJ's easting and
# northing (metres). The tests run the forward on the point and the inverse on
# PROJ's plane point.
set -eu
out=tests/data/geodesy
mkdir -p "$out"

# proj reads "lon lat" and prints "easting northing".
run() {  # definition lat lon
  echo "$3 $2" | proj -f '%.6f' $1
}

# Transverse Mercator at scale 1 (Gauss-Krüger) on the Krassowsky ellipsoid:
# points up to 9° from the central meridian, false easting 500 km.
{
  echo "# cm_deg lat lon easting northing (Gauss-Krüger, Krassowsky 1940, k 1, x_0 500000)"
  for cm in 27 39 -75 177; do
    for dlon in 0 0.25 1 2 3 4.5 6 9 -0.5 -3 -6; do
      for lat in 0 12.5 37.3 55.75 64 -33.9 -71.2 80.5; do
        lon=$(awk -v c="$cm" -v d="$dlon" 'BEGIN { l = c + d; if (l > 180) l -= 360; print l }')
        r=$(run "+proj=tmerc +lat_0=0 +lon_0=$cm +k=1 +x_0=500000 +y_0=0 +ellps=krass" "$lat" "$lon")
        echo "$cm $lat $lon $r"
      done
    done
  done
} > "$out/tmerc_krassowsky.txt"

# UTM on WGS 84 by the usual zone numbers (zone 1 at 180° W), north and south.
{
  echo "# epsg_zone hemisphere lat lon easting northing (UTM, WGS 84; hemisphere N or S)"
  while read -r zone hemi lat lon; do
    south=; [ "$hemi" = S ] && south=+south
    r=$(run "+proj=utm +zone=$zone $south +ellps=WGS84" "$lat" "$lon")
    echo "$zone $hemi $lat $lon $r"
  done <<'CASES'
31 N 52.1 4.3
31 N 0 3
31 N 0.001 0.2
32 N 59.9 10.7
37 N 55.75 37.62
37 N 71.5 41.9
1 N 51.9 -178.3
60 N 65.0 179.9
33 S -33.9 18.4
56 S -33.86 151.21
18 S -12.05 -77.04
19 S -55.0 -68.0
21 S -0.5 -57.1
CASES
} > "$out/utm_wgs84.txt"

# Mercator on the ellipsoid with a true-scale latitude (the main latitude).
{
  echo "# ellps lat_ts lat lon x y (Mercator; ellps 2 WGS 84, 0 Krassowsky 1940, 3 International 1924)"
  while read -r e ellps latts; do
    for p in '0 0' '10 5' '-25.5 30' '45 -120' '55.75 37.62' '60.5 179.5' '-70 -179.9' '84.9 12' '-84.9 -12'; do
      set -- $p
      r=$(run "+proj=merc +lat_ts=$latts +ellps=$ellps" "$1" "$2")
      echo "$e $latts $1 $2 $r"
    done
  done <<'CASES'
2 WGS84 0
2 WGS84 45
2 WGS84 60.5
0 krass 55
3 intl -30
CASES
} > "$out/mercator.txt"

# The raster grid: a sphere of radius 6378388 m that reads degrees through the
# factor 57.295779 instead of 180/π; PROJ gets the angles so scaled, which is
# exactly what the grid does with them.
{
  echo "# lat lon x y (spherical Mercator raster, R 6378388, angles × 57.295779 ÷ (180/π))"
  for p in '0 0' '10 5' '-25.5 30' '45 -120' '55.75 37.62' '60.5 179.5' '-70 -179.9' '84.9 12'; do
    set -- $p
    scaled=$(awk -v a="$1" -v b="$2" 'BEGIN { g = 57.295779 / (45 / atan2(1, 1)); printf "%.15f %.15f", a * g, b * g }')
    # shellcheck disable=SC2086
    r=$(run "+proj=merc +R=6378388" $scaled)
    echo "$1 $2 $r"
  done
} > "$out/raster_mercator.txt"
