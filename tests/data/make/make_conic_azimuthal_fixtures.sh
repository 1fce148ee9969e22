#!/bin/sh
# Makes the fixtures of the conic, polyconic, Cassini, polar stereographic and
# azimuthal projection tests in tests/data/geodesy/ with PROJ's `proj` (Debian
# proj-bin). Run once from the repository root; the tests read only the
# committed output.
#
#   apt-get install -y proj-bin
#   sh tests/data/make/make_conic_azimuthal_fixtures.sh
#
# Every row holds a projection set-up, its centre, a point (degrees) and
# PROJ's easting and northing of the point less those of the centre (metres):
# the plane of a record is measured from its centre, so the differences are
# what it must reproduce, whatever false origin PROJ was given.
set -eu
out=tests/data/geodesy
mkdir -p "$out"

# proj reads "lon lat" and prints "easting northing".
run() {  # definition lat lon
  echo "$3 $2" | proj -f '%.6f' $1
}

# The difference of a point and the centre under one definition.
delta() {  # definition clat clon lat lon
  c=$(run "$1" "$2" "$3")
  p=$(run "$1" "$4" "$5")
  echo "$p $c" | awk '{ printf "%.4f %.4f", $1 - $3, $2 - $4 }'
}

# Ellipsoids by the index of the library's table and PROJ's name.
ellps_name() {
  case $1 in
    0) echo krass ;; 2) echo WGS84 ;; 3) echo intl ;; 5) echo clrk66 ;;
  esac
}

# Lambert conformal conic, one parallel (k 1 on it) or two ("-" for none).
{
  echo "# ellps lat1 lat2 clat clon lon0 lat lon dE dN (Lambert conformal conic; ellps 0 Krassowsky, 2 WGS 84, 3 International, 5 Clarke 1866)"
  while read -r e lat1 lat2 clat clon lon0; do
    if [ "$lat2" = - ]; then def="+proj=lcc +lat_1=$lat1 +lat_0=$lat1 +lon_0=$lon0 +k_0=1 +ellps=$(ellps_name "$e")"
    else def="+proj=lcc +lat_1=$lat1 +lat_2=$lat2 +lat_0=$clat +lon_0=$lon0 +ellps=$(ellps_name "$e")"; fi
    for p in "$clat $clon" '30 20' '45 -5' '55 10' '62.5 25' '70 0' '48 33' '36 -12'; do
      set -- $p
      echo "$e $lat1 $lat2 $clat $clon $lon0 $1 $2 $(delta "$def" "$clat" "$clon" "$1" "$2")"
    done
  done <<'CASES'
2 60 - 60 10 10
2 49 44 46.5 3 3
0 45 - 50 20 15
3 33 45 40 0 10
5 28.383333333 30.283333333 27.833333333 -99 -99
CASES
  # Southern cones.
  while read -r e lat1 lat2 clat clon lon0; do
    if [ "$lat2" = - ]; then def="+proj=lcc +lat_1=$lat1 +lat_0=$lat1 +lon_0=$lon0 +k_0=1 +ellps=$(ellps_name "$e")"
    else def="+proj=lcc +lat_1=$lat1 +lat_2=$lat2 +lat_0=$clat +lon_0=$lon0 +ellps=$(ellps_name "$e")"; fi
    for p in "$clat $clon" '-20 130' '-35 150' '-44 140' '-28 118'; do
      set -- $p
      echo "$e $lat1 $lat2 $clat $clon $lon0 $1 $2 $(delta "$def" "$clat" "$clon" "$1" "$2")"
    done
  done <<'CASES'
2 -18 -36 -32 135 134
3 -30 - -30 140 140
CASES
} > "$out/lambert_conic.txt"

