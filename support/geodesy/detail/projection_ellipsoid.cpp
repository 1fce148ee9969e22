#include "support/geodesy/detail/projection_ellipsoid.h"

#include "support/geodesy/datum_lookup.h"

namespace geod_detail {

int resolveEllipsoid(const char* datum, double a, double inverseFlattening, double* aOut,
                     double* inverseFlatteningOut) {
  if (datum && datum[0] != '\0') {
    if (Geod_DatumEllipsoid(datum, &a, &inverseFlattening) != 0) return 1;
  } else if (!(a >= 6.3e6 && a <= 6.4e6 && inverseFlattening >= 250.0 && inverseFlattening <= 320.0)) {
    return 1;
  }
  *aOut = a;
  *inverseFlatteningOut = inverseFlattening;
  return 0;
}

}  // namespace geod_detail
