/*
 * Merges nodes at the same position and edges of the same shape, then deletes what is no longer
 * used. Each merge runs in two stages: a map from merged to kept element is filled without
 * touching the chart, then the references are moved over by it, first those in the topology and
 * then those of the features. Only after that does the purge run, since it relies on merged
 * elements having lost their users. The mask selects the kinds to handle; lines and areas are
 * never merged, only purged. The first step that fails ends the run with its code.
 */
#include "chart/algorithms/coincident_merging.h"

#include <algorithm>
#include <new>
#include <tuple>
#include <vector>

#include "chart/model/edge_compare.h"
#include "chart/model/edit_support.h"
#include "chart/model/element_attrs.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_tables.h"
#include "chart/model/feature_copy.h"
#include "chart/model/feature_edit.h"
#include "chart/model/feature_table.h"
#include "chart/model/topology_edit.h"

namespace md = chart::model::detail;
using chart::model::isLiveElement;

namespace {

// Entries: 0 kept, else the kept element << 8, with 0x10 for an edge running the other way.
using MergeMap = std::vector<std::uint32_t>;

// Without an attribute table there is nothing to tell two elements apart, so they count as equal.
bool sameAttributes(const ChIdAttrRecord* records, std::uint32_t kind, std::int32_t a, std::int32_t b) {
  return !records || ch_CompareElementAttrs(kind, &records[a], kind, &records[b]) == 0;
}

// Points every feature on a merged element at the kept one, through an edit copy.
int moveFeatures(_chart_* chart, std::uint32_t kind, const MergeMap& map) {
  ChFeatureTable* table = chart->featureTable;
  for (std::int32_t row = 0; table && row < table->rowCount; ++row) {
    ChFeature* record = ch_FeatureAt(table, row);
    if (!record || !(record->flags & kChFeatureLive) || !ch_FeatureHasGeometry(record)) continue;
    const ChElementRef ref = record->geomRef;
    // The map is indexed by elements of one kind, so a reference of another kind must not reach
    // the lookup below.
    if (chart::model::tableKind(ref) != kind) continue;
    const std::uint32_t target = map[static_cast<std::size_t>(chRefIndex(ref))];
    if (target == 0) continue;
    // The index comes from the kept element and the low bits from the old reference, with the
    // direction turned if the kept edge runs the other way. A reversed reference to an edge mapped
    // to 0x510 becomes a forward reference to edge 5.
    const ChElementRef moved = (target & 0xFFFFFF00u) | (chRefBits(ref) ^ (target & kChRefReversed));
    ChFeatureEdit* edit = ch_BeginFeatureEdit(chart, nullptr, row);
    if (!edit) return CH_NO_MEMORY;
    const int put = ch_EditSetGeometry(edit, 1, &moved);
    // Only a negative result of the geometry call counts as failure; the commit is then skipped
    // and the edit cancelled.
    const int committed = put < 0 ? put : ch_CommitFeatureEdit(&edit);
    if (committed != 0) {
      ch_CancelFeatureEdit(&edit);
      return committed;
    }
  }
  return CH_OK;
}

bool mapCoincidentNodes(const ChTopology* topology, MergeMap& map) {
  const ChNodeGroup& nodes = topology->tables->nodes;
  std::vector<std::int32_t> live;
  for (std::int32_t n = nodes.count - 1; n >= 1; --n) {
    if (nodes.records[n].flags & kChNodeLive) live.push_back(n);
  }
  if (live.size() < 2) return false;
  // Nodes of one position sit side by side once sorted by x, then y; in index
  // order within a position, so the lower index is kept.
  std::sort(live.begin(), live.end(), [&](std::int32_t a, std::int32_t b) {
    const ChNodeRecord &ra = nodes.records[a], &rb = nodes.records[b];
    if (ra.x != rb.x) return ra.x < rb.x;
    if (ra.y != rb.y) return ra.y < rb.y;
    return a < b;
  });
  bool any = false;
  for (std::size_t first = 0; first < live.size();) {
    std::size_t end = first + 1;
    const ChNodeRecord& at = nodes.records[live[first]];
    while (end < live.size() && nodes.records[live[end]].x == at.x && nodes.records[live[end]].y == at.y) ++end;
    // One position can keep several nodes, since a node used by edges is not merged with an unused
    // one, nor are nodes with different attributes. With 3, 5 and 8 at one point and only 5
    // unused, 8 goes to 3 and 5 stays.
    for (std::size_t i = first; i < end; ++i) {
      const std::int32_t kept = live[i];
      // A merged node is never made the kept one, and a kept node is not mapped later because the
      // inner loop only looks ahead. Each entry therefore leads straight to its final node, and
      // one lookup is enough.
      if (map[static_cast<std::size_t>(kept)] != 0) continue;
      const bool keptConnected = md::elementUsers(topology, kChKindNode, kept).count > 0;
      for (std::size_t j = i + 1; j < end; ++j) {
        const std::int32_t other = live[j];
        if (map[static_cast<std::size_t>(other)] != 0) continue;
        if ((md::elementUsers(topology, kChKindNode, other).count > 0) != keptConnected) continue;
        if (!sameAttributes(topology->tables->nodes.idAttrs, kChKindNode, kept, other)) continue;
        // Indices start at 1, so the entry cannot be 0, which would mean kept: node 3 is stored as
        // 0x300.
        map[static_cast<std::size_t>(other)] = chMakeRef(kept, 0);
        any = true;
      }
    }
    first = end;
  }
  return any;
}

int relinkEdgesToNodes(ChTopology* topology, const MergeMap& map) {
  const ChEdgeGroup& edges = topology->tables->edges;
  for (std::int32_t e = edges.count - 1; e >= 1; --e) {
    const ChEdgeRecord& record = edges.records[e];
    if (!(record.flags & kChElemLive) || !(record.flags & kChEdgeConnected)) continue;
    auto through = [&](std::int32_t node) {
      // -1 stands for an end that keeps its node. The test for a positive node comes first so that
      // the map is not indexed with a missing one.
      return node > 0 && map[static_cast<std::size_t>(node)] != 0 ? chRefIndex(map[static_cast<std::size_t>(node)]) : -1;
    };
    const std::int32_t begin = through(record.beginNode), end = through(record.endNode);
    if (begin < 0 && end < 0) continue;
    const int relinked = ch_SetEdgeGeometry(topology, e, begin, end, -1, nullptr, nullptr);
    if (relinked != CH_OK) return relinked;
  }
  return CH_OK;
}

// Both flags must be set, so live edges without end nodes take no part in the merging.
bool isNodedEdge(const ChEdgeRecord& edge) {
  return (edge.flags & (kChElemLive | kChEdgeConnected)) == (kChElemLive | kChEdgeConnected);
}

bool mapEqualShapedEdges(const ChTopology* topology, MergeMap& map) {
  const ChEdgeGroup& edges = topology->tables->edges;
  std::vector<std::int32_t> candidates;
  for (std::int32_t e = 1; e < edges.count; ++e) {
    if (isNodedEdge(edges.records[e])) candidates.push_back(e);
  }
  // Equal edges have equal vertex counts and boxes: only those groups are compared pairwise.
  auto key = [&](std::int32_t e) {
    const ChEdgeRecord& r = edges.records[e];
    // The index comes last to settle ties: within a group of equal count and box the lowest index
    // stands first and becomes the kept edge.
    return std::make_tuple(r.vertexCount, r.box.xmin, r.box.ymin, r.box.xmax, r.box.ymax, e);
  };
  std::sort(candidates.begin(), candidates.end(), [&](std::int32_t a, std::int32_t b) { return key(a) < key(b); });
  bool any = false;
  for (std::size_t first = 0; first < candidates.size();) {
    std::size_t end = first + 1;
    const ChEdgeRecord& r = edges.records[candidates[first]];
    while (end < candidates.size() && edges.records[candidates[end]].vertexCount == r.vertexCount &&
           edges.records[candidates[end]].box == r.box)
      ++end;
    for (std::size_t i = first; i < end; ++i) {
      const std::int32_t kept = candidates[i];
      // As with the nodes, skipping mapped edges keeps the map one step deep. One group may still
      // hold several kept edges, since an equal box does not make an equal shape.
      if (map[static_cast<std::size_t>(kept)] != 0) continue;
      for (std::size_t j = i + 1; j < end; ++j) {
        const std::int32_t other = candidates[j];
        if (map[static_cast<std::size_t>(other)] != 0) continue;
        if (!sameAttributes(topology->tables->edges.idAttrs, kChKindEdge, kept, other)) continue;
        const int same = CompareEdges(&edges.records[kept], &edges.records[other]);
        if (same == 0) continue;
        // A negative comparison result means the same vertices in opposite order, and the
        // direction bit records it: edge 9 running against edge 5 is stored as 5 << 8 with
        // kChRefReversed.
        map[static_cast<std::size_t>(other)] = chMakeRef(kept, same < 0 ? kChRefReversed : 0);
        any = true;
      }
    }
    first = end;
  }
  return any;
}

// A reference to a merged edge names the kept edge; running it the other
// way round turns the direction bit, in lines and in area rings alike.
bool redirectEdgeRef(const MergeMap& map, ChElementRef& ref) {
  const std::uint32_t target = map[static_cast<std::size_t>(chRefIndex(ref))];
  if (target == 0) return false;
  ref = (target & 0xFFFFFF00u) | (chRefBits(ref) ^ (target & kChRefReversed));
  return true;
}

int redirectMergedEdges(ChTopology* topology, const MergeMap& map) {
  ChElementTables* t = topology->tables;
  std::vector<ChElementRef> refs;
  for (std::int32_t l = t->lines.count - 1; l >= 1; --l) {
    if (!isLiveElement(topology, kChKindLine, l)) continue;
    // Works on a copy, so the stored line stays as it was until ch_EditLine receives the complete
    // new list.
    refs.assign(t->lines.records[l].refs, t->lines.records[l].refs + t->lines.records[l].refCount);
    bool changed = false;
    // The call stands left of the || on purpose: the other way round, the references after the
    // first changed one would be skipped.
    for (ChElementRef& ref : refs) changed = redirectEdgeRef(map, ref) || changed;
    if (!changed) continue;
    const int edited = ch_EditLine(topology, l, static_cast<std::int32_t>(refs.size()), refs.data());
    if (edited != CH_OK) return edited;
  }
  for (std::int32_t a = t->areas.count - 1; a >= 1; --a) {
    if (!isLiveElement(topology, kChKindArea, a)) continue;
    refs.assign(t->areas.records[a].refs, t->areas.records[a].refs + t->areas.records[a].refCount);
    bool changed = false;
    for (ChElementRef& ref : refs) {
      // An area ring can also be a line. Such a reference holds a line index, which must not be
      // looked up in the edge map; the edges of that line were redirected in the loop above.
      if (ref & kChKindEdge) changed = redirectEdgeRef(map, ref) || changed;
    }
    if (!changed) continue;
    const int edited = ch_EditArea(topology, a, static_cast<std::int32_t>(refs.size()), refs.data());
    if (edited != CH_OK) return edited;
  }
  return CH_OK;
}

void purgeKinds(ChTopology* topology, std::uint32_t mask) {
  const ChElementTables* t = topology->tables;
  const std::pair<std::uint32_t, std::int32_t> order[] = {
      {kChKindArea, t->areas.count}, {kChKindLine, t->lines.count}, {kChKindEdge, t->edges.count},
      {kChKindNode, t->nodes.count}};
  // Users go before what they use: deleting an unused area can free its lines, those their edges,
  // and those their nodes, so a single pass in this order is enough. The purge covers every live
  // element of the chosen kinds, not just merged ones.
  for (const auto& [kind, count] : order) {
    if (!(mask & kind)) continue;
    for (std::int32_t i = count - 1; i >= 1; --i) {
      if (isLiveElement(topology, kind, i)) ch_DeleteElement(topology, kind, i, 0);
    }
  }
}

}  // namespace

