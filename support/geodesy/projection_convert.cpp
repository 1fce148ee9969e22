// Whole conversions: the code's stages, then the rotation about its pivot.

#include "support/geodesy/detail/plane_rotation.h"
#include "support/geodesy/detail/projection_kinds.h"
#include "support/geodesy/projection_ops.h"

namespace {

// The pivot's two coordinates sit in neighbouring 8-byte slots, the first at offset.
GeodXY pivotAt(const GeodProjection& r, int offset) { return {r.params.f64(offset), r.params.f64(offset + 8)}; }

// A kind with a direct forward uses it alone; otherwise both stages must exist. Any nonzero stage
// result is folded to 1, so the stages' own codes do not reach the caller.
int geoToPlaneOf(const geod_detail::ProjectionKind& kind, const GeodGeoPoint& geo, GeodXY* p,
                 const GeodProjection& r) {
  if (kind.directForward) return kind.directForward(geo, p, r) != 0 ? 1 : 0;
  GeodXY mid;
  if (!kind.forward || !kind.toPlane) return 1;
  return kind.forward(geo, &mid, r) != 0 || kind.toPlane(mid, p, r) != 0 ? 1 : 0;
}

int planeToGeoOf(const geod_detail::ProjectionKind& kind, const GeodXY& p, GeodGeoPoint* g,
                 const GeodProjection& r) {
  if (kind.directInverse) return kind.directInverse(p, g, r) != 0 ? 1 : 0;
  GeodXY mid;
  if (!kind.fromPlane || !kind.inverse) return 1;
  // The stages of the forward in reverse order; the short circuit keeps mid from being used when
  // the first one fails.
  return kind.fromPlane(p, &mid, r) != 0 || kind.inverse(mid, g, r) != 0 ? 1 : 0;
}

}  // namespace

namespace geod_detail {

// Stops before the rotation and does not test the kind's converted flag, unlike Geod_GeoToPlane.
// plane keeps its old value on failure.
int stagesGeoToPlane(const GeodGeoPoint& geo, GeodXY* plane, const GeodProjection& r) {
  const ProjectionKind* kind = findProjectionKind(r.code);
  GeodXY p;
  if (!plane || !kind || geoToPlaneOf(*kind, geo, &p, r) != 0) return 1;
  *plane = p;
  return 0;
}

int stagesPlaneToGeo(const GeodXY& plane, GeodGeoPoint* geo, const GeodProjection& r) {
  const ProjectionKind* kind = findProjectionKind(r.code);
  GeodGeoPoint g;
  if (!geo || !kind || planeToGeoOf(*kind, plane, &g, r) != 0) return 1;
  *geo = g;
  return 0;
}

}  // namespace geod_detail

int Geod_GeoToPlane(const GeodGeoPoint& geo, GeodXY* plane, const GeodProjection& r) {
  const geod_detail::ProjectionKind* kind = geod_detail::findProjectionKind(r.code);
  if (!plane || !kind || !kind->converted) return 1;
  GeodXY p;
  if (geoToPlaneOf(*kind, geo, &p, r) != 0) return 1;
  *plane = p;
  if (r.rotation == 0.0) return 0;
  // Parameter slots start at offset 48, so 0 can stand for "no pivot". plane already holds the
  // unrotated point when this returns 1, so callers must check the result.
  if (kind->forwardPivot == 0) return 1;
  *plane = geod_detail::rotate(p, pivotAt(r, kind->forwardPivot), r.rotation);
  return 0;
}

int Geod_PlaneToGeo(const GeodXY& plane, GeodGeoPoint* geo, const GeodProjection& r) {
  const geod_detail::ProjectionKind* kind = geod_detail::findProjectionKind(r.code);
  if (!geo || !kind || !kind->converted) return 1;
  GeodXY p = plane;
  // The forward rotates last, so the inverse must undo the rotation first, before the stages see
  // the point. It has its own pivot offset, and geo stays untouched on every failure.
  if (r.rotation != 0.0) {
    if (kind->inversePivot == 0) return 1;
    p = geod_detail::unrotate(p, pivotAt(r, kind->inversePivot), r.rotation);
  }
  GeodGeoPoint g;
  if (planeToGeoOf(*kind, p, &g, r) != 0) return 1;
  *geo = g;
  return 0;
}
