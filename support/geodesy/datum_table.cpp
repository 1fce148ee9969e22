#include "support/geodesy/datum_table.h"

#include <cstring>

const GeodDatumRow* Geod_GetDatumTable() { return kGeodDatumRows; }

int Geod_GetDatumTableCount() { return kGeodDatumRowCount; }

const char* Geod_FindDatumByKey(int key) {
  // Key 0 means "no key", so it names no datum.
  if (key == 0) return nullptr;
  for (const GeodDatumRow& row : kGeodDatumRows) {
    if (row.key == key) return row.code;
  }
  return nullptr;
}

int Geod_FindDatumIndex(const char* code) {
  if (!code) return -1;
  for (int i = 0; i < kGeodDatumRowCount; ++i) {
    if (std::strcmp(kGeodDatumRows[i].code, code) == 0) return i;
  }
  return -1;
}

int Geod_FindDatumRow(const char* code, GeodEllipsoid* ellipsoid, int reference, int* rowIndex) {
  if (!code || !ellipsoid) return 1;
  for (int i = 0; i < kGeodDatumRowCount; ++i) {
    const GeodDatumRow& row = kGeodDatumRows[i];
    if (std::strcmp(row.code, code) != 0) continue;
    if (row.fromIndex != reference && row.toIndex != reference) continue;
    if (Geod_GetEllipsoid(row.ellipsoid, ellipsoid) != 0) return 1;
    if (rowIndex) *rowIndex = i;
    return 0;
  }
  return 1;
}

bool Geod_DatumRowHelmert(const GeodDatumRow& row, GeodHelmert* out) {
  if (!row.rotations) return false;
  if (out) *out = GeodHelmert{row.rotations[0], row.rotations[1], row.rotations[2], row.rotations[3]};
  return true;
}
