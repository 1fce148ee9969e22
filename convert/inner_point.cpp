/*
 * Finds one representative point for a node, edge, line or area. GetGeomInnerPoint checks the
 * index and picks the way by kind: a node gives its position, an edge or line the middle of its
 * chain of points, and an area a scan over the outlines of its rings. ScanLineInnerPoint cuts the
 * rings with one horizontal line and takes the middle of the widest inside span. The helpers do
 * not check the index of the element themselves, so they rely on the dispatcher having done it.
 */
#include "convert/inner_point.h"

#include <algorithm>
#include <span>
#include <vector>

#include "chart/geometry/rings.h"
#include "chart/model/element_view.h"
#include "presentation/draw/draw_geometry.h"
#include "presentation/draw/line_geometry.h"

namespace {

std::vector<DrawPoint> asDrawPoints(const _xy_* points, std::int32_t count) {
  std::vector<DrawPoint> out(static_cast<std::size_t>(std::max(count, 0)));
  for (std::int32_t i = 0; i < count; ++i) out[static_cast<std::size_t>(i)] = {points[i].x, points[i].y};
  return out;
}

// Draw_LineMiddlePoint reports success as 0, which is turned into 1 here.
int middleOfChain(const _xy_* points, std::int32_t count, _xy_* point) {
  const std::vector<DrawPoint> chain = asDrawPoints(points, count);
  DrawPoint middle;
  if (Draw_LineMiddlePoint(chain.data(), count, &middle) != 0) return 0;
  *point = {middle.x, middle.y};
  return 1;
}

int edgeInnerPoint(const ChTopology& topology, std::int32_t index, _xy_* point) {
  const std::span<const _xy_> vertices = chart::model::Elements(&topology).edges()[index].vertices();
  if (vertices.empty()) return 0;
  // Two equal vertices make a chain without length, so the vertex itself is the answer.
  if (vertices.size() == 2 && vertices[0] == vertices[1]) {
    *point = vertices[0];
    return 1;
  }
  return middleOfChain(vertices.data(), static_cast<std::int32_t>(vertices.size()), point);
}

// Points of a line's or an edge's outline: room for every vertex and one more per edge.
std::int32_t ringCapacity(const ChTopology& topology, ChElementRef ring) {
  const chart::model::Elements elements(&topology);
  const auto edgePoints = [&](ChElementRef ref) {
    const std::int32_t e = chRefIndex(ref);
    // An edge the topology does not contain adds no room.
    return elements.edges().contains(e) ? elements.edges()[e].vertexCount() + 1 : 0;
  };
  if (chRefBits(ring) & kChKindEdge) return edgePoints(ring);
  const std::int32_t line = chRefIndex(ring);
  if (!elements.lines().contains(line)) return 0;
  // One point is added beyond the room of the edges: edges with vertex counts 3 and 2 give 1 + 4 +
  // 3 = 8.
  std::int32_t total = 1;
  for (const ChElementRef ref : elements.lines()[line].refs()) total += edgePoints(ref);
  return total;
}

// Appends the outline behind what points already holds, which lets an area gather its rings in one
// array. The array is grown first because ch_GetRingOutline writes straight into it, then trimmed
// to the count returned; a count of zero or less restores the old length.
std::int32_t ringOutline(const ChTopology& topology, ChElementRef ring, std::vector<_xy_>& points) {
  const std::int32_t capacity = ringCapacity(topology, ring);
  if (capacity <= 0) return 0;
  const std::size_t start = points.size();
  points.resize(start + static_cast<std::size_t>(capacity) + 1);
  const std::uint32_t kind = (chRefBits(ring) & kChKindEdge) ? kChKindEdge : kChKindLine;
  const std::int32_t n = ch_GetRingOutline(points.data() + start, &topology, chRefIndex(ring), kind);
  points.resize(start + static_cast<std::size_t>(std::max(n, 0)));
  return n;
}

int lineInnerPoint(const ChTopology& topology, std::int32_t index, _xy_* point) {
  std::vector<_xy_> points;
  const std::int32_t n = ringOutline(topology, chMakeRef(index, kChKindLine), points);
  if (n < 1) return 0;
  // The test for a single point comes first, so that points[1] is read only when it exists.
  if (n == 1 || points[0] == points[1]) {
    *point = points[0];
    return 1;
  }
  // The last outline point is left out: an outline of 5 points is measured as a chain of 4.
  return middleOfChain(points.data(), n - 1, point);
}

int areaInnerPoint(const ChTopology& topology, std::int32_t index, _xy_* point) {
  const std::span<const ChElementRef> rings = chart::model::Elements(&topology).areas()[index].refs();
  std::vector<_xy_> points;
  std::int32_t firstRingEnd = -1;
  for (std::size_t r = 0; r < rings.size(); ++r) {
    ringOutline(topology, rings[r], points);
    // Only the first ring sets the bounding box below, while the scan takes the points of all
    // rings.
    if (r == 0) firstRingEnd = static_cast<std::int32_t>(points.size());
  }
  if (firstRingEnd <= 0) return 1;
  const auto [xLow, xHigh] = std::minmax_element(points.begin(), points.begin() + firstRingEnd,
                                                 [](const _xy_& a, const _xy_& b) { return a.x < b.x; });
  const auto [yLow, yHigh] = std::minmax_element(points.begin(), points.begin() + firstRingEnd,
                                                 [](const _xy_& a, const _xy_& b) { return a.y < b.y; });
  const ChExtent box{xLow->x, yLow->y, xHigh->x, yHigh->y};
  _xy_ found{};
  // A scan result counts only inside the first ring's box, borders included. Otherwise the middle
  // of that box is used, summed in double because two 32-bit coordinates could overflow.
  if (ScanLineInnerPoint(points.data(), static_cast<std::int32_t>(points.size()), &found) && found.x >= box.xmin &&
      found.x <= box.xmax && found.y >= box.ymin && found.y <= box.ymax) {
    *point = found;
    return 1;
  }
  *point = {Draw_Round((static_cast<double>(box.xmin) + box.xmax) / 2),
            Draw_Round((static_cast<double>(box.ymin) + box.ymax) / 2)};
  return 1;
}

}  // namespace

