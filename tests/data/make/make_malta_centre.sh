#!/bin/sh
# Writes tests/data/osm/malta-2018-08-27-centre.osm.bz2: the part of the
# Malta extract of 27 August 2018 between 14.40 and 14.50 E and 35.90 and
# 35.955 N (Mosta, Naxxar, St Paul's Bay, St Julian's, Sliema), cut with
# osmium (its default strategy: ways complete, relations as far as their
# members lie inside, so the country's boundary is left without its ring).
# Run from the repository root with the whole extract's path:
#   tests/data/make/make_malta_centre.sh malta-2018-08-27.osm.bz2
set -eu
source=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
bzip2 -dc "$source" > "$tmp/malta.osm"
osmium extract -b 14.40,35.90,14.50,35.955 "$tmp/malta.osm" -o "$tmp/centre.osm" -O --no-progress
bzip2 -9 -c "$tmp/centre.osm" > tests/data/osm/malta-2018-08-27-centre.osm.bz2
