// Poles of the polar stereographic record, the visible hemisphere of the
// azimuthal one.

#include <cmath>
#include <cstdint>
#include <numbers>

#include "support/geodesy/lambert_azimuthal.h"
#include "support/geodesy/projection_extents.h"
#include "support/geodesy/projection_ops.h"
#include "support/geodesy/projection_slots.h"
#include "support/geodesy/projection_stages.h"
#include "support/geodesy/detail/projection_math.h"

namespace {

using geod_detail::kPi;
// In millimetres, so that dividing by the scale denominator gives map millimetres directly.
constexpr double kEarthRadiusMm = 6.3667071e9;
constexpr double kNoDistance = 1e40;

bool northRecord(const GeodProjection& r) { return r.params.u32(geod_slot::kStereoHemisphere) != 0; }

// Saturates at the 32-bit limits, so a disc edge far off the window stays on its own side instead
// of wrapping round.
std::int32_t toInt(std::int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(v);
}

}  // namespace

// Ground millimetres over the scale denominator are map millimetres, and unitsPerMm turns those
// into plane units: at 1:1000000 with 10 units per mm, 6366.7071 mm become 63667.071 units.
double Geod_EarthRadiusUnits(const GeodProjection& r) { return r.unitsPerMm * kEarthRadiusMm / r.scale; }

// Success is 1 here, the reverse of the conversion calls. The pole goes through Geod_GeoToPlane,
// so the record's rotation is included, and plane is written only on success.
int Geod_PoleToPlane(GeodXY* plane, const GeodProjection& r) {
  if (!plane || r.code != kGeodCodeTs) return 0;
  GeodXY p;
  if (Geod_GeoToPlane({northRecord(r) ? kPi / 2 : -kPi / 2, 0.0}, &p, r) != 0) return 0;
  *plane = p;
  return 1;
}

// The azimuthal hemisphere about the centre reaches sqrt(2)·R from it on the
// projection's own plane (metres); the pole is visible when it lies within.
int Geod_PoleInside(GeodXY* plane, const GeodProjection& r, int* hemisphere, int which) {
  if (r.code == kGeodCodeSl) {
    // With which = 2 a centre exactly on the equator counts as northern.
    const bool north = which == 0 || (which == 2 && r.centreLat >= 0.0);
    if (hemisphere) *hemisphere = north ? 1 : 0;
    GeodXY mid, p;
    if (Geod_AzimuthalForward({north ? kPi / 2 : -kPi / 2, r.centreLon}, &mid, r) != 0 ||
        Geod_AzimuthalToPlane(mid, &p, r) != 0)
      return 0;
    if (plane) *plane = p;
    // Measured on the intermediate point, so scale does not enter. With the centre at 60° north,
    // the north pole is 30° away, 2R·sin 15° = 0.52R, and visible; the south pole, at 150°, would
    // be at 1.93R and is not. plane is already filled in either case.
    return std::hypot(mid.x, mid.y) <= std::sqrt(2.0) * r.params.f64(geod_slot::kAzimuthalRadius) ? 1 : 0;
  }
  if (r.code == kGeodCodeTs) {
    const bool north = northRecord(r);
    if (hemisphere) *hemisphere = north ? 1 : 0;
    // Asking for the opposite pole gives 0, though hemisphere already names the record's own.
    const bool own = which == 2 || (which == 0 && north) || (which == 1 && !north);
    if (!own) return 0;
    GeodXY p;
    if (Geod_PoleToPlane(&p, r) == 0) return 0;
    if (plane) *plane = p;
    return 1;
  }
  return 0;
}

int Geod_PolarLatitudeLimit(const GeodPlaneRect& rect, const GeodProjection& r, double* lat) {
  GeodXY pole;
  if (Geod_PoleToPlane(&pole, r) == 0) return -1;
  const GeodXY c[4] = {{rect.x1, rect.y1}, {rect.x2, rect.y1}, {rect.x2, rect.y2}, {rect.x1, rect.y2}};
  double nearest = kNoDistance;
  for (int i = 0; i < 4; ++i) {
    double d = kNoDistance;
    Geod_PointSegmentDistance(c[i], pole, c[(i + 1) % 4], 0.0, &d, nullptr);
    if (d < nearest) nearest = d;
  }
  // Still the start value when no edge gave a smaller distance; a NaN distance also fails the
  // comparison above.
  if (nearest == kNoDistance) return 1;
  GeodGeoPoint geo;
  // On a polar stereographic plane latitude depends only on the distance from the pole, so
  // stepping along x serves for whichever edge was nearest.
  if (Geod_PlaneToGeo({pole.x + nearest, pole.y}, &geo, r) != 0) return 1;
  if (lat) *lat = geo.lat;
  return 0;
}

int Geod_AzimuthalDiscRect(const GeodProjection& r, const GeodIntPoint& a, const GeodIntPoint& b, GeodIntRect* out) {
  const double radius = std::floor(std::sqrt(2.0) * Geod_EarthRadiusUnits(r) + 0.5);
  // Widened to 64 bits before adding, because the sum of two 32-bit coordinates can overflow.
  const std::int64_t cx = (std::int64_t{a.x} + b.x) / 2;
  const std::int64_t cy = (std::int64_t{a.y} + b.y) / 2;
  // Half the window's diagonal, the distance from its centre to a corner. An 800 × 600 window
  // gives 500, so a radius of 499 yields a rectangle and 500 does not.
  const double half = std::floor(std::hypot((static_cast<double>(b.x) - a.x) / 2, (static_cast<double>(b.y) - a.y) / 2) + 0.5);
  // A disc as large as the window (or a record without a size) clips nothing.
  if (!(radius < half) || !out) return 0;
  // The radius is below half a window diagonal here, so it cannot exceed the 64-bit range. About
  // (400, 300) a radius of 100 gives left 298, top 198, right 503, bottom 403.
  const auto r64 = static_cast<std::int64_t>(radius);
  *out = {toInt(cx - r64 - 2), toInt(cy - r64 - 2), toInt(cx + r64 + 3), toInt(cy + r64 + 3)};
  return 1;
}

int Geod_AzimuthalDiscRectIfSl(const GeodProjection& r, const GeodIntPoint& a, const GeodIntPoint& b,
                               GeodIntRect* out) {
  if (r.code != kGeodCodeSl) return 0;
  return Geod_AzimuthalDiscRect(r, a, b, out);
}
