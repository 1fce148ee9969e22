// Geographic grids (Sd, Ca, 2d).

#include "support/geodesy/geographic_grid.h"

#include <cmath>
#include <numbers>

#include "support/geodesy/angles.h"
#include "support/geodesy/projection_slots.h"
#include "support/geodesy/projection_stages.h"
#include "support/geodesy/detail/projection_math.h"

namespace {

// Converts geographic radians to a plane counted in degrees from the record's centre and back,
// scaling each axis by its own multiplier and divisor. The initialiser stores those factors, and
// the conversions only read them. The Sd pair removes the geographic shift on the way to the plane
// and adds it on the way back. The Ca pair checks the factors and then hands over to Sd, while the
// 2d pair repeats the arithmetic with neither shift nor wrapping. A conversion that fails leaves
// its output untouched.
constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;
constexpr double kRadiansPerDegree = 0.017453292519943295;
using geod_detail::kIntLimit;
constexpr double kMinFactor = 1e-20;
// A longitude this close to the cut (about a centimetre) lies on it.
constexpr double kOnTheCut = 1.567398119122257e-9;

// Comparisons with NaN are false, so a NaN or an infinity caused by a zero divisor fails here just
// like an overflow.
bool inIntRange(const GeodXY& p) { return std::fabs(p.x) <= kIntLimit && std::fabs(p.y) <= kIntLimit; }

bool isFinite(const GeodGeoPoint& p) { return std::isfinite(p.lat) && std::isfinite(p.lon); }

// Ca is the grid with one factor for both axes and no divisors.
bool isSquareGrid(const GeodProjection& r) {
  // The comparison is exact and looks at the stored factors, not their ratio: multipliers of 2
  // with divisors of 2 are refused, although they scale like 1 and 1.
  return r.originA == r.initScale && r.unitsPerMm == 1.0 && r.originB == 1.0;
}

}  // namespace

int Geod_InitNoProjection(double centreLat, double centreLon, double latMultiplier, double latDivisor,
                          double lonMultiplier, double lonDivisor, double scale, double /*unitsPerMm*/,
                          const char* datum, GeodProjection* out) {
  if (!out) return 1;
  *out = GeodProjection{};
  GeodProjection& r = *out;
  r.scale = scale;
  r.code = r.initCode = kGeodCodeSd;
  geodSetDatum(&r, datum);
  r.initScale = latMultiplier;
  r.unitsPerMm = latDivisor;
  r.centreLat = r.initCentreLat = centreLat;
  r.centreLon = r.initCentreLon = centreLon;
  r.originA = lonMultiplier;
  r.originB = lonDivisor;
  // Written as negated comparisons so that NaN and negative factors are reported along with tiny
  // ones.
  const bool tooSmall = !(latMultiplier > kMinFactor) || !(latDivisor > kMinFactor) ||
                        !(lonMultiplier > kMinFactor) || !(lonDivisor > kMinFactor);
  return tooSmall ? 1 : 0;
}

int Geod_GeographicToPlane(const GeodGeoPoint& geo, GeodXY* plane, const GeodProjection& r) {
  if (!plane) return 1;
  GeodGeoPoint p = geo;
  Geod_RemoveOffset(&p, r);
  const double cut = r.params.f64(geod_slot::kGridWrapLongitude);
  // Zero stands for no cut, so a cut at longitude 0 cannot be expressed.
  if (cut != 0.0) {
    double rel = p.lon - cut;
    // A point that rounding left just west of the cut would otherwise be carried a full turn to
    // the far edge of the map.
    if (std::fabs(rel) < kOnTheCut) rel = 0.0;
    Geod_Reduce2Pi(&rel);
    p.lon = cut + rel;
  }
  // With originA 2 and originB 4, a point 3° east of the centre gets x = 3 · 2 ÷ 4 = 1.5.
  const GeodXY out{Geod_WrappedLongitude(p.lon - r.centreLon) * kDegreesPerRadian * r.originA / r.originB,
                   (p.lat - r.centreLat) * kDegreesPerRadian * r.initScale / r.unitsPerMm};
  if (!inIntRange(out)) return 1;
  *plane = out;
  return 0;
}

int Geod_PlaneToGeographic(const GeodXY& plane, GeodGeoPoint* geo, const GeodProjection& r) {
  if (!geo) return 1;
  const GeodGeoPoint raw{r.unitsPerMm / r.initScale * plane.y * kRadiansPerDegree + r.centreLat,
                         r.originB * plane.x / r.originA * kRadiansPerDegree + r.centreLon};
  // A record with a zero multiplier maps the whole plane nowhere; reducing
  // the infinite angle would make it look like a point.
  if (!isFinite(raw)) return 1;
  GeodGeoPoint p{Geod_NormalizeLatitude(raw.lat), Geod_WrappedLongitude(raw.lon)};
  // The forward removes the shift first, so here it goes on last, after the angles have been
  // reduced.
  Geod_AddOffset(&p, r);
  *geo = p;
  return 0;
}

int Geod_CaToPlane(const GeodGeoPoint& geo, GeodXY* plane, const GeodProjection& r) {
  if (!isSquareGrid(r)) return 1;
  return Geod_GeographicToPlane(geo, plane, r);
}

int Geod_PlaneToCa(const GeodXY& plane, GeodGeoPoint* geo, const GeodProjection& r) {
  if (!isSquareGrid(r)) return 1;
  return Geod_PlaneToGeographic(plane, geo, r);
}

int Geod_DegreesToPlane(const GeodGeoPoint& geo, GeodXY* plane, const GeodProjection& r) {
  if (!plane) return 1;
  // The difference is taken as it stands: with factors of 1 and a centre at 179°, longitude −179°
  // lands at x = −358, not 2.
  const GeodXY out{(geo.lon - r.centreLon) * kDegreesPerRadian * r.originA / r.originB,
                   (geo.lat - r.centreLat) * kDegreesPerRadian * r.initScale / r.unitsPerMm};
  if (!inIntRange(out)) return 1;
  *plane = out;
  return 0;
}

int Geod_PlaneToDegrees(const GeodXY& plane, GeodGeoPoint* geo, const GeodProjection& r) {
  if (!geo) return 1;
  const GeodGeoPoint p{r.unitsPerMm * plane.y / r.initScale * kRadiansPerDegree + r.centreLat,
                       r.originB * plane.x / r.originA * kRadiansPerDegree + r.centreLon};
  if (!isFinite(p)) return 1;
  *geo = p;
  return 0;
}
