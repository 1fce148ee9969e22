/*
 * Sets or clears the hidden bit on a line's edge references and joins edges again at their nodes.
 * Hiding works on a private copy of the references and hands the whole list to ch_EditLine. Both
 * merge functions test that the line or node is still live, and have the user lists checked before
 * each ch_MergeEdgesAtNode call.
 */
#include "chart/algorithms/line_masking.h"

#include "chart/algorithms/edge_merging.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_tables.h"
#include "chart/model/index_build.h"

#include <algorithm>
#include <vector>

namespace {

// Number 0 is refused like a negative one; the range tests come first because the flag test reads
// the record.
bool liveLine(const ChTopology* t, std::int32_t line) {
  return t && t->tables && line > 0 && line < t->tables->lines.count &&
         (t->tables->lines.records[line].flags & kChElemLive);
}

bool liveNode(const ChTopology* t, std::int32_t node) {
  return t && t->tables && node > 0 && node < t->tables->nodes.count &&
         (t->tables->nodes.records[node].flags & kChNodeLive);
}

// The merges read the user lists: built when the chart has none.
void ensureUserLists(_chart_* chart) {
  ChElementTables* t = chart->topology.tables;
  if (t && !(t->presence & kChHasCrossRefs && t->nodes.crossRefs)) ch_BuildIndexes(chart);
}

}  // namespace

int SetEdgesHiddenInLine(ChTopology* topology, std::int32_t line, const std::function<bool(std::int32_t)>& which,
                         bool hidden) {
  if (!liveLine(topology, line)) return 0;
  const ChLineRecord& record = topology->tables->lines.records[line];
  std::vector<ChElementRef> refs(record.refs, record.refs + record.refCount);
  bool changed = false;
  for (ChElementRef& ref : refs) {
    // References already in the wanted state are skipped before `which` is asked, so the flip
    // below can only lead to the wanted state.
    if (((ref & kChRefHidden) != 0) == hidden || !which(chRefIndex(ref))) continue;
    ref ^= kChRefHidden;
    changed = true;
  }
  if (!changed) return 0;
  const int status = ch_EditLine(topology, line, static_cast<std::int32_t>(refs.size()), refs.data());
  return status == CH_OK ? 1 : -status;
}

int MergeEdgesAtNodes(_chart_* chart, const std::vector<std::int32_t>& nodes) {
  int merged = 0;
  for (const std::int32_t node : nodes)
    if (liveNode(&chart->topology, node)) {
      ensureUserLists(chart);
      if (ch_MergeEdgesAtNode(chart, node) == 0) ++merged;
    }
  return merged;
}

int MergeLinePieces(_chart_* chart, std::int32_t line) {
  int merged = 0;
  // Each merge starts a new pass on a fresh copy, since the old one no longer matches the line; a
  // pass without a merge ends the loop.
  for (bool again = true; again;) {
    again = false;
    const ChTopology* t = &chart->topology;
    if (!liveLine(t, line)) break;
    const ChLineRecord& record = t->tables->lines.records[line];
    // A copy: a merge rewrites the line's references.
    std::vector<ChElementRef> refs(static_cast<std::size_t>(record.refCount));
    std::copy_n(record.refs, refs.size(), refs.begin());
    for (const ChElementRef ref : refs) {
      const ChEdgeRecord& edge = t->tables->edges.records[chRefIndex(ref)];
      if (!(edge.flags & kChEdgeConnected)) continue;
      // The node where the reference ends in line direction: a reversed one runs from endNode to
      // beginNode.
      const std::int32_t node = (ref & kChRefReversed) ? edge.beginNode : edge.endNode;
      ensureUserLists(chart);
      if (ch_MergeEdgesAtNode(chart, node) == 0) {
        ++merged;
        again = true;
        break;
      }
    }
  }
  return merged;
}