int ch_MergeCoincident(_chart_* chart, std::uint32_t mask) try {
  if (!chart) return CH_BAD_TABLES;
  ChTopology* topology = &chart->topology;
  // The cross references are required because the merging asks which elements use a node.
  if (!topology->tables || !(topology->tables->presence & kChHasCrossRefs)) return CH_BAD_TABLES;
  if ((mask & kChKindNode) && topology->tables->nodes.live > 0) {
    // One entry per table slot, slot 0 included, so that an element index can be used directly; 0
    // in each means nothing is merged yet.
    MergeMap nodes(static_cast<std::size_t>(topology->tables->nodes.count), 0);
    if (mapCoincidentNodes(topology, nodes)) {
      const int relinked = relinkEdgesToNodes(topology, nodes);
      if (relinked != CH_OK) return relinked;
      const int moved = moveFeatures(chart, kChKindNode, nodes);
      if (moved != CH_OK) return moved;
    }
  }
  if ((mask & kChKindEdge) && topology->tables->edges.live > 0) {
    // Sized only now, after the node step has edited the edges, so that it fits the edge table as
    // it stands.
    MergeMap edges(static_cast<std::size_t>(topology->tables->edges.count), 0);
    if (mapEqualShapedEdges(topology, edges)) {
      const int redirected = redirectMergedEdges(topology, edges);
      if (redirected != CH_OK) return redirected;
      const int moved = moveFeatures(chart, kChKindEdge, edges);
      if (moved != CH_OK) return moved;
    }
  }
  purgeKinds(topology, mask);
  return CH_OK;
} catch (const std::bad_alloc&) {
  return CH_NO_MEMORY;
}
