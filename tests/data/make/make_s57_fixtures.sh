#!/bin/sh
# Makes the S-57 fixtures that come from GDAL (Debian gdal-bin), so that the
# tests themselves need no GDAL:
#   tests/data/s57/gdal/US5WA22M.000   the NOAA base cell re-encoded by GDAL's
#                                      S-57 writer (another writer's file)
#   tests/data/s57/record_counts.txt   per file and record name (RCNM) the
#                                      number of records GDAL reads
#   tests/data/s57/feature_counts.txt  per object class of the NOAA base cell
#                                      the number of features GDAL reads
#   tests/data/s57/applied_counts.txt  the same after GDAL applied the four
#                                      updates
#   tests/data/s57/query_counts.txt    features a condition on an attribute
#                                      selects, without and with the updates
#   tests/data/s57/dataset_fields.txt  the DSID, DSSI and DSPM fields of the
#                                      base cell, and applied_fields.txt
#                                      those after the four updates
# Run once from the repository root:
#     apt-get install -y gdal-bin
#     sh tests/data/make/make_s57_fixtures.sh
set -eu
data=tests/data/s57

rm -f "$data/gdal/US5WA22M.000"
OGR_S57_OPTIONS=RETURN_PRIMITIVES=ON,RETURN_LINKAGES=ON,LNAM_REFS=ON,UPDATES=IGNORE \
  ogr2ogr -skipfailures -f S57 "$data/gdal/US5WA22M.000" "$data/US5WA22M/US5WA22M.000" 2>/dev/null || true
test -s "$data/gdal/US5WA22M.000"

# Lines "<file> <RCNM> <records>": the DSID layer stands for the DSID record
# (10) and, when its DSPM fields are filled, the DSPM record (20); the
# primitive layers for isolated nodes (110), connected nodes (120), edges
# (130) and faces (140); every other layer holds feature records (100).
count() {
  file=$1
  name=${file#"$data"/}
  ogrinfo -ro -so -al -oo RETURN_PRIMITIVES=ON -oo UPDATES=IGNORE "$file" 2>/dev/null |
    awk -v name="$name" '
      /^Layer name:/ { layer = $3 }
      /^Feature Count:/ {
        n = $3
        if (layer == "DSID") rcnm[10] += n
        else if (layer == "IsolatedNode") rcnm[110] += n
        else if (layer == "ConnectedNode") rcnm[120] += n
        else if (layer == "Edge") rcnm[130] += n
        else if (layer == "Face") rcnm[140] += n
        else rcnm[100] += n
      }
      END { for (r in rcnm) if (rcnm[r] > 0) print name, r, rcnm[r] }'
  if ogrinfo -ro -oo UPDATES=IGNORE "$file" DSID 2>/dev/null | grep -q "^  DSPM_COMF (Integer) ="; then
    echo "$name 20 1"
  fi
}

{
  echo "# <file> <RCNM> <records>, as GDAL's ogrinfo reads them (tests/data/make/make_s57_fixtures.sh)"
  for f in "$data"/US5WA22M/US5WA22M.00? "$data"/gdal/US5WA22M.000; do count "$f"; done | sort -k1,1 -k2,2n
} > "$data/record_counts.txt"

# Lines "<object class acronym> <features>" of the base cell alone.
{
  echo "# <class> <features> of US5WA22M/US5WA22M.000, as GDAL's ogrinfo reads them (tests/data/make/make_s57_fixtures.sh)"
  ogrinfo -ro -so -al -oo UPDATES=IGNORE "$data/US5WA22M/US5WA22M.000" 2>/dev/null |
    awk '/^Layer name:/ { layer = $3 } /^Feature Count:/ { if (layer != "DSID") print layer, $3 }' | sort
} > "$data/feature_counts.txt"

# Lines "<object class acronym> <features>" of the base cell with its updates applied.
{
  echo "# <class> <features> of US5WA22M/US5WA22M.000 with .001-.004 applied, as GDAL's ogrinfo reads them (tests/data/make/make_s57_fixtures.sh)"
  ogrinfo -ro -so -al -oo UPDATES=APPLY "$data/US5WA22M/US5WA22M.000" 2>/dev/null |
    awk '/^Layer name:/ { layer = $3 } /^Feature Count:/ { if (layer != "DSID") print layer, $3 }' | sort
} > "$data/applied_counts.txt"

# Lines "<layer field> <value>" of the DSID layer: the data set's DSID, DSSI
# and DSPM fields (the value may be empty or hold blanks).
fields() {
  echo "# <field> <value> of the DSID layer of US5WA22M/US5WA22M.000 with UPDATES=$1, as GDAL's ogrinfo reads them (tests/data/make/make_s57_fixtures.sh)"
  ogrinfo -ro -oo UPDATES="$1" "$data/US5WA22M/US5WA22M.000" DSID 2>/dev/null |
    awk '/^  (DSID|DSSI|DSPM)_[A-Z]+ \(/ { field = $1; sub(/^[^=]*= ?/, ""); print field, $0 }'
}
fields IGNORE > "$data/dataset_fields.txt"
fields APPLY > "$data/applied_fields.txt"

# Lines "<class> <attribute> <operator> <value> <base> <applied>": how many
# features of the class a condition on one attribute selects, without and
# with the updates.
selected() {
  ogrinfo -ro -oo UPDATES="$1" "$data/US5WA22M/US5WA22M.000" "$2" -where "$3 $4 $5" 2>/dev/null |
    grep -c "^OGRFeature($2)"
}
{
  echo "# <class> <attribute> <operator> <value> <features without updates> <with .001-.004 applied>"
  echo "# of US5WA22M/US5WA22M.000 as GDAL's ogrinfo selects them (tests/data/make/make_s57_fixtures.sh)"
  for query in "DEPARE DRVAL1 >= 5" "DEPARE DRVAL1 < 5" "DEPCNT VALDCO >= 5"; do
    set -- $query
    echo "$1 $2 $3 $4 $(selected IGNORE "$@") $(selected APPLY "$@")"
  done
} > "$data/query_counts.txt"

# Lines "<RCID> <begin node> <end node> <vertices>": the position of an edge
# primitive's two connected nodes and of its own points (longitude, latitude)
# as GDAL returns them.
primitive() {
  ogrinfo -ro -oo RETURN_PRIMITIVES=ON -oo UPDATES=IGNORE "$data/US5WA22M/US5WA22M.000" "$1" -where "RCID = $2" 2>/dev/null
}
nodePoint() {
  primitive ConnectedNode "$1" | awk '/^  POINT/ { gsub(/[()]/, ""); print $2, $3 }'
}
{
  echo "# <edge RCID> <begin node lon lat> <end node lon lat> <vertex lon lat> ... of US5WA22M/US5WA22M.000's edge primitives, as GDAL's ogrinfo reads them (tests/data/make/make_s57_fixtures.sh)"
  for rcid in 5 75; do
    edge=$(primitive Edge "$rcid")
    begin=$(echo "$edge" | awk '/NAME_RCID_0 \(Integer\)/ { print $4 }')
    end=$(echo "$edge" | awk '/NAME_RCID_1 \(Integer\)/ { print $4 }')
    points=$(echo "$edge" | awk '/^  LINESTRING/ { s = $0; sub(/^[^(]*\(/, "", s); sub(/\).*$/, "", s); gsub(/,/, " ", s); print s }')
    echo "$rcid $(nodePoint "$begin") $(nodePoint "$end") $points"
  done
} > "$data/edge_points.txt"
