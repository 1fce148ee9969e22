#pragma once
// The ellipsoid a projection initialiser works on: the datum's, when a datum
// code is given, else the semi-major axis and inverse flattening the caller
// gave. Either way it must be an earth ellipsoid.

namespace geod_detail {

// 0 and the values; 1 when the datum is not resolved or the values are not
// those of an earth ellipsoid (a outside 6.3e6..6.4e6 m, 1/f outside 250..320).
// A null or empty datum code means "no datum".
int resolveEllipsoid(const char* datum, double a, double inverseFlattening, double* aOut,
                     double* inverseFlatteningOut);

// Whether a centre can start a projection: false for NaN as well.
inline bool latitudeBelow(double lat, double limit) { return lat < limit && lat > -limit; }

}  // namespace geod_detail
