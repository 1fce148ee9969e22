// Polar stereographic (Ts): parameters, initialiser and stages.

#include "support/geodesy/polar_stereographic.h"

#include <cmath>
#include <numbers>

#include "support/geodesy/angles.h"
#include "support/geodesy/detail/projection_ellipsoid.h"
#include "support/geodesy/detail/record_header.h"
#include "support/geodesy/projection_formulas.h"
#include "support/geodesy/projection_slots.h"
#include "support/geodesy/projection_stages.h"
#include "support/geodesy/detail/projection_math.h"

namespace {

using geod_detail::kPi;
// Bounds both latitude iterations; when it is reached, the last value is used as it is.
constexpr int kMaxSteps = 30;
// Closer than this on both axes, the direction from the pole no longer gives a usable longitude.
constexpr double kNearPole = 0.01;  // metres

using geod_detail::slot;

bool isNorth(const GeodProjection& r) { return r.params.u32(geod_slot::kStereoHemisphere) != 0; }
bool ellipsoidal(const GeodProjection& r) { return r.params.u32(geod_slot::kStereoFormula) != 0; }

// Falls from 1 at the equator to 0 at the north pole, and distance from the pole is proportional
// to it. Southern maps therefore have to mirror their latitudes before calling.
double tOf(double lat, double e) {
  const double es = e * std::sin(lat);
  return std::tan(kPi / 4 - lat / 2) / std::pow((1.0 - es) / (1.0 + es), e / 2);
}

// The radius of a parallel as a fraction of the axis. It is the same for north and south, so
// callers may pass either sign.
double mOf(double lat, double e) {
  const double s = std::sin(lat);
  return std::cos(lat) / std::sqrt(1.0 - e * e * s * s);
}

// Ellipsoid constant that ties the scale at the pole to distances; it is 1 when e is 0.
double bigK(double e) { return std::sqrt(std::pow(1.0 + e, 1.0 + e) * std::pow(1.0 - e, 1.0 - e)); }

// k0 that gives true scale at φc; 1 at and beyond the pole.
double poleScaleFor(double latc, double e) {
  if (std::fabs(latc) >= kPi / 2) return 1.0;
  // On a sphere, a true-scale latitude of 60° gives 0.5 / (2 * 0.268), about 0.933, and the
  // equator gives 0.5.
  return mOf(latc, e) * bigK(e) / (2.0 * tOf(latc, e));
}

// ρ of a latitude already turned to the north.
double rhoOf(double lat, const GeodProjection& r) {
  const double e = slot(r, geod_slot::kStereoEccentricity);
  if (ellipsoidal(r))
    return 2.0 * slot(r, geod_slot::kStereoAxis) * slot(r, geod_slot::kStereoK0) * tOf(lat, e) / bigK(e);
  // In this branch k0 alone sets the size; the axis is not multiplied in.
  return slot(r, geod_slot::kStereoK0) / std::exp(Geod_IsometricLatitude(lat, slot(r, geod_slot::kStereoE2)));
}

// Latitude (turned to the north) at distance ρ from the pole.
double latitudeAt(double rho, const GeodProjection& r) {
  const double e = slot(r, geod_slot::kStereoEccentricity);
  const double a = slot(r, geod_slot::kStereoAxis);
  const double latc = slot(r, geod_slot::kStereoTrueScaleLatitude);
  if (ellipsoidal(r)) {
    // Both forms undo rhoOf. At the pole the stored k0 is needed; elsewhere the parallel of true
    // scale has radius m * a, so t is scaled from its value there and k0 cancels out.
    const double t = kPi / 2 - std::fabs(latc) < 1e-10 ? rho * bigK(e) / (2.0 * a * slot(r, geod_slot::kStereoK0))
                                                       : rho * tOf(latc, e) / (mOf(latc, e) * a);
    double lat = kPi / 2 - 2.0 * std::atan(t);
    // The latitude stands on both sides of the equation, so each step puts the last value into the
    // ellipsoid factor. The start ignores that factor, which for e = 0 is already the answer.
    for (int step = 0; step < kMaxSteps; ++step) {
      const double es = e * std::sin(lat);
      const double next = kPi / 2 - 2.0 * std::atan(t * std::pow((1.0 - es) / (1.0 + es), e / 2));
      const double change = std::fabs(next - lat);
      lat = next;
      if (change < 1e-9) break;
    }
    return lat;
  }
  // Turns the exponential in rhoOf back into an isometric latitude; the spherical inverse below is
  // the starting value for the correction steps.
  const double bigL = std::log(slot(r, geod_slot::kStereoK0) / rho);
  const double e2 = slot(r, geod_slot::kStereoE2);
  double lat = std::asin(std::tanh(bigL));
  // As in the conic inverse, the last small correction is applied too.
  for (int step = 0; step < kMaxSteps; ++step) {
    const double delta = bigL - Geod_IsometricLatitude(lat, e2);
    lat += std::cos(lat) * delta;
    if (std::fabs(delta * rho) < 0.1) break;
  }
  return lat;
}

}  // namespace

