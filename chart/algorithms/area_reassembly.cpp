/*
 * Rebuilds the boundary of one area or one line from the edge references it already holds. For an
 * area, the edges are split until no self-crossing is left, then split against each other,
 * filtered, and handed to the ring assembler, which creates new areas. The original area takes
 * over the rings of the first new one and so keeps its index, while each further area gets copies
 * of the features. For a line nothing is split: useless references are dropped, the rest are
 * turned to run head to tail, and the line is written back only if that changed something.
 */
#include "chart/algorithms/area_reassembly.h"

#include <algorithm>
#include <new>
#include <vector>

#include "chart/algorithms/edge_splitting.h"
#include "chart/geometry/ring_assembly.h"
#include "chart/model/change_log.h"
#include "chart/model/edge_compare.h"
#include "chart/model/edge_ref_lists.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_users.h"
#include "chart/model/feature_copy.h"
#include "chart/model/feature_edit.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/topology_edit.h"
#include "support/tool/tool_heap.h"

namespace {

constexpr std::uint32_t kLogFeature = 64;
constexpr std::uint32_t kCascadeLineRings = 4;

// The oriented edge references of every ring of the area.
std::vector<ChElementRef> areaEdgeRefs(const ChTopology* topology, std::int32_t area) {
  std::int32_t count = 0;
  ChElementRef* refs = ch_GetEdgeRefs(topology, area, -1, nullptr, &count);
  std::vector<ChElementRef> out;
  if (refs) {
    out.assign(refs, refs + count);
    Tool_HeapFree(Tool_ProcessHeap(), refs);
  }
  return out;
}

// Sorted and without repeats, so an edge the boundary runs along twice is handed to the splitting
// only once.
std::vector<std::int32_t> edgeIndices(const std::vector<ChElementRef>& refs) {
  std::vector<std::int32_t> edges;
  for (ChElementRef ref : refs) edges.push_back(chRefIndex(ref));
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  return edges;
}

// Looks at the extent, not the end nodes: a closed edge that starts and ends at one node still has
// a box with size and is not a point.
bool pointBox(const ChEdgeRecord& edge) { return edge.box.xmin == edge.box.xmax && edge.box.ymin == edge.box.ymax; }

// The references left after edges of no extent and duplicate pairs (both
// of a pair: a slit traversed twice disappears) are dropped.
std::vector<ChElementRef> keptRefs(const ChTopology* topology, const std::vector<ChElementRef>& refs) {
  const ChElementTables& t = *topology->tables;
  std::vector<bool> dropped(refs.size(), false);
  for (std::size_t i = 0; i < refs.size(); ++i)
    if (pointBox(t.edges.records[chRefIndex(refs[i])])) dropped[i] = true;
  // References cancel in pairs, so an odd one survives: with three equal references, 0 and 1 drop
  // each other, the inner loop stops because 0 is gone, and 2 finds no partner and stays.
  for (std::size_t i = 0; i < refs.size(); ++i) {
    for (std::size_t j = i + 1; j < refs.size() && !dropped[i]; ++j) {
      if (dropped[j] || !IsDuplicateEdge(topology, chRefIndex(refs[i]), chRefIndex(refs[j]))) continue;
      dropped[i] = dropped[j] = true;
    }
  }
  // The inner-ring bit described the old rings; it is cleared because the assembly decides anew
  // which ring is inside which. The direction bit stays.
  std::vector<ChElementRef> kept;
  for (std::size_t i = 0; i < refs.size(); ++i)
    if (!dropped[i]) kept.push_back(refs[i] & ~kChRefInnerRing);
  return kept;
}

// Copies of the area's features on a further area: new identifiers, the
// same attributes and links.
void copyFeaturesOnto(_chart_* chart, const std::vector<std::uint32_t>& rows, std::int32_t further) {
  ChFeatureTable* table = chart->featureTable;
  for (std::uint32_t row : rows) {
    const std::int32_t copy = ch_CloneFeature(chart, static_cast<std::int32_t>(row));
    if (copy < 0) continue;
    ChFeatureEdit* edit = ch_BeginFeatureEdit(chart, nullptr, copy);
    if (!edit) continue;
    const ChElementRef ref = chMakeRef(further, kChKindArea);
    ch_EditPutGeomRef(edit, &ref);
    // Looked up only after the clone has added its row, so that no record pointer is held across
    // that change of the table.
    const ChFeature* source = ch_FeatureAt(table, static_cast<std::int32_t>(row));
    if (const std::uint32_t* links = ch_GetFeatureLinks(source, table)) {
      // A link packs a row number above an 8-bit value: 0x503 is split into row 5 and value 3.
      for (std::uint32_t k = 0; k < source->linkCount; ++k)
        ch_EditAddLink(edit, static_cast<std::int32_t>(links[k] >> 8), static_cast<std::uint8_t>(links[k] & 0xFF));
    }
    ch_CommitFeatureEdit(&edit);
    ch_LogChange(&chart->topology, kLogFeature, copy);
  }
}

}  // namespace

