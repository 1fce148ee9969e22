// Scrolling: moving a record's centre by a plane offset or so that a given
// point lands on a given plane position.

#include <cmath>

#include "support/geodesy/detail/mercator_ops.h"
#include "support/geodesy/detail/projection_kinds.h"
#include "support/geodesy/projection_ops.h"
#include "support/geodesy/detail/projection_math.h"

namespace {

using geod_detail::ProjectionFamily;

// floor(v + 0.5) as an int; false when it does not fit.
using geod_detail::nearestInt;

// Codes whose origin is the centre's intermediate point × 1000: carry it to
// the plane, add the offset, and come back through the inverse.
int shiftThroughStages(const geod_detail::ProjectionKind& kind, int dx, int dy, GeodProjection* r) {
  if (!kind.toPlane || !kind.fromPlane || !kind.inverse) return 1;
  GeodXY plane, mid;
  GeodGeoPoint centre;
  if (kind.toPlane({r->originA / 1000.0, r->originB / 1000.0}, &plane, *r) != 0) return 1;
  plane.x += dx;
  plane.y += dy;
  if (kind.fromPlane(plane, &mid, *r) != 0 || kind.inverse(mid, &centre, *r) != 0) return 1;
  r->centreLat = centre.lat;
  r->centreLon = centre.lon;
  r->originA = mid.x * 1000.0;
  r->originB = mid.y * 1000.0;
  return 0;
}

}  // namespace

int Geod_ShiftCentre(int dx, int dy, GeodProjection* r) {
  if (!r) return 1;
  const geod_detail::ProjectionKind* kind = geod_detail::findProjectionKind(r->code);
  if (!kind) return 1;
  switch (kind->family) {
    case ProjectionFamily::Metric:
    case ProjectionFamily::Azimuthal:
      return shiftThroughStages(*kind, dx, dy, r);
    case ProjectionFamily::Mercator:
      return geod_detail::mercatorShiftCentre(dx, dy, r);
    case ProjectionFamily::RasterMercator:
      return geod_detail::rasterShiftCentre(dx, dy, r);
    default:
      return 1;
  }
}

int Geod_MoveCentreTo(const GeodGeoPoint& point, const GeodXY& target, GeodProjection* r) {
  if (!r) return 1;
  if (r->code == kGeodCodeRm) return geod_detail::mercatorMoveCentreTo(point, target, r);
  if (r->code == kGeodCode2m) return geod_detail::mercator2MoveCentreTo(point, target, r);
  if (r->code == kGeodCodeSd || r->code == kGeodCodeCa) return 1;
  GeodXY plane;
  if (Geod_GeoToPlane(point, &plane, *r) != 0) return 1;
  int dX = 0, dY = 0;
  if (!nearestInt(plane.x - target.x, &dX) || !nearestInt(plane.y - target.y, &dY)) return 1;
  if (dX == 0 && dY == 0) return 0;
  return Geod_ShiftCentre(dX, dY, r);
}
