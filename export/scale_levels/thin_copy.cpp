/*
 * Makes thinned copies of edges, lines and areas inside one topology, and later takes out the
 * elements that have collapsed. Both jobs recurse from an area through its rings to the edges, and
 * note results in a memo where 0 means no result yet, so an edge shared by two lines is worked on
 * once. CopyThinElement adds new elements beside the old ones, while OptimizeElement rewrites
 * reference lists in place. FinalizeDataset runs the optimizing over the features' geometries
 * first and purges unused elements last, since deleted features and shortened lists are what leave
 * elements without a user.
 */
#include "export/scale_levels/thin_copy.h"

#include <algorithm>

#include "chart/geometry/geometry_checks.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_marks.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "chart/model/topology_edit.h"
#include "codes/city_plan_codes.h"
#include "convert/conv_callbacks.h"
#include "kwlib/geometry/thin_polyline.h"

namespace {

// FinalizeDataset leaves features of these two classes out of the optimizing, so they are not
// deleted for a dead geometry.
constexpr int kThinBuildingClass = city_plan::kClassBuilding;
constexpr int kThinBuildingAreaClass = city_plan::kClassBuiltUpArea;

// Null for index 0, for negative indexes and for indexes past the sized table. The copy then still
// works but is not remembered, so a memo that was not sized gives every user of a shared edge a
// separate copy.
std::int32_t* thinMemoSlot(std::vector<std::int32_t>& table, std::int32_t index) {
  return index > 0 && static_cast<std::size_t>(index) < table.size() ? &table[static_cast<std::size_t>(index)] : nullptr;
}

// Gives the source index when no vertex is dropped, which callers compare with the index they
// passed to see whether a line or area must be rebuilt.
std::int32_t thinEdge(ChTopology* topology, std::int32_t index, double longDistance, double criticalDistance) {
  const chart::model::EdgeRow edge = chart::model::Elements(topology).edges()[index];
  // The 0 travels upwards: a line with one such edge fails, and so does the area that has this
  // line as a ring it keeps.
  if (edge.beginNode() == 0 || edge.endNode() == 0) return 0;
  std::int32_t made = 0;
  const std::span<const _xy_> vertices = edge.vertices();
  const auto count = static_cast<std::int32_t>(vertices.size());
  if (edge.is3D()) {
    // Copies: the creation may move the edge's arrays.
    const std::vector<_xy_> points(vertices.begin(), vertices.end());
    const std::vector<std::int32_t> depths(edge.depths().begin(), edge.depths().end());
    // The creation takes the ends as node numbers and wants just the vertices between them. For 5
    // vertices inner is 3 and the pointer starts at the second one, while the depth list is passed
    // whole.
    const std::int32_t inner = std::max(count - 2, 0);
    return ch_CreateEdge(topology, &made, edge.beginNode(), edge.endNode(), inner, inner > 0 ? points.data() + 1 : nullptr,
                         depths.data()) == CH_OK
               ? made
               : 0;
  }
  if (count <= 2) return index;
  // The thinner works on a copy in its own point type, so the source edge keeps its vertices.
  // Afterwards the survivors are read from the front of this same array.
  std::vector<IntPoint> points(static_cast<std::size_t>(count));
  for (std::int32_t k = 0; k < count; ++k) points[k] = IntPoint{vertices[k].x, vertices[k].y};
  PolylineThinner thinner;
  // The long distance is the thinner's minimum, the critical one its maximum.
  PolylineThinner_Init(&thinner, longDistance, criticalDistance);
  const std::int32_t kept = PolylineThinner_Thin(&thinner, points.data(), count);
  if (kept >= count) return index;
  std::vector<_xy_> inner;
  // The first and last survivors are the end nodes and are left out: with 4 kept, vertices 1 and 2
  // are passed; with 2 kept, none. An edge that starts and ends at one node can shrink to its two
  // ends here, which is the case optimizeEdge calls dead.
  for (std::int32_t k = 1; k + 1 < kept; ++k) inner.push_back(_xy_{points[k].x, points[k].y});
  const std::int32_t begin = edge.beginNode(), end = edge.endNode();
  return ch_CreateEdge(topology, &made, begin, end, static_cast<std::int32_t>(inner.size()),
                       inner.empty() ? nullptr : inner.data(), nullptr) == CH_OK
             ? made
             : 0;
}

// A ring's box is at least the ring size wide or high.
bool ringLargeEnough(const chart::model::Elements& elements, ChElementRef ring, std::int32_t ringSize) {
  // Zero or a negative size switches the test off.
  if (ringSize <= 0) return true;
  const ChExtent& box =
      (ring & kChKindEdge) ? elements.edges()[chRefIndex(ring)].box() : elements.lines()[chRefIndex(ring)].box();
  // Either side is enough: with ringSize 40, a ring 50 wide and 3 high stays. The subtraction is
  // done in 64 bits because a box from -2000000000 to 2000000000 is wider than a 32-bit number can
  // hold.
  return static_cast<std::int64_t>(box.xmax) - box.xmin >= ringSize ||
         static_cast<std::int64_t>(box.ymax) - box.ymin >= ringSize;
}

// Unlike the thinning memo, this table grows on first use. Growing can move its storage, so a slot
// pointer should not be kept across calls that may resize the same table.
std::int8_t* optimizeSlot(std::vector<std::int8_t>& table, std::int32_t index, std::int32_t count) {
  if (index <= 0 || index >= count) return nullptr;
  if (table.size() < static_cast<std::size_t>(count)) table.resize(static_cast<std::size_t>(count), 0);
  return &table[static_cast<std::size_t>(index)];
}

int optimizeEdge(ChTopology* topology, std::int32_t index) {
  const chart::model::EdgeTable edges = chart::model::Elements(topology).edges();
  const chart::model::EdgeRow edge = edges[index];
  // 3D edges leave before the flags are touched, so they are neither re-checked nor reported as
  // degenerate.
  if (edge.is3D()) return kOptimizeKept;
  if (edge.vertexCount() == 2 && edge.beginNode() != 0 && edge.beginNode() == edge.endNode()) return kOptimizeDead;
  // The checked flag is taken off first so that an earlier check does not stand in for this one.
  // The verdict is then read through the table again, after the check has run.
  chart::model::clearElementFlags(topology, kChKindEdge, index, kChElemChecked);
  ch_CheckEdge(topology, index);
  return (edges[index].flags() & kChElemDegenerate) ? kOptimizeDegenerate : kOptimizeKept;
}

// Only dead edges are taken out of the list. A degenerate edge stays, and whether the line as a
// whole is degenerate is decided by the line's own check.
int optimizeLine(ChTopology* topology, std::int32_t index, OptimizeMemo& memo) {
  const chart::model::LineTable lines = chart::model::Elements(topology).lines();
  const std::span<const ChElementRef> lineRefs = lines[index].refs();
  // A copy of the list, because ch_EditLine below rewrites the one the span looks at.
  const std::vector<ChElementRef> refs(lineRefs.begin(), lineRefs.end());
  std::vector<ChElementRef> kept;
  for (ChElementRef ref : refs)
    if (OptimizeElement(topology, kChKindEdge, chRefIndex(ref), memo) != kOptimizeDead) kept.push_back(ref);
  if (kept.empty()) return kOptimizeDead;
  int result = kOptimizeKept;
  if (kept.size() < refs.size()) {
    // The shortened list must be stored before the line is checked, so that the check sees the
    // line as it will stay. With 5 edges of which 1 is dead, 4 are written back and the result
    // becomes kOptimizeChanged.
    if (ch_EditLine(topology, index, static_cast<std::int32_t>(kept.size()), kept.data()) != CH_OK) return 0;
    result = kOptimizeChanged;
  }
  chart::model::clearElementFlags(topology, kChKindLine, index, kChElemChecked);
  ch_CheckLine(topology, index);
  // Degenerate takes precedence over changed, so a line that lost edges and collapsed is reported
  // as degenerate.
  return (lines[index].flags() & kChElemDegenerate) ? kOptimizeDegenerate : result;
}

int optimizeArea(ChTopology* topology, std::int32_t index, OptimizeMemo& memo) {
  const std::span<const ChElementRef> areaRings = chart::model::Elements(topology).areas()[index].refs();
  const std::vector<ChElementRef> rings(areaRings.begin(), areaRings.end());
  std::vector<ChElementRef> kept;
  for (std::size_t k = 0; k < rings.size(); ++k) {
    const std::uint32_t kind = (rings[k] & kChKindEdge) ? kChKindEdge : kChKindLine;
    const int ring = OptimizeElement(topology, kind, chRefIndex(rings[k]), memo);
    if (ring == 0) return 0;
    // Dead and degenerate are both negative and treated alike here. For the first ring that ends
    // the area at once, with the further rings not looked at; a later ring is just left out.
    if (ring < 0) {
      if (k == 0) return kOptimizeDead;
      continue;
    }
    kept.push_back(rings[k]);
  }
  // The result speaks of the area's own list: a ring line that lost edges but kept its number
  // leaves the area at kOptimizeKept.
  if (kept.size() == rings.size()) return kOptimizeKept;
  return ch_EditArea(topology, index, static_cast<std::int32_t>(kept.size()), kept.data()) == CH_OK ? kOptimizeChanged
                                                                                                     : 0;
}

}  // namespace

