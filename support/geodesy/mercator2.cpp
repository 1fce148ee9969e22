// Mercator without wrapping (code 2m): the window-fitting and transform form
// of Rm. No geographic shift, no wrap, no 85° limit.

#include <cmath>
#include <numbers>

#include "support/geodesy/detail/mercator_ops.h"
#include "support/geodesy/detail/projection_ellipsoid.h"
#include "support/geodesy/mercator.h"
#include "support/geodesy/projection_slots.h"
#include "support/geodesy/detail/projection_math.h"

namespace {

using geod_detail::kIntLimit;
// Smallest shift of an origin that counts as a move. It is compared with originA and originB
// before they are multiplied by unitsPerMm, so it is not in plane units.
constexpr double kOriginTolerance = 1e-8;

using geod_detail::kOf;
using geod_detail::eOf;

// The latitude is not clamped here, so the ordinate keeps growing towards a pole; the range test
// in the forward transform is what stops it.
double ordinateOf(double lat, const GeodProjection& r) { return kOf(r) * geod_detail::isometricLatitude(lat, eOf(r)); }

// Reads the scale from the record, so the new scale or main latitude has to be stored before the
// call.
void deriveUnitsPerRadian(GeodProjection* r) {
  r->params.setF64(geod_slot::kMercatorUnitsPerRadian,
                   Geod_MercatorUnitsPerRadian(r->scale, r->params.f64(geod_slot::kMercatorAxis), *r));
}

}  // namespace

// Plane x grows east and y grows south, hence the swapped subtraction for y. The negated
// comparisons also turn NaN away, and plane is written only after both tests pass.
int Geod_Mercator2ToPlane(const GeodGeoPoint& geo, GeodXY* plane, const GeodProjection& r) {
  if (!plane) return 1;
  const double u = r.unitsPerMm;
  const double x = (kOf(r) * geo.lon - r.originA) * u;
  const double y = (r.originB - ordinateOf(geo.lat, r)) * u;
  if (!(std::fabs(x) <= kIntLimit) || !(std::fabs(y) <= kIntLimit)) return 1;
  plane->x = x;
  plane->y = y;
  return 0;
}

int Geod_PlaneToMercator2(const GeodXY& plane, GeodGeoPoint* geo, const GeodProjection& r) {
  if (!geo || r.unitsPerMm == 0.0) return 1;
  const double u = r.unitsPerMm;
  const double k = kOf(r);
  const double abscissa = plane.x / u + r.originA;
  const double ordinate = r.originB - plane.y / u;
  geo->lat = geod_detail::mercatorLatitude(ordinate, k, eOf(r), u);
  // With k at 0 the longitude becomes the largest double instead of a division by zero, and the
  // call still reports success.
  geo->lon = k == 0.0 ? 1.7976931348623157e308 : abscissa / k;
  return 0;
}

// Changes k but leaves both origins alone, so a point that must stay where it is has to be placed
// again afterwards, as fitMercator2 does.
int Geod_Mercator2SetMainLatitude(double mainLat, GeodProjection* r) {
  if (!r) return 1;
  if (!geod_detail::latitudeBelow(mainLat, std::numbers::pi / 2)) return 2;
  r->params.setF64(geod_slot::kMercatorMainLatitude, mainLat);
  r->initParam = mainLat;
  deriveUnitsPerRadian(r);
  return 0;
}

// Solves the forward transform for the origins that put geo at offset. With u = 10 and an offset
// of (50, 20), originA is k * lon - 5 and originB is the ordinate + 2. Returns 1 for a move, and 0
// for no move or an unusable record.
int Geod_Mercator2PlaceCentre(const GeodXY& offset, const GeodGeoPoint& geo, GeodProjection* r) {
  if (!r || r->unitsPerMm == 0.0) return 0;
  const double u = r->unitsPerMm;
  const double originB = ordinateOf(geo.lat, *r) + offset.y / u;
  const double originA = kOf(*r) * geo.lon - offset.x / u;
  const bool moved =
      std::fabs(originA - r->originA) > kOriginTolerance || std::fabs(originB - r->originB) > kOriginTolerance;
  r->originA = originA;
  r->originB = originB;
  if (!moved) return 0;
  GeodGeoPoint centre;
  if (Geod_PlaneToMercator2({0.0, 0.0}, &centre, *r) == 0) {
    r->centreLat = centre.lat;
    r->centreLon = centre.lon;
  }
  return 1;
}

int Geod_Mercator2SetScaleCentre(double scale, const GeodGeoPoint& geo, GeodProjection* r) {
  if (!r) return 0;
  bool changed = false;
  // A scale of 0 means keep the current one, and a difference below 1 is ignored.
  if (scale != 0.0 && std::fabs(r->scale - scale) >= 1.0) {
    r->scale = scale;
    deriveUnitsPerRadian(r);
    changed = true;
  }
  // Placed after the scale, because both origins are multiples of the k derived from it.
  const bool moved = Geod_Mercator2PlaceCentre({0.0, 0.0}, geo, r) != 0;
  return changed || moved ? 1 : 0;
}

namespace geod_detail {

int mercator2SetScale(GeodProjection* r) {
  deriveUnitsPerRadian(r);
  return 0;
}

int mercator2SetCentre(const GeodGeoPoint& centre, GeodProjection* r) {
  Geod_Mercator2PlaceCentre({0.0, 0.0}, centre, r);
  return 0;
}

// The point goes to the target; then whatever now lies at plane (0, 0) is the
// centre.
int mercator2MoveCentreTo(const GeodGeoPoint& point, const GeodXY& target, GeodProjection* r) {
  Geod_Mercator2PlaceCentre(target, point, r);
  GeodGeoPoint centre;
  if (Geod_PlaneToMercator2({0.0, 0.0}, &centre, *r) != 0) return 1;
  Geod_Mercator2PlaceCentre({0.0, 0.0}, centre, r);
  // Written here as well, because Geod_Mercator2PlaceCentre skips the centre when the origins move
  // by no more than the tolerance.
  r->centreLat = centre.lat;
  r->centreLon = centre.lon;
  return 0;
}

}  // namespace geod_detail
