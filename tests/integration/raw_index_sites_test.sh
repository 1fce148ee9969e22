#!/bin/sh
# tools/raw_index_sites counts what reaches into the chart's tables and
# nothing else: each "hit" line of the fixture below must be listed, each
# "miss" line must not. Exit code 0 when both hold.
set -eu
tool=$1
fixture=$(mktemp -d "${TMPDIR:-/tmp}/raw_index_sites.XXXXXX")
trap 'rm -rf "$fixture"' EXIT
cat > "$fixture/sample.cpp" <<'SOURCE'
  const ChEdgeRecord& edge = tables->edges.records[k];  // hit
  if (t.lines.count > 1) return;  // hit
  const ChCrossRef* users = refs;  // hit
  n += users->featureUserCount;  // hit
  const ChFeature& record = table->records[row];  // hit
  for (row = 0; row < table->rowCount; ++row) {}  // hit
  code = record->block->classCode;  // hit
  at = FeatureRow(f).geometry() | f->geomRef;  // hit
  live = record->flags & kChFeatureLive;  // hit
  if (topology->tables) return;  // hit
  mark = tables->modifications;  // hit
  const auto edges = elements.edges();  // miss
  n = edges.count() + lines.live() + nodes.capacity();  // miss
  n = rows.rowCount() + model->rowCount(item);  // miss
  for (const auto user : nodes.featureUsers(n)) {}  // miss
  n = FeatureRow(f).linkCount();  // miss
  // tables->edges.records in a comment  // miss
SOURCE
listed=$("$tool" -l "$fixture")
status=0
while IFS= read -r line; do
  case "$line" in
    *"// hit") expected=1 ;;
    *) expected=0 ;;
  esac
  found=0
  printf '%s\n' "$listed" | grep -qF -- "$line" && found=1
  if [ "$found" != "$expected" ]; then
    echo "raw_index_sites got it wrong ($found listed, $expected expected): $line" >&2
    status=1
  fi
done < "$fixture/sample.cpp"
if "$tool" -z "$fixture" > /dev/null 2>&1; then
  echo "raw_index_sites -z passed a folder with raw sites" >&2
  status=1
fi

# The allowed list, on a tree of its own (a copy of the tool finds the
# folders beside its own folder), so that the check holds whatever the real
# tree still lists: the counts as they are pass; a file left out of the list
# fails (a new raw site), and so does a count above what is left (the list
# must shrink with the code). An empty list, or none at all, allows nothing.
tree="$fixture/tree"
mkdir -p "$tree/tools" "$tree/formats/one" "$tree/export"
cp "$tool" "$tree/tools/raw_index_sites"
grep '// hit' "$fixture/sample.cpp" > "$tree/formats/one/rows.cpp"
printf '%s\n' '  n = rows.rowCount();' > "$tree/export/clean.cpp"
counter="$tree/tools/raw_index_sites"
"$counter" --counts > "$fixture/exact.txt"
if [ "$(cat "$fixture/exact.txt")" != "formats/one/rows.cpp $(grep -c '// hit' "$fixture/sample.cpp")" ]; then
  echo "raw_index_sites --counts did not count the fixture tree's lines: $(cat "$fixture/exact.txt")" >&2
  status=1
fi
if ! "$counter" --allowed "$fixture/exact.txt"; then
  echo "raw_index_sites --allowed refused its own counts" >&2
  status=1
fi
printf '# nothing allowed\n' > "$fixture/empty.txt"
awk '{ $2 = $2 - 1 } { print }' "$fixture/exact.txt" > "$fixture/smaller.txt"
awk '{ $2 = $2 + 1 } { print }' "$fixture/exact.txt" > "$fixture/larger.txt"
for list in empty smaller larger absent; do
  if message=$("$counter" --allowed "$fixture/$list.txt" 2>&1); then
    echo "raw_index_sites --allowed passed the $list list" >&2
    status=1
  elif ! printf '%s\n' "$message" | grep -q "^formats/one/rows.cpp: "; then
    echo "raw_index_sites --allowed did not name the file for the $list list: $message" >&2
    status=1
  fi
done

# Once the last raw line is gone, the empty list passes.
rm "$tree/formats/one/rows.cpp"
if ! message=$("$counter" --allowed "$fixture/empty.txt" 2>&1); then
  echo "raw_index_sites --allowed refused an empty list for a tree without raw lines: $message" >&2
  status=1
fi
exit $status
