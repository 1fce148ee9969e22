#include "chart/model/plane_math.h"

#include <algorithm>

#include "chart/model/exact_arith.h"

namespace exact = chart::model::exact;

namespace {

// Northern directions: y > 0, or due east. Everything else is southern.
bool northern(std::int64_t x, std::int64_t y) { return y > 0 || (y == 0 && x > 0); }

}  // namespace

int ch_CornerTurn(_xy_ a, _xy_ b, _xy_ c) {
  const std::int64_t ux = exact::diff(a.x, c.x), uy = exact::diff(a.y, c.y);
  const std::int64_t vx = exact::diff(b.x, a.x), vy = exact::diff(b.y, a.y);
  const bool fromNorth = northern(ux, uy);
  const bool toNorth = northern(vx, vy);
  if (fromNorth == toNorth) return 0;
  // Which way the direction turns tells whether it passes east or west; an
  // exact reversal (cross product 0) passes neither.
  const exact::Wide cross = exact::Wide{ux} * vy - exact::Wide{uy} * vx;
  if (fromNorth) return cross < 0 ? 1 : 0;
  return cross > 0 ? -1 : 0;
}

int ch_PointsTurning(const _xy_* points, std::int32_t count) {
  if (!points || count < 1) return 0;
  int sum = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    const _xy_ previous = points[i == 0 ? count - 1 : i - 1];
    const _xy_ next = points[i == count - 1 ? 0 : i + 1];
    sum += ch_CornerTurn(points[i], next, previous);
  }
  return -sum;
}

int ch_ComparePointLists(std::int32_t count1, const _xy_* points1, std::int32_t count2, const _xy_* points2) {
  if (count1 != count2) return 0;
  if (count1 <= 0) return 1;
  bool same = true;
  for (std::int32_t i = 0; i < count1 && same; ++i) same = points1[i] == points2[i];
  if (same) return 1;
  for (std::int32_t i = 0; i < count1; ++i) {
    if (!(points1[i] == points2[count1 - 1 - i])) return 0;
  }
  return -1;
}

int ch_PointInSegmentBox(_xy_ a, _xy_ b, _xy_ c) {
  const bool inX = std::min(a.x, b.x) <= c.x && c.x <= std::max(a.x, b.x);
  const bool inY = std::min(a.y, b.y) <= c.y && c.y <= std::max(a.y, b.y);
  return inX && inY ? 1 : 0;
}

int ch_PointOnSegment(_xy_ a, _xy_ p, _xy_ b) {
  if (!ch_PointInSegmentBox(a, b, p)) return 0;
  const exact::Wide left = exact::Wide{exact::diff(b.x, p.x)} * exact::diff(a.y, p.y);
  const exact::Wide right = exact::Wide{exact::diff(a.x, p.x)} * exact::diff(b.y, p.y);
  return left == right ? 1 : 0;
}

void ReversePoints(std::int32_t count, _xy_* points) {
  if (points && count > 1) std::reverse(points, points + count);
}
