#!/bin/sh
# Writes tests/data/osm/multipolygon-cases-areas.txt: for every relation of
# multipolygon-cases.osm that osmium-tool's area assembler (`osmium export`,
# untagged objects kept) makes an area of, one line "relation outers holes":
# the relation id, its number of polygons and its number of inner rings.
# Run from the repository root.
set -e
tmp=$(mktemp --suffix=.geojsonseq)
trap 'rm -f "$tmp"' EXIT
osmium export tests/data/osm/multipolygon-cases.osm -f geojsonseq -x print_record_separator=false \
  --geometry-types=polygon --keep-untagged -a type,id -o "$tmp" --overwrite
python3 - "$tmp" > tests/data/osm/multipolygon-cases-areas.txt <<'PY'
import json, sys
rows = []
for line in open(sys.argv[1]):
    feature = json.loads(line)
    props = feature["properties"]
    if props["@type"] != "relation":
        continue
    geometry = feature["geometry"]
    polygons = geometry["coordinates"] if geometry["type"] == "MultiPolygon" else [geometry["coordinates"]]
    rows.append((props["@id"], len(polygons), sum(len(p) - 1 for p in polygons)))
for row in sorted(rows):
    print("%d %d %d" % row)
PY