int GetGeomInnerPoint(std::uint32_t kind, std::int32_t index, const ChTopology* topology, _xy_* point) {
  if (!topology || !point) return 0;
  const chart::model::Elements elements(topology);
  switch (kind & 0x0F) {
    case kChKindNode:
      if (!elements.nodes().contains(index)) return 0;
      *point = elements.nodes()[index].position();
      return 1;
    case kChKindEdge: return elements.edges().contains(index) ? edgeInnerPoint(*topology, index, point) : 0;
    case kChKindLine: return elements.lines().contains(index) ? lineInnerPoint(*topology, index, point) : 0;
    case kChKindArea: return elements.areas().contains(index) ? areaInnerPoint(*topology, index, point) : 0;
    default: return 0;
  }
}

int ScanLineInnerPoint(const _xy_* points, std::int32_t count, _xy_* point) {
  if (!points || !point || count <= 0) return 0;
  if (count == 1) {
    *point = points[0];
    return 1;
  }
  // The sums are made in 64 bits, as two large coordinates would overflow 32. Halves are dropped
  // towards zero, so x values 1 and 4 give 2.
  if (count == 2) {
    *point = {static_cast<std::int32_t>((static_cast<std::int64_t>(points[0].x) + points[1].x) / 2),
              static_cast<std::int32_t>((static_cast<std::int64_t>(points[0].y) + points[1].y) / 2)};
    return 1;
  }
  const auto [low, high] = std::minmax_element(points, points + count, [](const _xy_& a, const _xy_& b) { return a.y < b.y; });
  // The range covers all rings together and the halving drops fractions: y from 0 to 5 scans at 2.
  const std::int64_t yScan = (static_cast<std::int64_t>(low->y) + high->y) / 2;
  std::vector<std::int64_t> crossings;
  std::int32_t ringStart = 0;
  // A point exactly on the scan line belongs to the high side. A chain with y values 0, 5, 10 and
  // the scan at 5 therefore crosses once, at its first edge, not twice.
  bool highSide = points[0].y >= yScan;
  for (std::int32_t i = 1; i < count; ++i) {
    const _xy_& a = points[i - 1];
    const _xy_& b = points[i];
    // Repeated points must be skipped, because a copy of a ring's first point right after it would
    // look like the ring's end.
    if (a == b) continue;
    const bool bHigh = b.y >= yScan;
    if (bHigh != highSide) {
      // The ends lie on different sides, so the divisor cannot be zero. From (0, 0) to (10, 4)
      // with the scan at 2, x is 0 + 10 * 2 / 4 = 5.
      const double x = a.x + static_cast<double>(static_cast<std::int64_t>(b.x) - a.x) *
                                 static_cast<double>(yScan - a.y) / static_cast<double>(static_cast<std::int64_t>(b.y) - a.y);
      crossings.push_back(static_cast<std::int64_t>(x));
      highSide = bHigh;
    }
    if (b == points[ringStart] && i + 1 < count) {
      // The ring is closed: the next point opens the next one.
      ringStart = i + 1;
      highSide = points[ringStart].y >= yScan;
      // Skips the false edge that joins two rings. If the first ring fills points 0 to 4, it
      // closes at i = 4, ringStart becomes 5 and the loop goes on with the edge from 5 to 6.
      ++i;
    }
  }
  // A closed ring ends on the side it began on and so crosses an even number of times. An odd
  // total means the points ran out on the other side; the crossings cannot be paired then, and the
  // centroid of all points taken as one polygon is used.
  if (crossings.size() % 2 != 0) {
    std::vector<DrawPoint> ring(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) ring[static_cast<std::size_t>(i)] = {points[i].x, points[i].y};
    DrawPoint centre;
    if (!Draw_PolygonCentroid(ring.data(), count, &centre, 0)) return 0;
    *point = {centre.x, centre.y};
    return 1;
  }
  // Once sorted, crossings pair up as entry and exit, which leaves holes out. Crossings 0, 4, 6,
  // 20 give the spans 0 to 4 and 6 to 20; the second is wider, so x becomes 6 + 14 / 2 = 13.
  std::sort(crossings.begin(), crossings.end());
  std::int64_t bestLeft = 0, bestWidth = 0;
  for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
    const std::int64_t width = crossings[i + 1] - crossings[i];
    // Of equally wide spans the leftmost wins, as only a wider one replaces it.
    if (width > bestWidth) {
      bestWidth = width;
      bestLeft = crossings[i];
    }
  }
  // A flat ring has all its points on the high side and no crossings, so it ends here;
  // areaInnerPoint then takes the middle of the box.
  if (bestWidth <= 0) return 0;
  *point = {static_cast<std::int32_t>(bestLeft + bestWidth / 2), static_cast<std::int32_t>(yScan)};
  return 1;
}
