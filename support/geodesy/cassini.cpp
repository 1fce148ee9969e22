// Cassini-Soldner (Sc): the stage functions, series to the fifth power of the
// longitude difference.

#include "support/geodesy/cassini.h"

#include <cmath>
#include <numbers>

#include "support/geodesy/projection_formulas.h"
#include "support/geodesy/projection_slots.h"
#include "support/geodesy/projection_stages.h"
#include "support/geodesy/detail/projection_math.h"

namespace {

using geod_detail::slot;

GeodMeridianArc arcOf(const GeodProjection& r) {
  const int m = geod_slot::kArcCoefficients;
  return {slot(r, m), slot(r, m + 8), slot(r, m + 16), slot(r, m + 24)};
}

}  // namespace

// The easting's fifth-order term is subtracted, as in the standard series; an
// added term puts points 3° off the central meridian some decimetres east or
// west of where every other implementation puts them.
int Geod_CassiniForward(const GeodGeoPoint& geo, GeodXY* out, const GeodProjection& r) {
  if (!out || r.code != kGeodCodeSc) return 1;
  GeodGeoPoint p = geo;
  Geod_RemoveOffset(&p, r);
  const double e = slot(r, geod_slot::kCassiniEccentricity);
  const double cosLat = std::cos(p.lat);
  const double bigA = cosLat * (p.lon - slot(r, geod_slot::kCassiniCentralMeridian));
  const double tanLat = std::tan(p.lat);
  const double t = tanLat * tanLat;
  const double c = slot(r, geod_slot::kCassiniSecondE2) * cosLat * cosLat;
  const double n = Geod_PrimeVerticalRadius(p.lat, slot(r, geod_slot::kCassiniAxis), e * e);
  const double a2 = bigA * bigA;
  const double x = Geod_MeridianArc(p.lat, arcOf(r)) - slot(r, geod_slot::kCassiniOriginArc) +
                   n * tanLat * (a2 / 2 + (5.0 - t + 6.0 * c) * a2 * a2 * 0.0416666666666667);
  const double y =
      n * (bigA - t * a2 * bigA * 0.166666666666667 - (8.0 - t + 8.0 * c) * t * a2 * a2 * bigA * 0.00833333333333333);
  if (!std::isfinite(x) || !std::isfinite(y)) return 1;
  out->x = x;
  out->y = y;
  return 0;
}

int Geod_CassiniInverse(const GeodXY& in, GeodGeoPoint* geo, const GeodProjection& r) {
  if (!geo || r.code != kGeodCodeSc) return 1;
  const double a = slot(r, geod_slot::kCassiniAxis);
  const double e = slot(r, geod_slot::kCassiniEccentricity);
  const double e2 = e * e;
  const double mu = (slot(r, geod_slot::kCassiniOriginArc) + in.x) / slot(r, geod_slot::kCassiniFootpointDivisor);
  double lat1 = mu;
  for (int i = 0; i < 4; ++i) lat1 += slot(r, geod_slot::kCassiniFootpoint + 8 * i) * std::sin(2.0 * (i + 1) * mu);
  if (std::fabs(lat1) == std::numbers::pi) return 1;
  const double tan1 = std::tan(lat1);
  const double t1 = tan1 * tan1;
  const double n1 = Geod_PrimeVerticalRadius(lat1, a, e2);
  const double s1 = std::sin(lat1);
  const double r1 = a * (1.0 - e2) / std::pow(1.0 - e2 * s1 * s1, 1.5);
  const double d = in.y / n1;
  const double d2 = d * d;
  GeodGeoPoint p;
  p.lat = lat1 - (n1 * tan1 / r1) * (d2 / 2 - (1.0 + 3.0 * t1) * d2 * d2 * 0.04166666666667);
  p.lon = slot(r, geod_slot::kCassiniCentralMeridian) +
          (d - t1 * d2 * d * 0.333333333333 + (1.0 + 3.0 * t1) * t1 * d2 * d2 * d * 0.06666666666667) / std::cos(lat1);
  if (!std::isfinite(p.lat) || !std::isfinite(p.lon)) return 1;
  Geod_AddOffset(&p, r);
  *geo = p;
  return 0;
}
