// Lambert conformal conic (Bl): cone constants, initialiser and stages.

#include "support/geodesy/lambert_conic.h"

#include <cmath>

#include "support/geodesy/detail/projection_ellipsoid.h"
#include "support/geodesy/detail/record_header.h"
#include "support/geodesy/projection_formulas.h"
#include "support/geodesy/projection_slots.h"
#include "support/geodesy/projection_stages.h"
#include "support/geodesy/detail/projection_math.h"

namespace {

// Projects the ellipsoid onto a cone and back, using constants kept in the record. The initialiser
// derives the constants, then writes the header and the remaining slots, and finally runs the
// forward stage on the centre to find the plane origin. A southern cone is computed as the mirror
// image of a northern one: latitude and x change sign on the way in and again on the way out.
constexpr int kConicLatitudeSteps = 30;
// With one parallel asin n is its distance from the equator, so the parallel must lie at least
// about 5.7° away.
constexpr double kMinConeAngle = 0.1;  // radians of asin n
constexpr double kApexDistance = 0.1;  // metres

using geod_detail::slot;

// The hemisphere of the cone: the sign of the first parallel, 0 counting as
// north.
bool north(const GeodProjection& r) { return slot(r, geod_slot::kLambertFirstParallel) >= 0.0; }

double eccentricityOf(double a, double inverseFlattening) {
  const double b = a * (1.0 - 1.0 / inverseFlattening);
  return std::sqrt((a * a - b * b) / (a * a));
}

}  // namespace

int Geod_LambertParameters(double a, double e, double firstParallel, double secondParallel, GeodProjection* r) {
  if (!r) return 1;
  const double e2 = e * e;
  // The absolute latitude keeps n positive for a southern cone as well; the stages restore the
  // sign.
  const double lat1 = std::fabs(firstParallel);
  const double n1 = Geod_PrimeVerticalRadius(lat1, a, e2);
  const double psi1 = Geod_IsometricLatitude(lat1, e2);
  const double r1 = n1 * std::cos(firstParallel);
  const bool one = secondParallel == kGeodNoValue;
  double n = 0.0;
  if (one) {
    n = std::fabs(std::sin(firstParallel));
  } else {
    const double r2 = Geod_PrimeVerticalRadius(secondParallel, a, e2) * std::cos(secondParallel);
    // n is the ratio of ln(r1/r2) to the difference in isometric latitude, so swapping the
    // parallels gives the same n.
    n = (std::log(r1) - std::log(r2)) / (Geod_IsometricLatitude(std::fabs(secondParallel), e2) - psi1);
  }
  // Stored before the cone is checked, so a refused call still changes this slot but none of the
  // other constants.
  r->params.setF64(geod_slot::kLambertRadiusN, n1);
  // Parallels equally far from the equator give 0 ÷ 0: no cone at all.
  if (!std::isfinite(n) || !(std::fabs(std::asin(n)) >= kMinConeAngle)) return 1;
  const double rho0 = n1 / std::tan(std::asin(n));
  // F is chosen so that F ÷ exp(n·ψ) gives the right cone radius at the first parallel: rho0 with
  // one parallel, r1 ÷ n with two.
  const double f = one ? rho0 * std::exp(n * psi1) : r1 * std::exp(n * psi1) / n;
  r->params.setF64(geod_slot::kLambertRho0, rho0);
  r->params.setF64(geod_slot::kLambertN, n);
  r->params.setF64(geod_slot::kLambertF, f);
  r->params.setF64(geod_slot::kLambertE2, e2);
  return 0;
}