# Polyconic: the latitude of origin is the centre's.
{
  echo "# ellps clat clon lon0 lat lon dE dN (polyconic)"
  while read -r e clat clon lon0; do
    def="+proj=poly +lat_0=$clat +lon_0=$lon0 +ellps=$(ellps_name "$e")"
    for dlat in 0 2 -3 6.5; do
      for dlon in 0 1 -2.5 4; do
        lat=$(awk -v a="$clat" -v d="$dlat" 'BEGIN { print a + d }')
        lon=$(awk -v a="$clon" -v d="$dlon" 'BEGIN { print a + d }')
        echo "$e $clat $clon $lon0 $lat $lon $(delta "$def" "$clat" "$clon" "$lat" "$lon")"
      done
    done
  done <<'CASES'
5 40 -96 -96
2 25 45 44
0 55 37 37
2 -22 -54 -54
CASES
} > "$out/polyconic.txt"

# Cassini-Soldner: the record's origin is the centre.
{
  echo "# ellps clat clon lat lon dE dN (Cassini-Soldner, central meridian = centre longitude)"
  while read -r e clat clon; do
    def="+proj=cass +lat_0=$clat +lon_0=$clon +ellps=$(ellps_name "$e")"
    for dlat in 0 0.5 -1.5 3; do
      for dlon in 0 0.3 -1 2; do
        lat=$(awk -v a="$clat" -v d="$dlat" 'BEGIN { print a + d }')
        lon=$(awk -v a="$clon" -v d="$dlon" 'BEGIN { print a + d }')
        echo "$e $clat $clon $lat $lon $(delta "$def" "$clat" "$clon" "$lat" "$lon")"
      done
    done
  done <<'CASES'
2 52 13.4
3 31.7 35.2
0 -8 110
CASES
} > "$out/cassini.txt"

# Polar stereographic: the latitude of true scale (90 or -90 for a scale
# factor k0 at the pole) and the central meridian.
{
  echo "# ellps hemisphere latts k0 lon0 clat clon lat lon dE dN (polar stereographic; hemisphere N or S)"
  while read -r e hemi latts k0 lon0 clat clon; do
    if [ "$hemi" = N ]; then lat0=90; else lat0=-90; fi
    if [ "$latts" = 90 ] || [ "$latts" = -90 ]; then def="+proj=stere +lat_0=$lat0 +lon_0=$lon0 +k_0=$k0 +ellps=$(ellps_name "$e")"
    else def="+proj=stere +lat_0=$lat0 +lat_ts=$latts +lon_0=$lon0 +ellps=$(ellps_name "$e")"; fi
    for p in "$clat $clon" "$lat0 0" '73 44' '60 -150' '85 179' '50 100' '-73 44' '-60 -150' '-85 179' '-50 100'; do
      set -- $p
      # Points of the other hemisphere are far off the map; keep to its own.
      case "$hemi$1" in N-*|S[0-9]*) continue ;; esac
      echo "$e $hemi $latts $k0 $lon0 $clat $clon $1 $2 $(delta "$def" "$clat" "$clon" "$1" "$2")"
    done
  done <<'CASES'
2 N 90 0.994 0 90 0
2 N 70 1 -45 75 -40
0 N 60 1 100 70 100
2 S -90 0.994 0 -90 0
2 S -71 1 70 -75 120
3 S -60 1 -20 -65 -30
CASES
} > "$out/polar_stereographic.txt"

# Lambert azimuthal equal-area on a sphere; the projection's own centre is the
# origin of the intermediate plane, so these are plain eastings and northings.
{
  echo "# R lat1 lon0 lat lon E N (Lambert azimuthal equal-area, sphere)"
  while read -r radius lat1 lon0; do
    def="+proj=laea +lat_0=$lat1 +lon_0=$lon0 +R=$radius"
    for p in "$lat1 $lon0" '0 0' '45 30' '-30 -60' '80 170' '10 100' '-75 -20' '52 10'; do
      set -- $p
      echo "$radius $lat1 $lon0 $1 $2 $(run "$def" "$1" "$2")"
    done
  done <<'CASES'
6371000 52 10
6371000 90 0
6370997 -90 30
6371000 0 -20
6378137 -35 140
CASES
} > "$out/lambert_azimuthal.txt"
