// Mercator on the ellipsoid (code Rm): the formulas and the stage functions.

#include <cmath>
#include <numbers>

#include "support/geodesy/angles.h"
#include "support/geodesy/detail/mercator_ops.h"
#include "support/geodesy/detail/projection_ellipsoid.h"
#include "support/geodesy/detail/record_header.h"
#include "support/geodesy/mercator.h"
#include "support/geodesy/projection_slots.h"
#include "support/geodesy/projection_stages.h"
#include "support/geodesy/detail/projection_math.h"

namespace {

using geod_detail::kPi;
constexpr int kMercatorLatitudeSteps = 30;

using geod_detail::kOf;
using geod_detail::eOf;
double axisOf(const GeodProjection& r) { return r.params.f64(geod_slot::kMercatorAxis); }

// k for a scale, semi-major axis, eccentricity and latitude.
double unitsPerRadianAt(double lat, double scale, double a, double e) {
  const double s = std::sin(lat);
  return 1000.0 * a * std::cos(lat) / (scale * std::sqrt(1.0 - e * e * s * s));
}

}  // namespace

namespace geod_detail {

double isometricLatitude(double lat, double e) {
  const double es = e * std::sin(lat);
  return std::log(std::tan(kPi / 4 + lat / 2) * std::pow((1.0 - es) / (1.0 + es), e / 2));
}

// Each step is close to a Newton step (d/dφ of tan(π/4 + φ/2) is about that
// value ÷ (1 − sin φ)); the first starts from the spherical estimate. The
// route index measures every road segment through here, so each step takes
// sin φ once for both of its uses.
double mercatorLatitude(double ordinate, double k, double e, double unitsPerMm) {
  const double d = std::fabs(ordinate);
  const double target = std::exp(d / k);
  const double spherical = k == 0.0 ? kGeodNoValue : 2.0 * (std::atan(target) - kPi / 4);
  const double flattened =
      k == 0.0 ? kGeodNoValue : 2.0 * (std::atan(std::exp(d / (k * std::sqrt(1.0 - e)))) - kPi / 4);
  const double tolerance = 0.1 / (unitsPerMm * k);
  double phi = (spherical + flattened) / 2;
  for (int step = 0; step < kMercatorLatitudeSteps; ++step) {
    const double sine = std::sin(phi);
    const double es = e * sine;
    const double j = std::tan(kPi / 4 + phi / 2) * std::pow((1.0 - es) / (1.0 + es), e / 2) - target;
    if (std::fabs(j) < tolerance) break;
    phi = (step == 0 ? spherical : phi) - j * (1.0 - sine);
  }
  return ordinate < 0.0 ? -phi : phi;
}

// The plane point of an Rm record before rotation; point already unshifted.
// With wrap mode 1001 a centre west of the wrap longitude sees the world one
// width further west, so points east of the cut stay next to it.
int mercatorPlaneOf(const GeodGeoPoint& p, GeodXY* plane, const GeodProjection& r) {
  const double u = r.unitsPerMm;
  double x = (Geod_MercatorAbscissa(p.lon, r) - r.originA) * u;
  const double y = (r.originB - Geod_MercatorOrdinate(p.lat, r)) * u;
  if (r.params.u32(geod_slot::kMercatorWrapMode) == kGeodWrapEast &&
      Geod_MercatorAbscissa(r.params.f64(geod_slot::kMercatorWrapLongitude), r) > r.originA) {
    x -= Geod_MercatorAbscissa(2 * kPi, r) * u;
  }
  // Latitudes past the pole give no number; never hand one out as a point.
  if (!std::isfinite(x) || !std::isfinite(y)) return 1;
  plane->x = x;
  plane->y = y;
  return 0;
}

int mercatorGeoToPlane(const GeodGeoPoint& geo, GeodXY* plane, const GeodProjection& r) {
  if (!plane) return 1;
  GeodGeoPoint p = geo;
  Geod_RemoveOffset(&p, r);
  return mercatorPlaneOf(p, plane, r);
}

int mercatorPlaneToGeo(const GeodXY& plane, GeodGeoPoint* geo, const GeodProjection& r) {
  GeodXY mm;
  if (Geod_PlaneToMercator(plane, &mm, r) != 0) return 1;
  return Geod_MercatorInverse(mm, geo, r);
}

}  // namespace geod_detail

