// The geographic bounds of a plane rectangle, by projection.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "support/geodesy/angles.h"
#include "support/geodesy/projection_extents.h"
#include "support/geodesy/projection_ops.h"
#include "support/geodesy/projection_slots.h"
#include "support/geodesy/detail/projection_math.h"

namespace {

using geod_detail::kPi;
// Ten steps give eleven points per edge, both ends included.
constexpr int kEdgeSteps = 10;
// Sides no longer than this make polarBounds refuse the rectangle before it divides by them.
constexpr double kFlat = 1e-10;
// The order is north, west, south, east, as in each box built here.
constexpr GeodGeoBox kWorld{kPi / 2, kGeodWorldWest, -kPi / 2, kPi};

// A longitude arc from west eastwards to east that grows, point by point, on
// the side where it has to grow less.
struct Arc {
  double west = 0.0;
  double east = 0.0;
  // Has to come before the first add; otherwise the arc would grow from longitude 0.
  void start(double lon) { west = east = lon; }
  // An arc from 170° to -170° that receives -160° would have to grow 330° on the west but 10° on
  // the east, so east moves. The result depends on the order of the points, which is why edges are
  // walked in small steps.
  void add(double lon) {
    if (Geod_LongitudeInRange(lon, west, east)) return;
    if (Geod_NormalizeAngle2Pi(west - lon) < Geod_NormalizeAngle2Pi(lon - east)) {
      west = lon;
    } else {
      east = lon;
    }
  }
};

// The corners run round the rectangle, so neighbours in the array share an edge. sampledBounds
// walks them as edges, and cornerBounds picks them by index.
void corners(const GeodPlaneRect& rect, GeodXY c[4]) {
  c[0] = {rect.x1, rect.y1};
  c[1] = {rect.x2, rect.y1};
  c[2] = {rect.x2, rect.y2};
  c[3] = {rect.x1, rect.y2};
}

// The northmost and southmost latitudes of the four corners.
void latitudeSpan(const GeodGeoPoint c[4], double* north, double* south) {
  *north = *south = c[0].lat;
  for (int i = 0; i < 4; ++i) {
    *north = std::max(*north, c[i].lat);
    *south = std::min(*south, c[i].lat);
  }
}

// The east and west longitudes are read from the two corners that face east
// and west under the record's rotation.
int cornerBounds(const GeodPlaneRect& rect, GeodGeoBox* out, const GeodProjection& r) {
  GeodGeoPoint c[4];
  if (Geod_PlaneCornersToGeo(rect, c, r) != 0) return 1;
  double north, south;
  latitudeSpan(c, &north, &south);
  const double rho = Geod_NormalizeAngle2Pi(r.rotation);
  // These starting values serve the last quarter turn, from 270° up; the branches below replace
  // them for the other three. A rotation of 100° takes corner 0 as east and corner 2 as west.
  int east = 2, west = 0;
  if (rho < kPi / 2) {
    east = 1, west = 3;
  } else if (rho < kPi) {
    east = 0, west = 2;
  } else if (rho < 4.71238898038469) {
    east = 3, west = 1;
  }
  *out = {north, c[west].lon, south, c[east].lon};
  if (r.code == kGeodCodeRm) {
    // A rectangle at least one world wide would get corner longitudes that have wrapped round and
    // describe too narrow an arc, so the full range replaces them.
    const double world = 2 * kPi * r.params.f64(geod_slot::kMercatorUnitsPerRadian) * r.unitsPerMm;
    if (rect.x2 - rect.x1 >= world) out->lon1 = kWorld.lon1, out->lon2 = kWorld.lon2;
  } else if (r.code == kGeodCodeSd) {
    if (rect.x2 - rect.x1 >= 360.0 * r.originA / r.originB) out->lon1 = kWorld.lon1, out->lon2 = kWorld.lon2;
  }
  return 0;
}

// Conic planes bend their parallels: the edges are walked, not just the
// corners taken.
int sampledBounds(const GeodPlaneRect& rect, GeodGeoBox* out, const GeodProjection& r) {
  GeodXY c[4];
  corners(rect, c);
  Arc arc;
  double north = 0.0, south = 0.0;
  bool first = true;
  for (int edge = 0; edge < 4; ++edge) {
    const GeodXY& a = c[edge];
    const GeodXY& b = c[(edge + 1) % 4];
    for (int i = 0; i <= kEdgeSteps; ++i) {
      const GeodXY p{a.x + (b.x - a.x) * i / kEdgeSteps, a.y + (b.y - a.y) * i / kEdgeSteps};
      GeodGeoPoint g;
      if (Geod_PlaneToGeo(p, &g, r) != 0) return 1;
      // The first sample seeds the arc and both latitudes, so the zeros they were declared with
      // never enter the bounds.
      if (first) {
        arc.start(g.lon);
        north = south = g.lat;
        first = false;
      }
      arc.add(g.lon);
      north = std::max(north, g.lat);
      south = std::min(south, g.lat);
    }
  }
  *out = {north, arc.west, south, arc.east};
  return 0;
}

// Reports success in every case: if a corner or an edge sample has no geographic position, the
// whole world stands as the bounds.
int azimuthalBounds(const GeodPlaneRect& rect, GeodGeoBox* out, const GeodProjection& r) {
  *out = kWorld;
  GeodGeoPoint c[4];
  if (Geod_PlaneCornersToGeo(rect, c, r) != 0) return 0;
  GeodGeoBox sampled;
  if (sampledBounds(rect, &sampled, r) == 0) *out = sampled;
  return 0;
}

int polarBounds(const GeodPlaneRect& rect, GeodGeoBox* out, const GeodProjection& r) {
  GeodGeoPoint c[4];
  if (Geod_PlaneCornersToGeo(rect, c, r) != 0) return 1;
  double north, south;
  latitudeSpan(c, &north, &south);
  const double width = rect.x2 - rect.x1, height = rect.y2 - rect.y1;
  if (!(std::fabs(width) > kFlat) || !(std::fabs(height) > kFlat)) return 2;
  const bool northern = r.params.u32(geod_slot::kStereoHemisphere) != 0;
  GeodXY pole;
  if (Geod_PoleToPlane(&pole, r)) {
    // The pole's place as a fraction of each side: x = 50 between 0 and 200 gives 0.25. Dividing
    // by the signed width and height keeps this right when a side runs backwards.
    const double u = (pole.x - rect.x1) / width, v = (pole.y - rect.y1) / height;
    // With the pole inside, each longitude occurs and the latitude reaches the pole, so only the
    // side away from the pole comes from the corners.
    if (u >= 0.0 && u <= 1.0 && v >= 0.0 && v <= 1.0) {
      *out = northern ? GeodGeoBox{kPi / 2, kWorld.lon1, south, kWorld.lon2}
                      : GeodGeoBox{north, kWorld.lon1, -kPi / 2, kWorld.lon2};
      return 0;
    }
  }
  Arc arc;
  arc.start(c[0].lon);
  for (const GeodGeoPoint& p : c) arc.add(p.lon);
  double limit = 0.0;
  // Parallels are circles on this plane, so the middle of an edge can lie nearer the pole than
  // both its ends. The limit can only widen the corner latitudes, never narrow them.
  if (Geod_PolarLatitudeLimit(rect, r, &limit) == 0) {
    if (northern && limit > north) north = limit;
    if (!northern && limit < south) south = limit;
  }
  *out = {north, arc.west, south, arc.east};
  return 0;
}

}  // namespace

// Stops at the first corner that fails, with the earlier entries of out already overwritten.
int Geod_PlaneCornersToGeo(const GeodPlaneRect& rect, GeodGeoPoint out[4], const GeodProjection& r) {
  if (!out) return 1;
  GeodXY c[4];
  corners(rect, c);
  for (int i = 0; i < 4; ++i) {
    if (Geod_PlaneToGeo(c[i], &out[i], r) != 0) return 1;
  }
  return 0;
}

int Geod_PlaneRectToGeo(const GeodPlaneRect& rect, GeodGeoBox* out, const GeodProjection& r) {
  if (!out) return 1;
  switch (r.code) {
    case kGeodCodeBl:
    case kGeodCodeCp:
      return sampledBounds(rect, out, r);
    case kGeodCodeSl:
      return azimuthalBounds(rect, out, r);
    case kGeodCodeTs:
      return polarBounds(rect, out, r);
    default:
      return cornerBounds(rect, out, r);
  }
}

// The rectangle spans plane (0, 0) to the given point.
int Geod_PlaneExtentToGeo(const GeodXY& point, GeodGeoBox* out, const GeodProjection& r) {
  return Geod_PlaneRectToGeo({0.0, 0.0, point.x, point.y}, out, r);
}
