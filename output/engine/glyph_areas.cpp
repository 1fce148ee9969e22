/*
 * Turns the closed contours of a glyph into chart areas, with holes where contours nest.
 * WriteGlyphAreas places a contour at the pen, closes it and makes a closed edge of it; the edges
 * go to BuildGlyphAreas, which makes a line per edge, lets NestRingsByDepth sort the contours by
 * index and creates an area from an outer line and its holes. The nesting knows nothing of the
 * topology and learns containment through a callback. Node, edge, line and area must be created in
 * that order, because the later ones refer to the earlier ones.
 */
#include "output/engine/glyph_areas.h"

#include "chart/geometry/edge_crossing.h"
#include "chart/geometry/geometry_checks.h"
#include "chart/geometry/rings.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_tables.h"
#include "chart/model/element_view.h"
#include "chart/model/plane_math.h"
#include "chart/model/topology_edit.h"

namespace output {

std::vector<NestedRings> NestRingsByDepth(int count, const std::function<bool(int inner, int outer)>& liesInside) {
  if (count <= 0) return {};
  const auto n = static_cast<std::size_t>(count);
  // contains[k * n + m]: contour k is a container of contour m.
  std::vector<char> contains(n * n, 0);
  for (int m = 0; m < count; ++m) {
    for (int k = 0; k < count; ++k) {
      // For equal outlines 0 and 1 the pair m = 0, k = 1 is skipped and m = 1, k = 0 is recorded,
      // so 0 has depth 0 and 1 is its hole. If both pairs counted, both depths would be odd and
      // neither outline would start an area.
      if (k == m || !liesInside(m, k)) continue;
      // Identical outlines lie inside each other: the earlier one contains.
      if (liesInside(k, m) && k > m) continue;
      contains[static_cast<std::size_t>(k) * n + static_cast<std::size_t>(m)] = 1;
    }
  }
  std::vector<int> depth(n, 0);
  for (int m = 0; m < count; ++m) {
    for (int k = 0; k < count; ++k) depth[static_cast<std::size_t>(m)] += contains[static_cast<std::size_t>(k) * n + static_cast<std::size_t>(m)];
  }
  // The parent of a contour is its container one level up.
  auto parentOf = [&](int m) {
    // Nested containers have the depths 0, 1, 2 and so on inwards, so the one at depth - 1 is the
    // innermost. With -1 no container has that depth, and the hole is left out.
    for (int k = 0; k < count; ++k) {
      if (contains[static_cast<std::size_t>(k) * n + static_cast<std::size_t>(m)] &&
          depth[static_cast<std::size_t>(k)] == depth[static_cast<std::size_t>(m)] - 1) {
        return k;
      }
    }
    return -1;
  };
  std::vector<NestedRings> areas;
  std::vector<int> areaOfOuter(n, -1);
  // A ring 0 with hole 1 and island 2 has depths 0, 1, 2: this pass makes area 0 from contour 2
  // and area 1 from contour 0, and the next pass puts contour 1 into area 1.
  for (int m = count - 1; m >= 0; --m) {
    if (depth[static_cast<std::size_t>(m)] % 2 != 0) continue;
    areaOfOuter[static_cast<std::size_t>(m)] = static_cast<int>(areas.size());
    areas.push_back(NestedRings{m, {}});
  }
  // Holes need their own pass, since a parent may have a lower index than its hole. The parent of
  // an odd depth has an even one, so its areaOfOuter entry is set by now.
  for (int m = count - 1; m >= 0; --m) {
    if (depth[static_cast<std::size_t>(m)] % 2 == 0) continue;
    const int parent = parentOf(m);
    if (parent < 0) continue;
    areas[static_cast<std::size_t>(areaOfOuter[static_cast<std::size_t>(parent)])].holes.push_back(m);
  }
  return areas;
}

namespace {

// Every point of the line's ring lies inside or on the edge's ring.
bool glyphRingInside(ChTopology* topology, std::int32_t innerLine, std::int32_t outerEdge) {
  std::vector<_xy_> points(static_cast<std::size_t>(ch_LinePointCount(topology, innerLine)) + 2);
  const std::int32_t count = ch_GetRingOutline(points.data(), topology, innerLine, kChKindLine);
  if (count <= 0) return false;
  const ChElementRef ring = chMakeRef(outerEdge, kChKindEdge);
  for (std::int32_t i = 0; i < count; ++i) {
    if (ch_PointInRing(topology, ring, points[static_cast<std::size_t>(i)]) == 0) return false;
  }
  return true;
}

}  // namespace

int BuildGlyphAreas(ChTopology* topology, std::vector<std::int32_t>* areas, const std::vector<std::int32_t>& ringEdges) {
  // Parallel lists: a contour whose line fails enters neither, so one index names the same contour
  // in both.
  std::vector<std::int32_t> edges, lines;
  for (const std::int32_t edge : ringEdges) {
    std::int32_t line = 0;
    const ChElementRef ref = chMakeRef(edge, 0);
    if (ch_CreateLine(topology, &line, 1, &ref) != CH_OK) continue;
    edges.push_back(edge);
    lines.push_back(line);
  }
  const auto nested = NestRingsByDepth(static_cast<int>(lines.size()), [&](int inner, int outer) {
    return glyphRingInside(topology, lines[static_cast<std::size_t>(inner)], edges[static_cast<std::size_t>(outer)]);
  });
  std::vector<std::int32_t> created;
  for (const NestedRings& rings : nested) {
    // The outer line leads the references and the holes follow.
    std::vector<ChElementRef> refs{chMakeRef(lines[static_cast<std::size_t>(rings.outer)], 0)};
    for (const int hole : rings.holes) refs.push_back(chMakeRef(lines[static_cast<std::size_t>(hole)], 0));
    std::int32_t area = 0;
    if (ch_CreateArea(topology, &area, static_cast<std::int32_t>(refs.size()), refs.data()) != CH_OK) continue;
    created.push_back(area);
  }
  for (auto it = created.rbegin(); it != created.rend(); ++it) ch_CheckArea(topology, *it);
  if (areas != nullptr) areas->insert(areas->end(), created.begin(), created.end());
  return static_cast<int>(created.size());
}

std::vector<_xy_> GlyphOutputRing(const GlyphContour& contour, int x, int y) {
  std::vector<_xy_> ring;
  for (const platform::gdi::POINT& p : contour) {
    // Glyph y grows upwards and is subtracted: with the pen at (100, 200) the glyph point (10, 30)
    // lands at (110, 170).
    const _xy_ point{x + p.x, y - p.y};
    if (ring.size() < 2) {
      ring.push_back(point);
    } else if (ring.back() == point) {
      continue;
    } else if (ch_PointOnSegment(ring[ring.size() - 2], ring.back(), point)) {
      ring.back() = point;
    } else {
      ring.push_back(point);
    }
  }
  return ring;
}

std::int32_t CreateGlyphRingEdge(ChTopology* topology, const std::vector<_xy_>& ring) {
  // Three corners and the repeated first point are the least a ring can have.
  if (ring.size() < 4) return 0;
  std::int32_t node = 0, edge = 0;
  if (ch_CreateNode(topology, &node, ring[0]) != CH_OK) return 0;
  // The node stands for both the first and the last point, so a closed square of 5 points passes 3
  // inner ones.
  const auto inner = static_cast<std::int32_t>(ring.size() - 2);
  if (ch_CreateEdge(topology, &edge, node, node, inner, ring.data() + 1, nullptr) != CH_OK) {
    ch_DeleteElement(topology, kChKindNode, node, 0);
    return 0;
  }
  const std::int32_t vertices = chart::model::Elements(topology).edges()[edge].vertexCount();
  std::vector<_xy_> outline(static_cast<std::size_t>(vertices) + 2);
  const std::int32_t count = ch_GetRingOutline(outline.data(), topology, edge, kChKindEdge);
  // With equal counts the cleaning dropped nothing; an outline under 4 points is too short to
  // build from, and the first edge stays.
  if (count == vertices || count < 4) return edge;
  // The cleaned outline is shorter: the edge is made again from it.
  ch_DeleteElement(topology, kChKindEdge, edge, kChCascadeNodes);
  std::int32_t again = 0;
  if (ch_CreateNode(topology, &node, outline[0]) != CH_OK) return 0;
  if (ch_CreateEdge(topology, &again, node, node, count - 2, outline.data() + 1, nullptr) != CH_OK) {
    ch_DeleteElement(topology, kChKindNode, node, 0);
    return 0;
  }
  return again;
}

int WriteGlyphAreas(ChTopology* topology, const std::vector<GlyphContour>& contours, int x, int y,
                    std::vector<std::int32_t>* areas) {
  std::vector<std::int32_t> edges;
  for (const GlyphContour& contour : contours) {
    std::vector<_xy_> ring = GlyphOutputRing(contour, x, y);
    // CreateGlyphRingEdge leaves out the last point as a repeat of the first, so an open ring
    // would lose a corner without this.
    if (!ring.empty() && !(ring.back() == ring.front())) ring.push_back(ring.front());
    if (const std::int32_t edge = CreateGlyphRingEdge(topology, ring); edge != 0) edges.push_back(edge);
  }
  return BuildGlyphAreas(topology, areas, edges);
}

}  // namespace output
