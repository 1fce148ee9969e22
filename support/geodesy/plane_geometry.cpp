// Small plane and longitude geometry of the extents.

#include <algorithm>
#include <cmath>

#include "support/geodesy/angles.h"
#include "support/geodesy/projection_extents.h"

namespace {

constexpr double kMinSegment = 1e-6;

}  // namespace

// Both angles are measured eastwards from west, so a range across 180° works. From 170° to -170°
// the width is 20°: 175° is 5° in and inside, 160° is 350° in and outside.
int Geod_LongitudeInRange(double lon, double west, double east) {
  return Geod_NormalizeAngle2Pi(lon - west) <= Geod_NormalizeAngle2Pi(east - west) ? 1 : 0;
}

void Geod_ExtendBox(const GeodXY& p, const GeodPlaneRect& box, GeodPlaneRect* out) {
  if (!out) return;
  *out = {std::min(box.x1, p.x), std::min(box.y1, p.y), std::max(box.x2, p.x), std::max(box.y2, p.y)};
}

int Geod_PointSegmentDistance(const GeodXY& a, const GeodXY& p, const GeodXY& b, double minLength, double* distance,
                              GeodXY* foot) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double length = std::hypot(dx, dy);
  const GeodXY mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
  // A segment that is too short, or of NaN length, is treated as its midpoint.
  if (!(length >= std::max(kMinSegment, minLength))) {
    if (distance) *distance = std::hypot(mid.x - p.x, mid.y - p.y);
    if (foot) *foot = mid;
    return 1;
  }
  const double px = p.x - a.x, py = p.y - a.y;
  const double t = (px * dx + py * dy) / (length * length);
  const GeodXY f{a.x + t * dx, a.y + t * dy};
  if (distance) *distance = std::fabs(dx * py - dy * px) / length;
  if (foot) *foot = f;
  // A foot beyond either end gives 2, and the distance stays that to the endless line. For (0, 0)
  // to (10, 0) and p = (13, 4), the foot is (13, 0) and the distance 4.
  return std::hypot(f.x - mid.x, f.y - mid.y) > length / 2 ? 2 : 0;
}
