// Polyconic (Cp): initialiser and stages.

#include "support/geodesy/polyconic.h"

#include <cmath>

#include "support/geodesy/detail/projection_ellipsoid.h"
#include "support/geodesy/detail/record_header.h"
#include "support/geodesy/projection_formulas.h"
#include "support/geodesy/projection_slots.h"
#include "support/geodesy/projection_stages.h"
#include "support/geodesy/detail/projection_math.h"

namespace {

constexpr int kPolyconicSteps = 30;
constexpr double kMinLatitude = 0.1;   // radians: the cones flatten out at the equator
constexpr double kTolerance = 0.001;   // metres

using geod_detail::slot;

GeodMeridianArc arcOf(const GeodProjection& r) {
  const int m = geod_slot::kArcCoefficients;
  return {slot(r, m), slot(r, m + 8), slot(r, m + 16), slot(r, m + 24)};
}

// The forward without the geographic shift.
int polyconic(const GeodGeoPoint& p, GeodXY* out, const GeodProjection& r) {
  if ((p.lat >= 0.0) != (slot(r, geod_slot::kPolyconicOriginLatitude) >= 0.0)) return 1;
  const double a = slot(r, geod_slot::kPolyconicAxis);
  const double e = slot(r, geod_slot::kPolyconicEccentricity);
  const double lat = std::fabs(p.lat);
  const double bigE = std::sin(lat) * (p.lon - slot(r, geod_slot::kPolyconicCentralMeridian));
  if (!(lat >= kMinLatitude)) return 1;
  const double c = Geod_PrimeVerticalRadius(lat, a, e * e) / std::tan(lat);
  const double x = Geod_MeridianArc(lat, arcOf(r)) + c * (1.0 - std::cos(bigE));
  out->x = p.lat < 0.0 ? -x : x;
  out->y = c * std::sin(bigE);
  return 0;
}

}  // namespace

int Geod_InitPolyconic(double centreLat, double centreLon, double centralMeridian, double scale,
                       double unitsPerMm, const char* datum, double a, double inverseFlattening,
                       GeodProjection* out) {
  const int started = geod_detail::startRecord(out, centreLat, centreLon, datum, &a, &inverseFlattening);
  if (started != 0) return started;
  GeodProjection& r = *out;
  const double b = a * (1.0 - 1.0 / inverseFlattening);
  const double e = std::sqrt((a * a - b * b) / (a * a));

  r.params.setF64(geod_slot::kPolyconicEccentricity, e);
  r.params.setF64(geod_slot::kPolyconicAxis, a);
  const GeodMeridianArc arc = Geod_MeridianArcCoefficients(a, e);
  const double coefficients[4] = {arc.m0, arc.m1, arc.m2, arc.m3};
  for (int i = 0; i < 4; ++i) r.params.setF64(geod_slot::kArcCoefficients + 8 * i, coefficients[i]);
  geod_detail::setRecordHeader(r, kGeodCodeCp, datum, scale, unitsPerMm, centreLat, centreLon);
  r.params.setF64(geod_slot::kPolyconicCentralMeridian, centralMeridian);
  r.params.setF64(geod_slot::kPolyconicOriginLatitude, centreLat);

  GeodXY centre;
  if (Geod_PolyconicForward({centreLat, centreLon}, &centre, r) != 0) return 1;
  r.originA = centre.x * 1000.0;
  r.originB = centre.y * 1000.0;
  return 0;
}

int Geod_PolyconicForward(const GeodGeoPoint& geo, GeodXY* out, const GeodProjection& r) {
  if (!out || r.code != kGeodCodeCp) return 1;
  GeodGeoPoint p = geo;
  Geod_RemoveOffset(&p, r);
  GeodXY xy;
  if (polyconic(p, &xy, r) != 0) return 1;
  *out = xy;
  return 0;
}

// Works in the northern hemisphere (|x| on a record whose origin latitude is
// made positive) and corrects the estimate by the forward's misfit. The
// estimate is taken without the geographic shift, which is added once at the
// end, so that the inverse undoes the forward.
int Geod_PolyconicInverse(const GeodXY& in, GeodGeoPoint* geo, const GeodProjection& r) {
  if (!geo || r.code != kGeodCodeCp) return 1;
  GeodProjection north = r;
  const bool south = slot(r, geod_slot::kPolyconicOriginLatitude) < 0.0;
  if (south) north.params.setF64(geod_slot::kPolyconicOriginLatitude, -slot(r, geod_slot::kPolyconicOriginLatitude));
  const double a = slot(r, geod_slot::kPolyconicAxis);
  const double e = slot(r, geod_slot::kPolyconicEccentricity);
  const double x = std::fabs(in.x);
  if (!(a > 0.0)) return 1;

  double lat = x / a;
  const double c0 = Geod_PrimeVerticalRadius(lat, a, e * e) / std::tan(lat);
  const double lon0 = slot(r, geod_slot::kPolyconicCentralMeridian);
  double lon = lon0 + std::asin(in.y / c0) / std::sin(lat);
  for (int step = 0; step < kPolyconicSteps; ++step) {
    GeodXY estimate;
    if (polyconic({lat, lon}, &estimate, north) != 0) return 1;
    const double dx = estimate.x - x;
    const double dy = estimate.y - in.y;
    lat -= dx / a;
    lon -= dy / (std::sin(lat) * c0);
    // The last correction is applied as well: it takes the estimate from
    // within 0.1 m to within a millimetre.
    if (std::fabs(dx) < kTolerance && std::fabs(dy) < kTolerance) break;
  }
  if (!std::isfinite(lat) || !std::isfinite(lon)) return 1;
  GeodGeoPoint p{south ? -lat : lat, lon};
  Geod_AddOffset(&p, r);
  *geo = p;
  return 0;
}