// Expects latc and the central meridian already mirrored for a southern map, as
// Geod_InitPolarStereographic does. The axis and flattening passed in are replaced by the resolved
// pair.
int Geod_StereoParameters(const char* datum, double a, double inverseFlattening, double latc, double centralMeridian,
                          double poleScale, GeodProjection* r) {
  if (!r) return 1;
  if (geod_detail::resolveEllipsoid(datum, a, inverseFlattening, &a, &inverseFlattening) != 0) return 1;
  const double b = a * (1.0 - 1.0 / inverseFlattening);
  const double e = std::sqrt((a * a - b * b) / (a * a));
  r->params.setU32(geod_slot::kStereoFormula, 1);
  r->params.setF64(geod_slot::kStereoE2, e * e);
  r->params.setF64(geod_slot::kStereoEccentricity, e);
  r->params.setF64(geod_slot::kStereoCentralMeridian, centralMeridian);
  r->params.setF64(geod_slot::kStereoAxis, a);
  r->params.setF64(geod_slot::kStereoTrueScaleLatitude, latc);
  // The caller's pole scale counts only when true scale lies exactly at a pole; for other
  // latitudes it is computed.
  r->params.setF64(geod_slot::kStereoK0, std::fabs(latc) != kPi / 2 ? poleScaleFor(latc, e) : poleScale);
  return 0;
}

int Geod_InitPolarStereographic(double centreLat, double centreLon, double latc, double scale, double unitsPerMm,
                                const char* datum, double a, double inverseFlattening, GeodProjection* out,
                                double centralMeridian, double poleScale, int northFlag) {
  if (!out) return 1;
  *out = GeodProjection{};
  // The record is reset before the arguments are checked, so a failed call does not keep the old
  // contents.
  GeodProjection& r = *out;
  if (!(std::fabs(centreLat) <= kPi / 2)) return 2;
  if (!geod_detail::latitudeBelow(centreLon, 2 * kPi)) return 3;
  // Brings 0° to 360° input into the half-turn range: 270° becomes -90°.
  if (centralMeridian > kPi) centralMeridian -= 2 * kPi;
  r.params.setU32(geod_slot::kStereoHemisphere, northFlag != 0 ? 1 : 0);
  // Saved before the mirroring below, so that initParam keeps the sign the caller gave.
  const double signedLatc = latc;
  if (northFlag == 0) {
    latc = -latc;
    centralMeridian = -centralMeridian;
  }
  if (Geod_StereoParameters(datum, a, inverseFlattening, latc, centralMeridian, poleScale, &r) != 0) return 1;
  // The header has to be set before the forward call, which rejects a record without this
  // projection's code.
  geod_detail::setRecordHeader(r, kGeodCodeTs, datum, scale, unitsPerMm, centreLat, centreLon);
  r.initParam = signedLatc;

  GeodXY centre;
  const int result = Geod_StereoForwardWithScale({centreLat, centreLon}, &centre, r, nullptr);
  if (result != 0) return result;
  // The forward works in metres, while the origins are kept in thousandths of them.
  r.originA = centre.x * 1000.0;
  r.originB = centre.y * 1000.0;
  return 0;
}

int Geod_StereoForward(const GeodGeoPoint& geo, GeodXY* out, const GeodProjection& r) {
  return Geod_StereoForwardWithScale(geo, out, r, nullptr);
}

int Geod_StereoForwardWithScale(const GeodGeoPoint& geo, GeodXY* out, const GeodProjection& r, double* pointScale) {
  if (!out || r.code != kGeodCodeTs) return 1;
  GeodGeoPoint p = geo;
  // The shift comes off before the mirroring; the inverse mirrors back first and adds the shift
  // last.
  Geod_RemoveOffset(&p, r);
  const bool north = isNorth(r);
  // A southern point is computed as its northern mirror image, and the plane result is negated
  // afterwards.
  if (!north) p = {-p.lat, -p.lon};
  const double rho = rhoOf(p.lat, r);
  const double dLon = p.lon - slot(r, geod_slot::kStereoCentralMeridian);
  // On the central meridian a northern point lies at (-rho, 0) and a southern one at (+rho, 0).
  double x = -rho * std::cos(dLon);
  double y = rho * std::sin(dLon);
  if (!north) {
    x = -x;
    y = -y;
  }
  // Nothing is written to out unless both coordinates are finite.
  if (!std::isfinite(x) || !std::isfinite(y)) return 1;
  out->x = x;
  out->y = y;
  if (pointScale) {
    *pointScale = rho / (mOf(p.lat, slot(r, geod_slot::kStereoEccentricity)) * slot(r, geod_slot::kStereoAxis));
  }
  return 0;
}

int Geod_StereoInverse(const GeodXY& in, GeodGeoPoint* geo, const GeodProjection& r, double* pointScale) {
  if (!geo || r.code != kGeodCodeTs) return 1;
  const bool north = isNorth(r);
  const double e = slot(r, geod_slot::kStereoEccentricity);
  const double a = slot(r, geod_slot::kStereoAxis);
  GeodGeoPoint p;
  double k = 0.0;
  if (std::fabs(in.x) > kNearPole || std::fabs(in.y) > kNearPole) {
    const GeodXY turned = north ? in : GeodXY{-in.x, -in.y};
    // Undoes x = -rho * cos and y = rho * sin, hence the negated x; the sum with the meridian may
    // pass half a turn and is normalised.
    double lon = std::atan2(turned.y, -turned.x) + slot(r, geod_slot::kStereoCentralMeridian);
    Geod_NormalizeAnglePi(&lon);
    p.lon = north ? lon : -lon;
    const double rho = std::hypot(in.x, in.y);
    const double lat = latitudeAt(rho, r);
    p.lat = north ? lat : -lat;
    k = rho / (mOf(p.lat, e) * a);
  } else {
    // Every meridian meets at the pole, so the longitude is simply set to 0.
    p = {north ? kPi / 2 : -kPi / 2, 0.0};
    k = poleScaleFor(slot(r, geod_slot::kStereoTrueScaleLatitude), e);
  }
  if (!std::isfinite(p.lat) || !std::isfinite(p.lon)) return 1;
  Geod_AddOffset(&p, r);
  *geo = p;
  if (pointScale) *pointScale = k;
  return 0;
}