void ThinCopyMemo::size(std::int32_t edgeCount, std::int32_t lineCount, std::int32_t areaCount) {
  // One slot more than the count, as slot 0 is not used: 10 edges give 11 slots for indexes 1 to
  // 10. Sizing also forgets all earlier copies.
  edges.assign(static_cast<std::size_t>(std::max(edgeCount, 0)) + 1, 0);
  lines.assign(static_cast<std::size_t>(std::max(lineCount, 0)) + 1, 0);
  areas.assign(static_cast<std::size_t>(std::max(areaCount, 0)) + 1, 0);
}

// Keeps the sizes and forgets the copies. The memo does not record distances or ring size, so it
// must be cleared before it serves another set of them.
void ThinCopyMemo::clear() {
  std::fill(edges.begin(), edges.end(), 0);
  std::fill(lines.begin(), lines.end(), 0);
  std::fill(areas.begin(), areas.end(), 0);
}

// When a part fails, the copies already made for earlier parts stay in the topology and in the
// memo; nothing is rolled back.
std::int32_t CopyThinElement(ChTopology* topology, std::uint32_t kind, std::int32_t index, ThinCopyMemo& memo,
                             double longDistance, double criticalDistance, std::int32_t ringSize) {
  if (!topology || !chart::model::Elements(topology).present()) return 0;
  const chart::model::Elements elements(topology);
  kind &= 0x0F;
  std::int32_t* slot = nullptr;
  std::int32_t made = 0;
  if (kind == kChKindEdge) {
    if (!elements.edges().isLive(index)) return 0;
    if ((slot = thinMemoSlot(memo.edges, index)) && *slot) return *slot;
    made = thinEdge(topology, index, longDistance, criticalDistance);
  } else if (kind == kChKindLine) {
    if (!elements.lines().isLive(index)) return 0;
    if ((slot = thinMemoSlot(memo.lines, index)) && *slot) return *slot;
    const std::span<const ChElementRef> lineRefs = elements.lines()[index].refs();
    std::vector<ChElementRef> refs(lineRefs.begin(), lineRefs.end());
    bool changed = false;
    // Each result goes back to its own place, so walking backwards affects the order of creation
    // and not the order of edges in the line.
    for (std::size_t k = refs.size(); k-- > 0;) {
      const std::int32_t edge = CopyThinElement(topology, kChKindEdge, chRefIndex(refs[k]), memo, longDistance,
                                                criticalDistance, ringSize);
      if (edge == 0) return 0;
      changed = changed || edge != chRefIndex(refs[k]);
      // The low byte is carried over, so the kind and the other bits stored there stay as in the
      // source. If of the edges 4, 7 and 9 only 7 becomes 31, the new line refers to 4, 31 and 9.
      refs[k] = chMakeRef(edge, refs[k] & 0xFF);
    }
    made = !changed ? index
                    : ch_CreateLine(topology, &made, static_cast<std::int32_t>(refs.size()), refs.data()) == CH_OK ? made
                                                                                                                  : 0;
  } else if (kind == kChKindArea) {
    if (!elements.areas().isLive(index)) return 0;
    if ((slot = thinMemoSlot(memo.areas, index)) && *slot) return *slot;
    const std::span<const ChElementRef> areaRings = elements.areas()[index].refs();
    const std::vector<ChElementRef> rings(areaRings.begin(), areaRings.end());
    std::vector<ChElementRef> copied;
    bool changed = false;
    for (std::size_t k = 0; k < rings.size(); ++k) {
      // The first ring is exempt from the size test. The others are judged by the source ring's
      // box, before thinning, and leaving one out counts as a change, so the area is created anew.
      if (k > 0 && !ringLargeEnough(elements, rings[k], ringSize)) {
        changed = true;
        continue;
      }
      const std::uint32_t ringKind = (rings[k] & kChKindEdge) ? kChKindEdge : kChKindLine;
      const std::int32_t ring = CopyThinElement(topology, ringKind, chRefIndex(rings[k]), memo, longDistance,
                                                criticalDistance, ringSize);
      if (ring == 0) return 0;
      changed = changed || ring != chRefIndex(rings[k]);
      copied.push_back(chMakeRef(ring, rings[k] & 0xFF));
    }
    made = !changed ? index
                    : ch_CreateArea(topology, &made, static_cast<std::int32_t>(copied.size()), copied.data()) == CH_OK
                          ? made
                          : 0;
  } else {
    return 0;
  }
  // The slot now serves just as a sign that the index fits the table. A failure is not stored, so
  // the next request tries again.
  if (slot && made != 0) {
    // The table may have been refilled by a nested copy: look the slot up again.
    std::vector<std::int32_t>& table = kind == kChKindEdge ? memo.edges : kind == kChKindLine ? memo.lines : memo.areas;
    table[static_cast<std::size_t>(index)] = made;
  }
  return made;
}

