// The box in one projection's plane of a rectangle of another.

#include <algorithm>
#include <cmath>

#include "support/geodesy/projection_extents.h"
#include "support/geodesy/projection_ops.h"
#include "support/geodesy/projection_transform.h"

namespace {

// Counts inner points only: dividing by one more than this puts them at 1/51 to 50/51 of the
// diagonal, as the corners are already in the box.
constexpr int kDiagonalPoints = 50;

double distance(const GeodXY& a, const GeodXY& b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

// Starts from the box of the two transformed corners and widens it for projections where the
// diagonal's image can leave that box. On failure *box is left untouched.
int Geod_TransformRectBounds(const GeodXY& p1, const GeodXY& p2, const GeodProjection& s, const GeodProjection& t,
                             GeodPlaneRect* box) {
  if (!box) return 1;
  GeodTransformFunction f = nullptr;
  GeodTransform transform;
  if (Geod_MakeTransform(s, t, &f, &transform) != 0) return 1;
  GeodXY q1, q2;
  if (f(p1, &q1, &transform) != 0 || f(p2, &q2, &transform) != 0) return 1;
  // The transform may swap the order of the corners, so each side is chosen anew.
  GeodPlaneRect b{std::min(q1.x, q2.x), std::min(q1.y, q2.y), std::max(q1.x, q2.x), std::max(q1.y, q2.y)};
  // A placeholder well above the limit below, so that only an Rm source can take the early return.
  double width = 1000.0;
  if (s.code == kGeodCodeRm) {
    width = p2.x - p1.x;
  } else {
    GeodGeoPoint g;
    // The position in g is not used; the calls only make sure that both corners can be converted.
    if (Geod_PlaneToGeo(p1, &g, s) != 0 || Geod_PlaneToGeo(p2, &g, s) != 0) return 1;
  }
  if (std::fabs(width) < 1.0) {
    *box = b;
    return 0;
  }
  GeodXY pole;
  // A polar target: the segment's image passes nearer the pole than its ends.
  if (t.code == kGeodCodeTs && Geod_PoleToPlane(&pole, t)) {
    double d = 0.0;
    if (Geod_PointSegmentDistance(q1, pole, q2, 0.0, &d, nullptr) == 0) {
      // With the ends 100 and 80 from the pole and a nearest distance of 30, each side moves out
      // by 70.
      const double grow = std::max(distance(q1, pole), distance(q2, pole)) - d;
      b = {b.x1 - grow, b.y1 - grow, b.x2 + grow, b.y2 + grow};
    }
  }
  if (s.code == kGeodCodeSl || t.code == kGeodCodeBl || t.code == kGeodCodeCp) {
    for (int k = 1; k <= kDiagonalPoints; ++k) {
      const GeodXY p{p1.x + k * (p2.x - p1.x) / (kDiagonalPoints + 1), p1.y + k * (p2.y - p1.y) / (kDiagonalPoints + 1)};
      GeodXY q;
      // One point that cannot be transformed fails the whole call, rather than leaving a box that
      // misses it.
      if (f(p, &q, &transform) != 0) return 1;
      Geod_ExtendBox(q, b, &b);
    }
  }
  // A polar source: the point of the segment as far from the pole as its far
  // end, measured from p1 towards p2.
  if (s.code == kGeodCodeTs && Geod_PoleToPlane(&pole, s)) {
    double d = 0.0;
    const double length = distance(p1, p2);
    // Coinciding corners have length 0, which would divide by zero below.
    if (Geod_PointSegmentDistance(p1, pole, p2, 0.0, &d, nullptr) == 0 && length > 0.0) {
      const double reach = std::max(distance(p1, pole), distance(p2, pole));
      const double along = std::sqrt(reach * reach - d * d);
      // Rounding can push the difference under the root just below zero; the root is then NaN and
      // no point is added.
      if (std::isfinite(along)) {
        const GeodXY p{p1.x + (p2.x - p1.x) * along / length, p1.y + (p2.y - p1.y) * along / length};
        GeodXY q;
        if (f(p, &q, &transform) != 0) return 1;
        Geod_ExtendBox(q, b, &b);
      }
    }
  }
  *box = b;
  return 0;
}
