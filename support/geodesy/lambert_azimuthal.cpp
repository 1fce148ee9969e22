// Lambert azimuthal equal-area on a sphere (Sl): the stage functions.

#include "support/geodesy/lambert_azimuthal.h"

#include <cmath>

#include "support/geodesy/angles.h"
#include "support/geodesy/projection_slots.h"
#include "support/geodesy/detail/projection_math.h"

namespace {

using geod_detail::slot;

}  // namespace

// Maps a sphere to an equal-area disc around the record's centre and back. Both directions take
// the radius, the centre's longitude and the sine and cosine of its latitude from the record, and
// refuse a record with another code. The forward scales the point's east and north components by a
// common factor k; the inverse turns the distance from the centre into an angle and solves for
// latitude and longitude. Neither writes its output on failure.
int Geod_AzimuthalForward(const GeodGeoPoint& geo, GeodXY* out, const GeodProjection& r) {
  if (!out || r.code != kGeodCodeSl) return 1;
  const double sin1 = slot(r, geod_slot::kAzimuthalSinLatitude);
  const double cos1 = slot(r, geod_slot::kAzimuthalCosLatitude);
  const double dLon = geo.lon - slot(r, geod_slot::kAzimuthalCentralLongitude);
  const double sinLat = std::sin(geo.lat);
  const double cosLat = std::cos(geo.lat);
  // q is 1 plus the cosine of the angle from the centre: 2 at the centre, where k equals the
  // radius, and 0 at the opposite point, where the division needs a substitute.
  const double q = 1.0 + sin1 * sinLat + cos1 * cosLat * std::cos(dLon);
  const double k = slot(r, geod_slot::kAzimuthalRadius) * (q == 0.0 ? 2.0 : std::sqrt(2.0 / q));
  const double x = k * cosLat * std::sin(dLon);
  const double y = k * (cos1 * sinLat - sin1 * cosLat * std::cos(dLon));
  if (!std::isfinite(x) || !std::isfinite(y)) return 1;
  out->x = x;
  out->y = y;
  return 0;
}

int Geod_AzimuthalInverse(const GeodXY& in, GeodGeoPoint* geo, const GeodProjection& r) {
  if (!geo || r.code != kGeodCodeSl) return 1;
  const double radius = slot(r, geod_slot::kAzimuthalRadius);
  const double sin1 = slot(r, geod_slot::kAzimuthalSinLatitude);
  const double cos1 = slot(r, geod_slot::kAzimuthalCosLatitude);
  const double lon0 = slot(r, geod_slot::kAzimuthalCentralLongitude);
  const double rho = std::hypot(in.x, in.y);
  if (!(rho <= 2.0 * radius)) return 1;
  // The general formulas divide by rho, so the centre itself is answered directly.
  if (rho == 0.0) {
    *geo = {std::asin(sin1), lon0};
    return 0;
  }
  // Inverts rho = 2R · sin(c/2): a rho equal to R gives c = 60°, and the limit 2R gives 180°.
  const double c = 2.0 * std::asin(rho / (2.0 * radius));
  const double sinC = std::sin(c);
  const double cosC = std::cos(c);
  const double s = cosC * sin1 + in.y * sinC * cos1 / rho;
  if (!(std::fabs(s) <= 1.0)) return 1;
  double lon = lon0;
  // With the centre on a pole cos1 is 0 and sinC is a common factor of both arguments, so it is
  // dropped.
  if (sin1 == 1.0) {
    lon += std::atan2(in.x, -in.y);
  } else if (sin1 == -1.0) {
    lon += std::atan2(in.x, in.y);
  } else {
    lon += std::atan2(in.x * sinC, rho * cos1 * cosC - in.y * sin1 * sinC);
  }
  Geod_NormalizeAnglePi(&lon);
  *geo = {std::asin(s), lon};
  return 0;
}
