/*
 * Integer plane geometry in which orientation and intersection are worked out in wide integers,
 * while the distances go through double and are saturated on the way back. The corner test is
 * built on the signs of ch_Orientation. ch_LineIntersection returns nothing and leaves its answer
 * in a per-thread variable, so a caller must read it before the next call on that thread
 * overwrites it.
 */
#include "chart/geometry/predicates.h"

#include <algorithm>
#include <cmath>

#include "chart/model/exact_arith.h"

namespace exact = chart::model::exact;

constinit thread_local _xy_ ch_LastContactPoint = kChNullPoint;

std::int32_t ch_PointDistance(_xy_ a, _xy_ b) {
  const double dx = static_cast<double>(exact::diff(a.x, b.x));
  const double dy = static_cast<double>(exact::diff(a.y, b.y));
  return exact::saturate(std::trunc(std::sqrt(dx * dx + dy * dy)));
}

std::int32_t ch_PointSegmentDistance(_xy_ a, _xy_ b, _xy_ p) {
  const double abx = static_cast<double>(exact::diff(b.x, a.x));
  const double aby = static_cast<double>(exact::diff(b.y, a.y));
  const double apx = static_cast<double>(exact::diff(p.x, a.x));
  const double apy = static_cast<double>(exact::diff(p.y, a.y));
  const double lengthSquared = abx * abx + aby * aby;
  double t = 0.0;
  // Clamping t keeps the nearest point on the segment, and a zero length leaves t at 0, which
  // avoids the division and measures to a. With a=(0,0), b=(10,0), p=(13,4), t is 1.3 cut to 1 and
  // the distance is 5.
  if (lengthSquared > 0.0) t = std::clamp((abx * apx + aby * apy) / lengthSquared, 0.0, 1.0);
  const double dx = t * abx - apx;
  const double dy = t * aby - apy;
  return exact::saturate(std::trunc(std::sqrt(dx * dx + dy * dy) + 0.5));
}

int ch_Orientation(_xy_ a, _xy_ b, _xy_ c) {
  // Widened before multiplying, because the product of two 33-bit differences can exceed 64 bits.
  const exact::Wide left = exact::Wide{exact::diff(a.x, c.x)} * exact::diff(b.y, c.y);
  const exact::Wide right = exact::Wide{exact::diff(a.y, c.y)} * exact::diff(b.x, c.x);
  return left > right ? 1 : (left < right ? -1 : 0);
}

int ch_OrientationD(double ax, double ay, double bx, double by, double cx, double cy) {
  const double left = (ax - cx) * (by - cy);
  const double right = (ay - cy) * (bx - cx);
  return left > right ? 1 : (left < right ? -1 : 0);
}

int ch_PointInsideSegment(_xy_ a, _xy_ b, _xy_ c) {
  if (c == a || c == b) return 0;
  return ch_PointOnSegment(a, c, b);
}

void ch_LineIntersection(_xy_ p, _xy_ q, _xy_ r, _xy_ t) {
  // X = P + s (Q - P) with s = cross(R - P, T - R) / cross(Q - P, T - R),
  // formed as one exact fraction per coordinate and rounded once.
  const exact::Wide d1x = exact::diff(q.x, p.x), d1y = exact::diff(q.y, p.y);
  const exact::Wide d2x = exact::diff(t.x, r.x), d2y = exact::diff(t.y, r.y);
  const exact::Wide wx = exact::diff(r.x, p.x), wy = exact::diff(r.y, p.y);
  const exact::Wide denominator = d1x * d2y - d1y * d2x;
  if (denominator == 0) {
    ch_LastContactPoint = kChNullPoint;
    return;
  }
  const exact::Wide numerator = wx * d2y - wy * d2x;
  // With P=(0,0), Q=(1,1), R=(0,1), T=(1,0) the denominator is -2 and the numerator -1, so x is
  // 0.5 and rounds to 1.
  const exact::Wide x = exact::roundedQuotient(exact::Wide{p.x} * denominator + numerator * d1x, denominator);
  const exact::Wide y = exact::roundedQuotient(exact::Wide{p.y} * denominator + numerator * d1y, denominator);
  ch_LastContactPoint = {exact::clampToInt32(x), exact::clampToInt32(y)};
}

int ch_PointSideOfCorner(_xy_ a, _xy_ b, _xy_ c, _xy_ d) {
  const int s1 = ch_Orientation(a, b, d);
  const int s2 = ch_Orientation(b, c, d);
  const int turn = ch_Orientation(a, b, c);
  if (s1 == s2) return s1;
  if (s1 == turn) return s2;
  if (s1 == 0 && ch_PointInSegmentBox(a, d, b)) return s2;
  if (s2 == turn) return s1;
  if (s2 == 0 && ch_PointInSegmentBox(c, d, b)) return s1;
  return 0;
}