// The end nodes are compared first, which spares the vertex comparison for most pairs.
// CompareEdges gives a nonzero result for either direction, and the sign does not matter here.
int IsDuplicateEdge(const ChTopology* topology, std::int32_t a, std::int32_t b) {
  const ChElementTables& t = *topology->tables;
  const ChEdgeRecord& ea = t.edges.records[a];
  const ChEdgeRecord& eb = t.edges.records[b];
  const bool sameEnds = (eb.beginNode == ea.beginNode && eb.endNode == ea.endNode) ||
                        (eb.beginNode == ea.endNode && eb.endNode == ea.beginNode);
  return sameEnds && CompareEdges(&ea, &eb) != 0 ? 1 : 0;
}

int ReassembleArea(_chart_* chart, std::int32_t area, chart::model::NodesByPosition* nodes) {
  if (!chart || !chart->topology.tables) return 0;
  ChTopology* topology = &chart->topology;
  const ChElementTables& t = *topology->tables;
  if (area <= 0 || area >= t.areas.count || !(t.areas.records[area].flags & kChElemLive)) return 0;
  try {
    // Splitting replaces edges in the area's rings, so the indices are read afresh on each pass; a
    // list kept from the pass before would miss the new pieces.
    for (;;) {
      const std::vector<std::int32_t> edges = edgeIndices(areaEdgeRefs(topology, area));
      if (edges.empty() ||
          ch_SplitSelfCrossings(chart, static_cast<std::int32_t>(edges.size()), edges.data(), nodes) == 0)
        break;
    }
    const std::vector<std::int32_t> edges = edgeIndices(areaEdgeRefs(topology, area));
    if (ch_SplitEdgesWithNew(chart, static_cast<std::int32_t>(edges.size()), edges.data(), nodes) != 0) return 0;
    std::vector<ChElementRef> refs = keptRefs(topology, areaEdgeRefs(topology, area));
    if (refs.empty()) return 0;
    std::vector<std::int32_t> built(refs.size() + 1, 0);
    const std::int32_t count =
        ch_AssembleRings(topology, built.data(), static_cast<std::int32_t>(refs.size()), refs.data());
    if (count <= 0) return 0;

    // The area takes the first new area's rings; its old rings go where unused.
    const ChAreaRecord& first = topology->tables->areas.records[built[0]];
    // The rings are copied out of both records before the first edit, because ch_EditArea and the
    // deletions change the very tables that first and old point into.
    const std::vector<ChElementRef> newRings(first.refs, first.refs + first.refCount);
    const ChAreaRecord& old = topology->tables->areas.records[area];
    const std::vector<ChElementRef> oldRings(old.refs, old.refs + old.refCount);
    // Editing the area in place keeps its index, so features that refer to it need no change. Only
    // after this call does the area let go of its old rings, which is why the deletions follow it.
    if (ch_EditArea(topology, area, static_cast<std::int32_t>(newRings.size()), newRings.data()) != CH_OK) return 0;
    ch_DeleteElement(topology, kChKindArea, built[0], kCascadeLineRings);
    for (ChElementRef ring : oldRings)
      ch_DeleteElement(topology, (ring & kChKindEdge) ? kChKindEdge : kChKindLine, chRefIndex(ring), 0);

    if (count > 1) {
      std::vector<std::uint32_t> rows;
      if (std::uint32_t* users = ch_GetElementFeatures(chart, kChKindArea, area)) {
        // The first entry is the count and the feature rows follow it: {2, 7, 9} gives rows 7 and
        // 9. The list is taken once, before copies are added.
        rows.assign(users + 1, users + 1 + users[0]);
        Tool_HeapFree(Tool_ProcessHeap(), users);
      }
      // Starts at 1 because the area itself has already taken the place of built[0].
      for (std::int32_t k = 1; k < count; ++k) copyFeaturesOnto(chart, rows, built[static_cast<std::size_t>(k)]);
    }
    return count;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

namespace {

// Where a reference starts and ends in its direction of travel.
std::int32_t refStart(const ChElementTables& t, ChElementRef ref) {
  const ChEdgeRecord& edge = t.edges.records[chRefIndex(ref)];
  return (ref & kChRefReversed) ? edge.endNode : edge.beginNode;
}
std::int32_t refEnd(const ChElementTables& t, ChElementRef ref) {
  const ChEdgeRecord& edge = t.edges.records[chRefIndex(ref)];
  return (ref & kChRefReversed) ? edge.beginNode : edge.endNode;
}

// Turns the references so that each starts where the one before it ends.
void chainReferences(const ChElementTables& t, std::vector<ChElementRef>& refs) {
  for (std::size_t k = 1; k < refs.size(); ++k) {
    const std::int32_t previousEnd = refEnd(t, refs[k - 1]);
    // Equal nodes mean the reference already continues the chain and keeps its direction.
    if (refStart(t, refs[k]) == previousEnd) continue;
    if (refEnd(t, refs[k]) == previousEnd) {
      refs[k] ^= kChRefReversed;
      continue;
    }
    // Only the first edge may still be turned at this point. Later on, turning the previous edge
    // would break its link to the one before, so a gap there is left as it is.
    if (k != 1) continue;
    // Neither way of the second edge meets the first's end: try its start.
    const std::int32_t firstStart = refStart(t, refs[0]);
    // With a first edge 1 to 2 and a second 1 to 3, the first is turned to run 2 to 1 and the
    // second follows from 1. If the second runs 3 to 1, both are turned, giving 2 to 1 and 1 to 3.
    if (refStart(t, refs[1]) == firstStart) {
      refs[0] ^= kChRefReversed;
    } else if (refEnd(t, refs[1]) == firstStart) {
      refs[0] ^= kChRefReversed;
      refs[1] ^= kChRefReversed;
    }
  }
}

}  // namespace

int ReassembleContour(_chart_* chart, std::int32_t line) {
  if (!chart || !chart->topology.tables) return 8;
  ChTopology* topology = &chart->topology;
  const ChElementTables& t = *topology->tables;
  if (line <= 0 || line >= t.lines.count || !(t.lines.records[line].flags & kChElemLive)) return 8;
  const ChLineRecord& record = t.lines.records[line];
  std::vector<ChElementRef> refs;
  try {
    // Reserving the full count up front means the push_back calls below cannot allocate, so this
    // is the one place where the filtering can run out of memory.
    refs.reserve(static_cast<std::size_t>(record.refCount));
  } catch (const std::bad_alloc&) {
    return 1;
  }
  for (std::int32_t k = 0; k < record.refCount; ++k) {
    const ChEdgeRecord& edge = t.edges.records[chRefIndex(record.refs[k])];
    if ((edge.flags & kChElemDegenerate) || pointBox(edge)) continue;
    refs.push_back(record.refs[k]);
  }
  if (refs.empty()) return 8;
  chainReferences(t, refs);
  // Compares count, order and direction bits with the stored references, so a line already in
  // order is not edited at all.
  const bool unchanged = refs.size() == static_cast<std::size_t>(record.refCount) &&
                         std::equal(refs.begin(), refs.end(), record.refs);
  if (unchanged) return 0;
  return ch_EditLine(topology, line, static_cast<std::int32_t>(refs.size()), refs.data());
}
