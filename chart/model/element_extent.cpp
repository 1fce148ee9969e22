/*
 * Computes inclusive bounding boxes and stores them in edge and line records. An edge's box comes
 * from its vertices, a line's from the stored boxes of its edges, so edges must be updated before
 * the lines that use them. The update functions return whether the box changed.
 */
#include "chart/model/element_extent.h"

#include <algorithm>

#include "chart/model/element_tables.h"

namespace {

bool edgeExists(const ChTopology* topology, std::int32_t edge) {
  return chart::model::isLiveElement(topology, kChKindEdge, edge);
}

bool extentsOverlap(const ChExtent& a, const ChExtent& b) {
  // Equal limits count as overlap: a box ending at x = 10 meets one starting at x = 10.
  return a.xmin <= b.xmax && b.xmin <= a.xmax && a.ymin <= b.ymax && b.ymin <= a.ymax;
}

// Widens a to take in b: kept here, beside its callers, so that the walk over
// a line's edges folds it in instead of calling the exported function per edge.
void widen(ChExtent& a, const ChExtent& b) {
  a.xmin = std::min(a.xmin, b.xmin);
  a.ymin = std::min(a.ymin, b.ymin);
  a.xmax = std::max(a.xmax, b.xmax);
  a.ymax = std::max(a.ymax, b.ymax);
}

// Union of the boxes of the live edges referenced; false when there is none.
bool refsUnion(const ChTopology* topology, std::int32_t count, const ChElementRef* refs, ChExtent& extent) {
  bool any = false;
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int32_t edge = chRefIndex(refs[i]);
    if (!edgeExists(topology, edge)) continue;
    const ChExtent& box = topology->tables->edges.records[edge].box;
    // The first box is copied, not widened into, because a zero extent is not neutral: x from 100
    // to 200 would become 0 to 200. Without a live edge, extent is not written.
    if (!any) extent = box;
    else widen(extent, box);
    any = true;
  }
  return any;
}

}  // namespace

void ch_PointsExtent(ChExtent* extent, const _xy_* points, std::int32_t count) {
  if (!extent) return;
  if (!points || count < 1) {
    *extent = ChExtent{0, 0, 0, 0};
    return;
  }
  // Starts from the first point for the same reason, so the origin is not drawn into the box.
  ChExtent result{points[0].x, points[0].y, points[0].x, points[0].y};
  for (std::int32_t i = 1; i < count; ++i) {
    result.xmin = std::min(result.xmin, points[i].x);
    result.ymin = std::min(result.ymin, points[i].y);
    result.xmax = std::max(result.xmax, points[i].x);
    result.ymax = std::max(result.ymax, points[i].y);
  }
  *extent = result;
}

void ch_ExtentUnion(ChExtent* a, const ChExtent* b) {
  if (!a || !b) return;
  widen(*a, *b);
}

void ch_RefsExtent(const ChTopology* topology, std::int32_t count, const ChElementRef* refs, ChExtent* extent) {
  if (!extent || !refs) return;
  ChExtent result{};
  // The union replaces what extent held; it does not grow it.
  if (refsUnion(topology, count, refs, result)) *extent = result;
}

int ch_UpdateEdgeExtent(ChTopology* topology, std::int32_t edge) {
  if (!edgeExists(topology, edge)) return 0;
  ChEdgeRecord& record = topology->tables->edges.records[edge];
  // An edge without vertices keeps these starting values: a zero box and the degenerate mark.
  ChExtent extent{0, 0, 0, 0};
  bool degenerate = true;
  if (record.vertexCount > 0 && record.vertices) {
    ch_PointsExtent(&extent, record.vertices, record.vertexCount);
    const bool onePosition = extent.xmin == extent.xmax && extent.ymin == extent.ymax;
    // A 3D point set of one position (a single sounding) is a real element.
    degenerate = onePosition && !(record.flags & kChEdge3D);
  }
  // The flag is settled before the boxes are compared, so it can change even when 0 is returned,
  // as when a one-position edge has stopped being 3D and its box is the same.
  if (degenerate) record.flags |= kChElemDegenerate;
  else record.flags &= static_cast<std::uint16_t>(~kChElemDegenerate);
  if (extent == record.box) return 0;
  record.box = extent;
  return 1;
}

int ch_UpdateLineExtent(ChTopology* topology, std::int32_t line) {
  if (!chart::model::isLiveElement(topology, kChKindLine, line)) return 0;
  ChLineRecord& record = topology->tables->lines.records[line];
  ChExtent extent{};
  // With no live edge the line keeps its last box, unlike an edge without vertices, whose box is
  // set to zero.
  if (!refsUnion(topology, record.refCount, record.refs, extent)) return 0;
  if (extent == record.box) return 0;
  record.box = extent;
  return 1;
}

int ch_RefsExtentsOverlap(const ChTopology* topology, std::int32_t count1, const ChElementRef* refs1,
                          std::int32_t count2, const ChElementRef* refs2) {
  ChExtent a{}, b{};
  if (!refs1 || !refs2) return 0;
  // A list without a live edge has no box to compare, so the answer is 0. Only boxes are tested: a
  // result of 1 does not mean that the edges themselves meet.
  if (!refsUnion(topology, count1, refs1, a) || !refsUnion(topology, count2, refs2, b)) return 0;
  return extentsOverlap(a, b) ? 1 : 0;
}