int Geod_InitLambert(double centreLat, double centreLon, double firstParallel, double secondParallel,
                     double centralMeridian, double scale, double unitsPerMm, const char* datum, double a,
                     double inverseFlattening, GeodProjection* out) {
  const int started = geod_detail::startRecord(out, centreLat, centreLon, datum, &a, &inverseFlattening);
  if (started != 0) return started;
  GeodProjection& r = *out;
  const int result =
      Geod_LambertParameters(a, eccentricityOf(a, inverseFlattening), firstParallel, secondParallel, &r);
  if (result != 0) return result;

  geod_detail::setRecordHeader(r, kGeodCodeBl, datum, scale, unitsPerMm, centreLat, centreLon);
  r.params.setF64(geod_slot::kLambertCentralMeridian, centralMeridian);
  r.params.setF64(geod_slot::kLambertFirstParallel, firstParallel);
  r.initParam = firstParallel;

  GeodXY centre;
  // The forward stage reads the code, the cone constants, the central meridian and the first
  // parallel, so it can run only after all of them are set.
  if (Geod_LambertForward({centreLat, centreLon}, &centre, r) != 0) return 1;
  // Stage points are metres, while the record keeps its origin in millimetres.
  r.originA = centre.x * 1000.0;
  r.originB = centre.y * 1000.0;
  return 0;
}

int Geod_LambertForward(const GeodGeoPoint& geo, GeodXY* out, const GeodProjection& r) {
  if (!out || r.code != kGeodCodeBl) return 1;
  const bool n0 = north(r);
  // The hemisphere is tested on the latitude as given, before the shift is removed; the equator
  // counts as north.
  if ((geo.lat >= 0.0) != n0) return 1;
  GeodGeoPoint p = geo;
  Geod_RemoveOffset(&p, r);
  const double n = slot(r, geod_slot::kLambertN);
  const double theta = (p.lon - slot(r, geod_slot::kLambertCentralMeridian)) * n;
  const double psi = Geod_IsometricLatitude(n0 ? p.lat : -p.lat, slot(r, geod_slot::kLambertE2));
  const double rho = slot(r, geod_slot::kLambertF) / std::exp(n * psi);
  const double x = slot(r, geod_slot::kLambertRho0) - rho * std::cos(theta);
  out->y = rho * std::sin(theta);
  out->x = n0 ? x : -x;
  return 0;
}

int Geod_LambertInverse(const GeodXY& in, GeodGeoPoint* geo, const GeodProjection& r) {
  if (!geo || r.code != kGeodCodeBl) return 1;
  const bool n0 = slot(r, geod_slot::kLambertFirstParallel) > 0.0;
  const double x = n0 ? in.x : -in.x;
  const double rho0 = slot(r, geod_slot::kLambertRho0);
  const double n = slot(r, geod_slot::kLambertN);
  const double e2 = slot(r, geod_slot::kLambertE2);
  // This is the component of the cone radius along the central meridian, measured from the apex.
  const double d = rho0 - x;
  if (!(std::fabs(d) >= kApexDistance)) return 1;
  const double theta = std::atan2(in.y, d);
  GeodGeoPoint p;
  p.lon = theta / n + slot(r, geod_slot::kLambertCentralMeridian);
  // Beyond the apex both d and cos θ are negative, so rho still comes out positive.
  const double rho = d / std::cos(theta);
  if (!(rho >= kApexDistance)) return 1;
  const double psi = std::log(slot(r, geod_slot::kLambertF) / rho) / n;
  // This is the exact latitude for a sphere and the starting value for the ellipsoid.
  double lat = std::asin(std::tanh(psi));
  // The correction found small enough is still applied: it takes the last
  // centimetres off, so that plane → geographic → plane comes back within a
  // millimetre.
  for (int step = 0; step < kConicLatitudeSteps; ++step) {
    const double delta = psi - Geod_IsometricLatitude(lat, e2);
    // On a sphere dφ = cos φ · dψ; the small ellipsoidal term left out is made up by repeating the
    // step.
    lat += std::cos(lat) * delta;
    // Multiplying by rho0 turns the error into metres: with rho0 = 6,000,000 the loop ends once
    // delta is below about 1.7e-8.
    if (std::fabs(delta * rho0) < 0.1) break;
  }
  p.lat = n0 ? lat : -lat;
  if (!std::isfinite(p.lat) || !std::isfinite(p.lon)) return 1;
  Geod_AddOffset(&p, r);
  *geo = p;
  return 0;
}