// Adds to the counters without resetting them, and takes no account of sharing, unchanged elements
// or dropped rings, so it can exceed what is really created. An area with a line ring of 3 edges
// and one edge ring adds 1 area, 1 line and 4 edges.
void CountCopyElements(std::int64_t* areas, std::int64_t* lines, const ChTopology* topology, std::int64_t* edges,
                       ChElementRef geometry) {
  if (!topology || !chart::model::Elements(topology).present()) return;
  const chart::model::Elements elements(topology);
  const std::int32_t index = chRefIndex(geometry);
  const auto countLine = [&](std::int32_t line) {
    if (!elements.lines().isLive(line)) return;
    ++*lines;
    *edges += elements.lines()[line].refCount();
  };
  switch (geometry & 0x0F) {
    case kChKindEdge: ++*edges; break;
    case kChKindLine: countLine(index); break;
    case kChKindArea: {
      if (!elements.areas().isLive(index)) return;
      ++*areas;
      for (ChElementRef ring : elements.areas()[index].refs()) {
        if (ring & kChKindEdge) {
          ++*edges;
        } else {
          countLine(chRefIndex(ring));
        }
      }
      break;
    }
    default: break;
  }
}

int OptimizeElement(ChTopology* topology, std::uint32_t kind, std::int32_t index, OptimizeMemo& memo) {
  if (!topology || !chart::model::Elements(topology).present()) return 0;
  const chart::model::Elements elements(topology);
  kind &= 0x0F;
  std::int8_t* slot = nullptr;
  int result = 0;
  switch (kind) {
    case kChKindNode: return kOptimizeKept;
    case kChKindEdge:
      // A reference to an element that is no longer live counts as dead, which is how optimizeLine
      // comes to drop it from its list.
      if (!elements.edges().isLive(index)) return kOptimizeDead;
      if ((slot = optimizeSlot(memo.edges, index, elements.edges().count())) && *slot) return *slot;
      result = optimizeEdge(topology, index);
      break;
    case kChKindLine:
      if (!elements.lines().isLive(index)) return kOptimizeDead;
      if ((slot = optimizeSlot(memo.lines, index, elements.lines().count())) && *slot) return *slot;
      result = optimizeLine(topology, index, memo);
      break;
    case kChKindArea:
      if (!elements.areas().isLive(index)) return kOptimizeDead;
      if ((slot = optimizeSlot(memo.areas, index, elements.areas().count())) && *slot) return *slot;
      result = optimizeArea(topology, index, memo);
      break;
    default: return 0;
  }
  // Stored by index, not through the slot pointer. A result of 0 is left out, so an element whose
  // list could not be rewritten is tried again by its next user.
  if (result != 0) {
    std::vector<std::int8_t>& table = kind == kChKindEdge ? memo.edges : kind == kChKindLine ? memo.lines : memo.areas;
    table[static_cast<std::size_t>(index)] = static_cast<std::int8_t>(result);
  }
  return result;
}

