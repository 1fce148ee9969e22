/*
 * Turns the bands and round caps of a complex line into areas of a chart topology. DrawBand rounds
 * the vertices of a band to integers and hands the ring to CreateRingArea; a cap goes the same way
 * once RoundCapRing has turned its arc into points. CreateRingArea builds node, edge, line and
 * area in that order and undoes its work on failure. The indices of the areas made gather in
 * m_areas.
 */
#include "output/engine/outline_lines.h"

#include <cmath>
#include <numbers>

#include "chart/geometry/geometry_checks.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_tables.h"
#include "chart/model/element_view.h"
#include "chart/model/topology_edit.h"

namespace output {

namespace {

_xy_ roundedOutlinePoint(double x, double y) {
  return {static_cast<std::int32_t>(std::lround(x)), static_cast<std::int32_t>(std::lround(y))};
}

}  // namespace

std::vector<_xy_> RoundCapRing(const BandCap& cap) {
  const double cx = (cap.box.left + cap.box.right) / 2;
  const double cy = (cap.box.top + cap.box.bottom) / 2;
  const double radius = (cap.box.right - cap.box.left) / 2;
  const double from = std::atan2(cap.start.y - cy, cap.start.x - cx);
  double to = std::atan2(cap.end.y - cy, cap.end.x - cx);
  // atan2 yields angles from -pi to pi, so the end can lie above the start; taking off a full turn
  // keeps the walk decreasing. From 90 to 180 degrees thus becomes 90 to -180, an arc of 270
  // degrees.
  if (to > from) to -= 2 * std::numbers::pi;
  std::vector<_xy_> ring;
  auto addAt = [&](double angle) {
    const _xy_ point = roundedOutlinePoint(cx + radius * std::cos(angle), cy + radius * std::sin(angle));
    // On a small cap neighbouring steps can round to the same integer point, and the last step can
    // fall beside the end point.
    if (ring.empty() || !(ring.back() == point)) ring.push_back(point);
  };
  addAt(from);
  for (double angle = from - std::numbers::pi / 6; angle > to; angle -= std::numbers::pi / 6) addAt(angle);
  addAt(to);
  return ring;
}

std::int32_t CreateRingArea(ChTopology* topology, const std::vector<_xy_>& ring) {
  if (ring.size() < 3) return 0;
  std::int32_t node = 0, edge = 0, line = 0, area = 0;
  if (ch_CreateNode(topology, &node, ring[0]) != CH_OK) return 0;
  // The edge starts and ends at the same node, which already holds ring[0], so just the other
  // points are passed: a ring of 5 gives 4 intermediate vertices.
  if (ch_CreateEdge(topology, &edge, node, node, static_cast<std::int32_t>(ring.size() - 1), ring.data() + 1,
                    nullptr) != CH_OK) {
    ch_DeleteElement(topology, kChKindNode, node, 0);
    return 0;
  }
  const ChElementRef edgeRef = chMakeRef(edge, 0);
  if (ch_CreateLine(topology, &line, 1, &edgeRef) != CH_OK) {
    ch_DeleteElement(topology, kChKindEdge, edge, kChCascadeNodes);
    return 0;
  }
  ch_CheckLine(topology, line);
  const bool degenerate = (chart::model::Elements(topology).lines()[line].flags() & kChElemDegenerate) != 0;
  const ChElementRef lineRef = chMakeRef(line, 0);
  if (degenerate || ch_CreateArea(topology, &area, 1, &lineRef) != CH_OK) {
    ch_DeleteElement(topology, kChKindLine, line, kChCascadeEdges | kChCascadeNodes | kChCascadeAreas);
    return 0;
  }
  return area;
}

OutlineComplexLineOut::OutlineComplexLineOut(ChTopology* topology, std::uint32_t colour, double width,
                                             int pointCount, const PointD* points, int dashCount,
                                             const double* dashes, std::uint32_t flags)
    : ComplexLineOut(colour, width, pointCount, points, dashCount, dashes, flags & ~kComplexOutline),
      m_topology(topology) {
  setThinLimit(0);
}

void OutlineComplexLineOut::DrawBand(platform::gdi::HDC, const std::vector<PointD>& vertices,
                                     const std::vector<BandCap>& caps) {
  // The band's vertices repeat the first point at the end.
  std::vector<_xy_> band;
  // Testing i + 1 instead of size() - 1 keeps an empty list from wrapping the unsigned size.
  for (std::size_t i = 0; i + 1 < vertices.size(); ++i) band.push_back(roundedOutlinePoint(vertices[i].x, vertices[i].y));
  if (const std::int32_t area = CreateRingArea(m_topology, band); area != 0) m_areas.push_back(area);
  for (const BandCap& cap : caps) {
    if (const std::int32_t area = CreateRingArea(m_topology, RoundCapRing(cap)); area != 0) m_areas.push_back(area);
  }
}

}  // namespace output
