#include "support/geodesy/datum_lookup.h"

#include <cmath>
#include <cstring>

#include "support/geodesy/added_datums.h"
#include "support/geodesy/datum_table.h"

namespace {

constexpr std::size_t kCodeChars = 10;

}  // namespace

int Geod_DatumEllipsoid(const char* code, double* a, double* inverseFlattening) {
  if (!code) return 1;
  char key[kCodeChars + 1] = {};
  std::strncpy(key, code, kCodeChars);
  if (const GeodAddedDatum* added = Geod_FindAddedDatumExact(key)) std::strncpy(key, added->baseCode, kCodeChars);
  // The datum-pair list is never filled, so its search is left out.
  const int row = Geod_FindDatumIndex(key);
  if (row < 0) return 1;
  const int index = kGeodDatumRows[row].ellipsoid;
  if (index < 0 || index >= kGeodEllipsoidCount) return 1;
  const GeodEllipsoidEntry& e = Geod_GetEllipsoidTable()[index];
  if (!(e.a >= 6.3e6 && e.a <= 6.4e6 && e.inverseFlattening >= 250.0 && e.inverseFlattening <= 320.0)) return 1;
  if (a) *a = e.a;
  if (inverseFlattening) *inverseFlattening = e.inverseFlattening;
  return 0;
}

int Geod_EllipsoidRecordForDatum(const char* code, GeodEllipsoid* out) {
  if (!code || !out) return 1;
  const int row = Geod_FindDatumIndex(code);
  if (row >= 0) return Geod_GetEllipsoid(kGeodDatumRows[row].ellipsoid, out);
  double a = 0.0, inverseFlattening = 0.0;
  if (Geod_DatumEllipsoid(code, &a, &inverseFlattening) != 0) return 1;
  return Geod_InitEllipsoid(nullptr, a, inverseFlattening, out);
}

int Geod_DatumAxisEccentricity(GeodAxisEccentricity* out, const char* code) {
  if (!out) return 1;
  double a = 0.0, inverseFlattening = 0.0;
  if (Geod_DatumEllipsoid(code, &a, &inverseFlattening) != 0) return 1;
  const double b = a * (1.0 - 1.0 / inverseFlattening);
  out->a = a;
  out->e = std::sqrt((a * a - b * b) / (a * a));
  return 0;
}

int Geod_RhumbConstantsForDatum(GeodRhumbConstants* out, const char* code) {
  if (!code || !out) return 1;
  const int row = Geod_FindDatumIndex(code);
  if (row >= 0) return Geod_RhumbConstantsByIndex(out, kGeodDatumRows[row].ellipsoid);
  double a = 0.0, inverseFlattening = 0.0;
  if (Geod_DatumEllipsoid(code, &a, &inverseFlattening) != 0) return 1;
  return Geod_RhumbConstants(out, a, inverseFlattening);
}
