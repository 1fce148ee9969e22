#include "editor/paper_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numbers>
#include <optional>
#include <vector>

#include "appcore/chart_geometry_services.h"
#include "chart/geometry/edge_crossing.h"
#include "chart/geometry/predicates.h"
#include "chart/geometry/rings.h"
#include "chart/geometry/spatial_search.h"
#include "chart/model/element_view.h"
#include "chart/model/topology.h"
#include "support/tool/tool_heap.h"

namespace editor::paper {

namespace {

double distance(_xy_ a, _xy_ b) {
  return std::hypot(static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y);
}

using chart::model::EdgeRow;
using chart::model::LineRow;

// A live line with at least one edge.
std::optional<LineRow> liveLine(const ChTopology& topology, std::int32_t line) {
  const auto row = chart::model::Elements(&topology).lines().liveRow(line);
  return row && row->refCount() > 0 ? row : std::nullopt;
}

EdgeRow edgeOf(const ChTopology& topology, ChElementRef ref) {
  return chart::model::Elements(&topology).edges()[chRefIndex(ref)];
}

double edgeLength(const EdgeRow& edge, std::int32_t from, std::int32_t to) {
  const auto vertices = edge.vertices();
  double length = 0;
  for (std::int32_t k = from; k + 1 <= to && k + 1 < edge.vertexCount(); ++k) length += distance(vertices[k], vertices[k + 1]);
  return length;
}

// The candidates of the nearest-edge search: the count, then the line's edges.
bool lineEdges(const LineRow& line, std::vector<std::uint32_t>& edges) {
  try {
    edges.assign(1, static_cast<std::uint32_t>(line.refCount()));
    for (const ChElementRef ref : line.refs()) edges.push_back(static_cast<std::uint32_t>(chRefIndex(ref)));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// The distance from the point to the segment, the foot clamped to it.
double segmentDistance(_xy_ s, _xy_ e, _xy_ p) {
  const double dx = static_cast<double>(e.x) - s.x;
  const double dy = static_cast<double>(e.y) - s.y;
  const double squared = dx * dx + dy * dy;
  if (squared == 0) return distance(s, p);
  double t = ((static_cast<double>(p.x) - s.x) * dx + (static_cast<double>(p.y) - s.y) * dy) / squared;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(s.x + t * dx - p.x, s.y + t * dy - p.y);
}

// The side of the point against a single segment: the sign of the cross
// product of its direction and the vector from its end to the point.
int segmentSide(_xy_ s, _xy_ e, _xy_ p) {
  const std::int64_t cross = (std::int64_t{e.x} - s.x) * (std::int64_t{p.y} - e.y) -
                             (std::int64_t{e.y} - s.y) * (std::int64_t{p.x} - e.x);
  return cross > 0 ? 1 : cross < 0 ? -1 : 0;
}

std::int32_t truncated(double value) { return static_cast<std::int32_t>(std::trunc(value)); }

// The perpendicular offset of a segment by s.
void perpendicular(_xy_ a, _xy_ b, double s, double& ox, double& oy) {
  const double angle = std::atan2(static_cast<double>(b.y) - a.y, static_cast<double>(b.x) - a.x);
  ox = -s * std::sin(angle);
  oy = s * std::cos(angle);
}

// Moves point `at` toward `toward` by t along their segment (negative: away).
void moveAlong(_xy_& at, _xy_ toward, double t) {
  const double length = distance(at, toward);
  if (length == 0) return;
  const std::int32_t dx = truncated(t / length * (static_cast<double>(toward.x) - at.x));
  const std::int32_t dy = truncated(t / length * (static_cast<double>(toward.y) - at.y));
  at.x += dx;
  at.y += dy;
}

}  // namespace

double BearingDegrees(double dx, double dy, int flag) {
  if (dx == 0 && dy == 0) return 0;
  const double bearing = std::fmod(std::atan2(dy, dx) * 180 / std::numbers::pi + 450, 360);
  return flag ? -bearing : bearing;
}

int AngleDifference(int a, int b) {
  const int d = std::abs(a - b);
  return d <= 180 ? d : 360 - d;
}

_xy_ LineEdgePoint(const ChTopology& topology, const ChElementRef* refs, std::int32_t i, std::int32_t k) {
  const auto edge = edgeOf(topology, refs[i]);
  const auto vertices = edge.vertices();
  return (refs[i] & kChRefReversed) ? vertices[edge.vertexCount() - 1 - k] : vertices[k];
}

_xy_ NextDistinctLinePoint(const ChTopology& topology, std::int32_t line, std::int32_t i, std::int32_t n, int step) {
  const auto refs = chart::model::Elements(&topology).lines()[line].refs();
  const _xy_ start = LineEdgePoint(topology, refs.data(), i, n);
  _xy_ reached = start;
  while (true) {
    n += step;
    if (n < 0 || n >= edgeOf(topology, refs[i]).vertexCount()) {
      i += step;
      if (i < 0 || i >= std::ssize(refs)) return reached;
      n = step > 0 ? 0 : edgeOf(topology, refs[i]).vertexCount() - 1;
    }
    reached = LineEdgePoint(topology, refs.data(), i, n);
    if (!(reached == start)) return reached;
  }
}

std::int32_t AlongLineDistance(std::int32_t line, const ChTopology& topology, _xy_ point) {
  const auto record = liveLine(topology, line);
  std::vector<std::uint32_t> edges;
  if (!record || !lineEdges(*record, edges)) return -1;
  std::int32_t segment = 0;
  const std::int32_t nearest = ch_SearchEdges(&topology, point, &segment, -1, edges.data());
  if (nearest == 0) return -1;
  const auto refs = record->refs();
  double sum = 0;
  std::size_t i = 0;
  for (; i < refs.size() && chRefIndex(refs[i]) != nearest; ++i) {
    const auto edge = edgeOf(topology, refs[i]);
    sum += edgeLength(edge, 0, edge.vertexCount() - 1);
  }
  const auto edge = chart::model::Elements(&topology).edges()[nearest];
  _xy_ used{};
  if (i < refs.size() && (refs[i] & kChRefReversed)) {
    sum += edgeLength(edge, segment + 1, edge.vertexCount() - 1);
    used = edge.vertices()[segment + 1];
  } else {
    sum += edgeLength(edge, 0, segment);
    used = edge.vertices()[segment];
  }
  return static_cast<std::int32_t>(sum + distance(used, point) + 0.5);
}

std::int32_t SignedLineOffset(std::int32_t line, const ChTopology& topology, _xy_ point) {
  const auto record = liveLine(topology, line);
  std::vector<std::uint32_t> edges;
  if (!record || !lineEdges(*record, edges)) return -1;
  std::int32_t v = 0;
  const std::int32_t nearest = ch_SearchEdges(&topology, point, &v, -1, edges.data());
  if (nearest == 0) return -1;
  const auto refs = record->refs();
  std::int32_t i = record->refCount() - 1;
  while (i > 0 && chRefIndex(refs[i]) != nearest) --i;
  if (chRefIndex(refs[i]) != nearest) i = 0;
  if (refs[i] & kChRefReversed) v = edgeOf(topology, refs[i]).vertexCount() - v - 2;
  const _xy_ s = LineEdgePoint(topology, refs.data(), i, v);
  const _xy_ e = LineEdgePoint(topology, refs.data(), i, v + 1);

  const double d = std::round(segmentDistance(s, e, point));
  int side = 0;
  if (d < distance(s, point) && d < distance(e, point)) {
    side = segmentSide(s, e, point);
  } else if (distance(s, point) < distance(e, point)) {
    side = ch_PointSideOfCorner(NextDistinctLinePoint(topology, line, i, v, -1), s, e, point);
  } else {
    side = ch_PointSideOfCorner(s, e, NextDistinctLinePoint(topology, line, i, v + 1, +1), point);
  }
  return static_cast<std::int32_t>(side * d);
}

void OffsetPolyline(std::int32_t count, _xy_* points, double s) {
  std::int32_t first = 0;
  while (first + 1 < count && points[first] == points[first + 1]) ++first;
  if (first + 1 >= count) return;
  std::vector<double> ox(static_cast<std::size_t>(count)), oy(static_cast<std::size_t>(count));
  perpendicular(points[0], points[first + 1], s, ox[0], oy[0]);
  std::int32_t previous = 0;  // start of the last segment of non-zero length
  for (std::int32_t k = 1; k < count; ++k) {
    const auto at = static_cast<std::size_t>(k);
    if (points[k] == points[k - 1]) {
      ox[at] = ox[at - 1];
      oy[at] = oy[at - 1];
      continue;
    }
    double ax = 0, ay = 0;
    perpendicular(points[previous], points[k], s, ax, ay);
    std::int32_t next = k + 1;
    while (next < count && points[next] == points[k]) ++next;
    if (next >= count) {
      ox[at] = ax;
      oy[at] = ay;
    } else {
      double bx = 0, by = 0;
      perpendicular(points[k], points[next], s, bx, by);
      double x = 0, y = 0;
      if (IntersectLines(points[previous].x + ax, points[previous].y + ay, points[k].x + ax, points[k].y + ay,
                         points[k].x + bx, points[k].y + by, points[next].x + bx, points[next].y + by, &x, &y)) {
        ox[at] = x - points[k].x;
        oy[at] = y - points[k].y;
      } else {
        ox[at] = bx;
        oy[at] = by;
      }
    }
    previous = k;
  }
  for (std::int32_t k = 0; k < count; ++k) {
    const auto at = static_cast<std::size_t>(k);
    points[k].x = truncated(points[k].x + ox[at]);
    points[k].y = truncated(points[k].y + oy[at]);
  }
}

_xy_* DrawnLinePoints(double along, double side, double startOffset, double endOffset, std::int32_t* count,
                      std::int32_t line, const ChTopology& topology) {
  if (count) *count = 0;
  if (!liveLine(topology, line)) return nullptr;
  const std::int32_t room = ch_LinePointCount(&topology, line);
  if (room < 1) return nullptr;
  auto* points = static_cast<_xy_*>(Tool_HeapAlloc(Tool_ProcessHeap(), static_cast<std::size_t>(room) * sizeof(_xy_)));
  if (!points) return nullptr;
  std::int32_t n = ch_GetRingPoints(&topology, chMakeRef(line, 0), points);
  if (side != 0) OffsetPolyline(n, points, side);

  double t = along + startOffset;
  if (t != 0) {
    while (n >= 2 && t >= distance(points[0], points[1])) {
      t -= distance(points[0], points[1]);
      std::memmove(points, points + 1, static_cast<std::size_t>(n - 1) * sizeof(_xy_));
      --n;
    }
    if (n >= 2) moveAlong(points[0], points[1], t);
  }
  t = -along - endOffset;
  if (t != 0) {
    while (n >= 2 && t >= distance(points[n - 1], points[n - 2])) {
      t -= distance(points[n - 1], points[n - 2]);
      --n;
    }
    if (n >= 2) moveAlong(points[n - 1], points[n - 2], t);
  }
  if (count) *count = n;
  return points;
}

double SlantOfDirection(double directionDegrees, double orientationDegrees) {
  double s = std::fmod(directionDegrees + 450 - orientationDegrees, 360.0);
  if (s < 0) s += 360;
  if (s > 180) s -= 360;
  if (s <= -135) return -180 - s;
  if (s < -45) return -45;
  if (s >= 135) return 180 - s;
  if (s > 45) return 45;
  return s;
}

int FigureDigits(double value) {
  double whole = std::floor(std::fabs(value));
  if (!std::isfinite(whole)) return 1;
  int digits = 1;
  while (whole >= 10) {
    whole = std::floor(whole / 10);
    ++digits;
  }
  return digits;
}

}  // namespace editor::paper
