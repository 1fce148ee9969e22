#!/bin/sh
# Writes tests/data/qc/liechtenstein-residential-streets.txt: the distinct
# names of the highway=residential ways of the sample region, one a line
# (UTF-8), picked with osmium; names that do not begin with a letter or a
# digit ("...bündt") are left out. Run from the repository root.
set -e
tmp=$(mktemp --suffix=.osm)
trap 'rm -f "$tmp"' EXIT
osmium tags-filter -R data/sample/liechtenstein-2013-08-03.osm.bz2 w/highway=residential -o "$tmp" -f osm --overwrite
grep -o 'k="name" v="[^"]*"' "$tmp" | sed 's/^k="name" v="//; s/"$//' | sed "s/&apos;/'/g; s/&amp;/\&/g; s/&quot;/\"/g" |
  grep '^[[:alnum:]]' | LC_ALL=C sort -u > tests/data/qc/liechtenstein-residential-streets.txt
