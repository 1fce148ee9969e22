#pragma once
// What the projection initialisers do alike: their first checks and the
// record fields they all fill.

#include <cstdint>
#include <numbers>

#include "support/geodesy/detail/projection_ellipsoid.h"
#include "support/geodesy/projection.h"

namespace geod_detail {

// The start of an initialiser on an ellipsoid: 1 without a record; else the
// record is cleared, then 2 for a centre latitude not short of the poles, 3
// for a centre longitude not inside ±2π, 1 when the ellipsoid does not
// resolve (resolveEllipsoid, which replaces *a and *inverseFlattening).
inline int startRecord(GeodProjection* out, double centreLat, double centreLon, const char* datum, double* a,
                       double* inverseFlattening) {
  if (!out) return 1;
  *out = GeodProjection{};
  if (!latitudeBelow(centreLat, std::numbers::pi / 2)) return 2;
  if (!latitudeBelow(centreLon, 2 * std::numbers::pi)) return 3;
  if (resolveEllipsoid(datum, *a, *inverseFlattening, a, inverseFlattening) != 0) return 1;
  return 0;
}

// The code, scale and centre (each also as created), the datum and the plane
// units of a fresh record; no rotation.
inline void setRecordHeader(GeodProjection& r, std::uint32_t code, const char* datum, double scale,
                            double unitsPerMm, double centreLat, double centreLon) {
  r.code = r.initCode = code;
  r.rotation = 0.0;
  geodSetDatum(&r, datum);
  r.scale = r.initScale = scale;
  r.unitsPerMm = unitsPerMm;
  r.centreLat = r.initCentreLat = centreLat;
  r.centreLon = r.initCentreLon = centreLon;
}

}  // namespace geod_detail
