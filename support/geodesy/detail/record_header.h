#pragma once
// The fields every projection initialiser fills the same way.

#include <cstdint>

#include "support/geodesy/projection.h"

namespace geod_detail {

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