void FinalizeDataset(ConversionJob& job, _chart_* chart) {
  if (!chart || !chart->featureTable || !chart::model::Elements(&chart->topology).present()) return;
  const chart::model::FeatureRows rows(chart->featureTable);
  ConvProgressStart(job, "Optimizing dataset...", rows.rowCount());
  // One memo for the whole pass, so geometry shared between features is checked and edited once.
  OptimizeMemo memo;
  for (std::int32_t row = 0; row < rows.rowCount(); ++row) {
    ConvProgressStep(job);
    const chart::model::FeatureRow record = rows[row];
    if (!record.isLive() || !record.hasGeometry()) continue;
    const int code = record.classCode();
    if (code == kThinBuildingClass || code == kThinBuildingAreaClass) continue;
    const ChElementRef geometry = record.geometry();
    // Degenerate, changed and failed geometries keep their feature. Deleting it leaves its
    // elements in place until the purge below.
    if (OptimizeElement(&chart->topology, geometry & 0x0F, chRefIndex(geometry), memo) == kOptimizeDead)
      ch_DeleteFeature(chart, row);
  }
  // The areas that keep features are checked anew by the writer.
  for (std::int32_t row : rows.liveRows()) {
    const chart::model::FeatureRow record = rows[row];
    if (!record.hasGeometry() || record.geometryElementKind() != kChKindArea) continue;
    // This loop has no class test, so the areas of the two skipped classes lose the flag as well.
    chart::model::clearElementFlags(&chart->topology, kChKindArea, record.geometryIndex(), kChElemChecked);
  }
  ch_PurgeUnused(&chart->topology);
  ConvProgressEnd(job);
}
