#!/bin/sh
# Makes the reference fixtures of the geodesy tests in tests/data/geodesy/ with
# independent tools: GeographicLib's GeodSolve and RhumbSolve (Debian
# geographiclib-tools) and PROJ's cct (Debian proj-bin, proj-data). Run once
# from the repository root; the tests read only the committed output.
#
#   apt-get install -y geographiclib-tools proj-bin proj-data
#   sh tests/data/make/make_geodesy_fixtures.sh
set -eu
out=tests/data/geodesy
mkdir -p "$out"

# Ellipsoid index of the built-in table -> "a f" for GeographicLib.
ellipsoid() {
  case $1 in
    0) echo "6378245 1/298.3" ;;
    2) echo "6378137 1/298.25722356311" ;;
    3) echo "6378388 1/297" ;;
    4) echo "6377397.155 1/299.1528128" ;;
  esac
}

# Pairs: ellipsoid lat1 lon1 lat2 lon2 (degrees). Short, medium and long lines,
# lines across the equator, the date line and along a meridian or the equator,
# none nearly antipodal.
pairs='2 -37.95103341666667 144.42486788888889 -37.65282113888889 143.92649552777778
2 0 0 0 1
2 59.9 10.7 59.91 10.72
2 55.75 37.62 59.94 30.31
2 51.5 -0.12 40.71 -74.0
2 -33.86 151.21 37.77 -122.42
2 10 179.5 -12 -178.25
2 80 0 -75 30
2 -45 20 -45 21
2 0 10 0 100
2 30 40 70 40
0 55.75 37.62 43.12 131.9
0 60 30 60.001 30.001
3 40.4 -3.7 48.85 2.35
4 35.68 139.69 43.06 141.35'

{
  echo "# ellipsoid lat1 lon1 lat2 lon2 azi1 azi2 s12 (degrees, metres); azi2 forward at point 2"
  echo "$pairs" | while read -r e lat1 lon1 lat2 lon2; do
    # shellcheck disable=SC2046
    r=$(echo "$lat1 $lon1 $lat2 $lon2" | GeodSolve -i -e $(ellipsoid "$e") -p 9)
    echo "$e $lat1 $lon1 $lat2 $lon2 $r"
  done
} > "$out/geodesic_inverse.txt"

{
  echo "# ellipsoid lat1 lon1 azi1 s12 lat2 lon2 azi2 (degrees, metres)"
  for case in '2 -37.95103341666667 144.42486788888889 306.86815972222222 54972.271' \
              '2 0 0 45 10000000' '2 60 25 270 1500000' '2 -70 -60 10 3000' \
              '0 55 37 135 700000' '3 45 7 190 250000'; do
    set -- $case
    r=$(echo "$2 $3 $4 $5" | GeodSolve -e $(ellipsoid "$1") -p 9)
    echo "$case $r"
  done
} > "$out/geodesic_direct.txt"

{
  echo "# ellipsoid lat1 lon1 lat2 lon2 azi12 s12 (rhumb line; degrees, metres)"
  for case in '2 59.9 10.7 59.95 10.8' '2 55 -5 50 -1' '2 -10 100 -12 103' '0 60 30 61 32' \
              '2 0 0 0.5 0.5' '2 45 10 45 12'; do
    set -- $case
    r=$(echo "$2 $3 $4 $5" | RhumbSolve -i -e $(ellipsoid "$1") -p 9 | cut -d' ' -f1,2)
    echo "$case $r"
  done
} > "$out/rhumb.txt"

# Datum shifts: from to lat lon -> expected lat lon (degrees), through the
# published EPSG transformation given after the point. "inv" runs it backwards.
# The tolerance is 5 mm where PROJ uses the same ellipsoids; ARF (Clarke 1880
# Arc against RGS) and PZ90 (1/f 298.257839303 against 298.257) differ by a few
# centimetres through the ellipsoid alone.
op() { projinfo -k operation "EPSG:$1" -o PROJ -q --single-line; }
shift_point() {  # tf direction lat lon
  if [ "$2" = inv ]; then flag=-I; else flag=; fi
  echo "$3 $4 0 0" | cct -d 10 $flag $(op "$1") | awk '{print $1, $2}'
}
{
  echo "# from to lat lon expected_lat expected_lon tolerance_m (degrees)"
  while read -r from to tf dir lat lon tol; do
    echo "$from $to $lat $lon $(shift_point "$tf" "$dir" "$lat" "$lon") $tol"
  done <<'CASES'
SWISS W84 1766 fwd 46.95 7.45 0.005
W84 SWISS 1766 inv 46.2 6.15 0.005
TOY W84 1230 fwd 35.68 139.69 0.005
W84 EUR 1133 inv 50.0 10.0 0.005
SLE W84 1614 fwd 8.48 -13.23 0.005
W84 SLE 1614 inv 8.48 -13.23 0.005
NAS-C W84 1173 fwd 40.0 -100.0 0.005
OGB-M W84 1195 fwd 52.0 -1.5 0.005
ARF W84 1113 fwd -15.4 28.3 0.1
SPK W84 15497 fwd 47.5 19.0 0.005
SK42 W84 1267 fwd 55.75 37.62 0.005
SK95 W84 1281 fwd 55.75 37.62 0.005
PZ90 W84 1244 fwd 55.75 37.62 0.1
KKJ W84 10099 fwd 60.17 24.94 0.01
W84 KKJ 10099 inv 65.0 25.5 0.01
EST92 W84 1333 fwd 59.43 24.75 0.01
W84 EST92 1333 inv 58.38 26.72 0.01
CASES
  # PUK -> WGS 72: Pulkovo 1942 -> WGS 84, then WGS 84 -> WGS 72. The table's
  # own set is older than these; agreement within 30 m shows the sign is right.
  for p in '55.75 37.62' '60 30' '45 135'; do
    set -- $p
    w84=$(shift_point 1254 fwd "$1" "$2")
    # shellcheck disable=SC2086
    echo "PUK W72 $1 $2 $(shift_point 1237 inv $w84) 30"
  done
} > "$out/datum_shifts.txt"