int Geod_InitMercator(double centreLat, double centreLon, double mainLat, double scale, double unitsPerMm,
                      const char* datum, double a, double inverseFlattening, GeodProjection* out) {
  if (!out) return 1;
  *out = GeodProjection{};
  GeodProjection& r = *out;
  if (!(std::fabs(centreLat) <= kGeodMercatorLimit)) return 2;
  // At or past the pole the true-scale latitude leaves no width to the map.
  if (!geod_detail::latitudeBelow(mainLat, kPi / 2)) return 2;
  if (geod_detail::resolveEllipsoid(datum, a, inverseFlattening, &a, &inverseFlattening) != 0) return 1;
  const double b = a * (1.0 - 1.0 / inverseFlattening);
  const double e = std::sqrt((a * a - b * b) / (a * a));

  r.params.setU32(geod_slot::kMercatorWrapMode, kGeodWrapNone);
  r.params.setF64(geod_slot::kMercatorEccentricity, e);
  r.params.setF64(geod_slot::kMercatorAxis, a);
  geod_detail::setRecordHeader(r, kGeodCodeRm, datum, scale, unitsPerMm, centreLat, centreLon);
  r.params.setF64(geod_slot::kMercatorMainLatitude, mainLat);
  r.initParam = mainLat;
  r.params.setF64(geod_slot::kMercatorUnitsPerRadian, Geod_MercatorUnitsPerRadian(scale, a, r));

  GeodXY origin;
  if (Geod_MercatorForward({centreLat, centreLon}, &origin, r) != 0) return 2;
  r.originA = origin.x;
  r.originB = origin.y;
  r.params.setF64(geod_slot::kMercatorOrdinate85, Geod_MercatorOrdinate(kGeodMercatorLimit, r));
  return 0;
}

double Geod_MercatorOrdinate(double lat, const GeodProjection& r) {
  return kOf(r) * geod_detail::isometricLatitude(lat, eOf(r));
}

double Geod_MercatorAbscissa(double lon, const GeodProjection& r) {
  const double k = kOf(r);
  const std::int32_t mode = r.params.i32(geod_slot::kMercatorWrapMode);
  if (mode > 1000) {
    const double wrapLon = r.params.f64(geod_slot::kMercatorWrapLongitude);
    double rel = lon - wrapLon;
    // Within a centimetre on the ground the point is the cut itself.
    if (std::fabs(rel) < 0.01 / axisOf(r)) rel = 0.0;
    Geod_Reduce2Pi(&rel);
    return (wrapLon + rel) * k;
  }
  if (mode > 0 && lon < 0.0) return k * (lon + 2 * kPi);
  if (mode < 0 && lon > 0.0) return k * (lon - 2 * kPi);
  return lon * k;
}

double Geod_MercatorLongitude(double abscissa, const GeodProjection& r) {
  const double k = kOf(r);
  if (k == 0.0) return kGeodNoValue;
  return Geod_WrappedLongitude(abscissa / k);
}

int Geod_MercatorForward(const GeodGeoPoint& geo, GeodXY* out, const GeodProjection& r) {
  if (!out) return 1;
  GeodGeoPoint p = geo;
  Geod_RemoveOffset(&p, r);
  if (!(std::fabs(p.lat) < kPi / 2)) return 1;
  out->x = Geod_MercatorAbscissa(p.lon, r);
  out->y = Geod_MercatorOrdinate(p.lat, r);
  return 0;
}

int Geod_MercatorInverse(const GeodXY& in, GeodGeoPoint* geo, const GeodProjection& r) {
  if (!geo || kOf(r) == 0.0) return 1;
  GeodGeoPoint p;
  p.lat = geod_detail::mercatorLatitude(in.y, kOf(r), eOf(r), r.unitsPerMm);
  p.lon = Geod_MercatorLongitude(in.x, r);
  Geod_AddOffset(&p, r);
  *geo = p;
  return 0;
}

int Geod_MercatorPlaneFromGeo(const GeodGeoPoint& geo, GeodXY* plane, const GeodProjection& r) {
  if (!plane) return 1;
  return geod_detail::mercatorPlaneOf(geo, plane, r);
}

double Geod_MercatorUnitsPerRadian(double scale, double a, const GeodProjection& r) {
  return unitsPerRadianAt(r.params.f64(geod_slot::kMercatorMainLatitude), scale, a, eOf(r));
}

int Geod_MercatorScaleRatio(const GeodGeoPoint& geo, double* ratio, const GeodProjection& r) {
  if (!ratio) return 1;
  const double k = kOf(r);
  if (r.code != kGeodCodeRm || !(k >= 0.1)) {
    *ratio = 1.0;
    return 0;
  }
  *ratio = unitsPerRadianAt(geo.lat, r.scale, axisOf(r), eOf(r)) / k;
  return 0;
}
