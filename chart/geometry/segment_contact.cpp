#include <algorithm>

#include "chart/geometry/predicates.h"

namespace {

bool boxesOverlap(_xy_ p, _xy_ q, _xy_ r, _xy_ t) {
  if (std::max(p.x, q.x) < std::min(r.x, t.x) || std::max(r.x, t.x) < std::min(p.x, q.x)) return false;
  return !(std::max(p.y, q.y) < std::min(r.y, t.y) || std::max(r.y, t.y) < std::min(p.y, q.y));
}

// R and T strictly on opposite sides of the line P-Q: that line meets segment
// 2 in one interior point X; where X lies on segment 1 decides the code.
int crossingOfLine(_xy_ p, _xy_ q, _xy_ r, _xy_ t, int sideR) {
  const int sideQ = ch_Orientation(r, t, q);
  if (sideQ == 0) return kChContactQInside2;  // X = Q
  if (sideQ == -sideR) return 0;              // X lies beyond Q
  const int sideP = ch_Orientation(r, t, p);
  if (sideP == 0) return kChContactPInside2;  // X = P
  return sideP == -sideQ ? kChContactCrossing : 0;
}

// Exactly one end of segment 2 on the line P-Q: the bit naming that touch.
int endOnLine(_xy_ p, _xy_ q, _xy_ end, int equalsQ, int equalsP, int inside1) {
  if (end == q) return equalsQ;
  if (end == p) return equalsP;
  return ch_PointInsideSegment(p, q, end) ? inside1 : 0;
}

// Both segments on one line: the union of every touch and containment.
int collinearContacts(_xy_ p, _xy_ q, _xy_ r, _xy_ t) {
  int code = 0;
  if (ch_PointInsideSegment(p, q, r)) code |= kChContactRInside1;
  else code |= (r == p ? kChContactPEqualsR : 0) | (r == q ? kChContactQEqualsR : 0);
  if (ch_PointInsideSegment(p, q, t)) code |= kChContactTInside1;
  else code |= (t == p ? kChContactPEqualsT : 0) | (t == q ? kChContactQEqualsT : 0);
  if (ch_PointInsideSegment(r, t, p)) code |= kChContactPInside2;
  else code |= (p == r ? kChContactPEqualsR : 0) | (p == t ? kChContactPEqualsT : 0);
  if (ch_PointInsideSegment(r, t, q)) code |= kChContactQInside2;
  else code |= (q == r ? kChContactQEqualsR : 0) | (q == t ? kChContactQEqualsT : 0);
  return code;
}

}  // namespace

int ch_SegmentsCross(_xy_ p, _xy_ q, _xy_ r, _xy_ t) {
  if (!boxesOverlap(p, q, r, t)) return 0;
  const int sideR = ch_Orientation(p, q, r);
  const int sideT = ch_Orientation(p, q, t);
  if (sideR != 0 && sideR == sideT) return 0;
  if (sideR != 0 && sideT != 0) return crossingOfLine(p, q, r, t, sideR);
  if (sideR == 0 && sideT != 0)
    return endOnLine(p, q, r, kChContactQEqualsR, kChContactPEqualsR, kChContactRInside1);
  if (sideT == 0 && sideR != 0)
    return endOnLine(p, q, t, kChContactQEqualsT, kChContactPEqualsT, kChContactTInside1);
  return collinearContacts(p, q, r, t);
}
