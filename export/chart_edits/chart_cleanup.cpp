/*
 * Finds topology lines and areas with equal content, keeps one of each group and moves their users
 * to it. Both merges copy the elements into lists, sort them so that equals become neighbours, and
 * fill a survivor table that the later steps read before duplicates are deleted. Area comparison
 * needs identical ring references, so areas that ring different copies of one line match only once
 * the line merge has run. Feature geometry is changed through edit copies that are committed row
 * by row.
 */
#include "export/chart_edits/chart_cleanup.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "chart/geometry/geometry_checks.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_users.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_bulk_writes.h"
#include "chart/model/feature_copy.h"
#include "chart/model/feature_edit.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "platform/bytes/byte_io.h"
#include "support/tool/tool_heap.h"

namespace {

// Bits 4-6 of a reference's low byte; together with the index above bit 7 they decide whether two
// line references are equal.
constexpr std::uint32_t kRefUsageBits = 0x70;
constexpr std::uint32_t kRefLowByte = 0xFF;

template <class T>
int order(T a, T b) {
  return a < b ? -1 : a > b ? 1 : 0;
}

// Sets a feature's geometry through an edit copy; the result of the set is
// the commit's condition when `checked`.
void moveFeatureGeometry(_chart_* chart, std::int32_t row, ChElementRef ref, bool checked) {
  ChFeatureEdit* edit = ch_BeginFeatureEdit(chart, nullptr, row);
  if (!edit) return;
  const int set = ch_EditSetGeometry(edit, 1, &ref);
  if (checked && set != 0) ch_CancelFeatureEdit(&edit);
  else ch_CommitFeatureEdit(&edit);
}

// Features on a single 2D edge get a line of that edge.
void lineFeaturesOnEdges(_chart_* chart) {
  if (!chart->featureTable) return;
  const chart::model::FeatureRows rows(chart->featureTable);
  const chart::model::EdgeTable edges = chart::model::Elements(&chart->topology).edges();
  for (std::int32_t row : rows.liveRows()) {
    if (!rows[row].hasGeometry()) continue;
    const ChElementRef ref = rows[row].geometry();
    if ((ref & 0x0F) != kChKindEdge) continue;
    const std::int32_t edge = chRefIndex(ref);
    if (!edges.contains(edge) || edges[edge].is3D()) continue;
    const ChElementRef lineRef = chMakeRef(edge, 0);
    std::int32_t line = 0;
    // On failure the feature simply stays on its edge.
    if (ch_CreateLine(&chart->topology, &line, 1, &lineRef) != CH_OK || line <= 0) continue;
    // The low byte carries over except bits 1 and 2, which are cleared before the line kind is
    // set; usage bits such as 0x30 pass through.
    moveFeatureGeometry(chart, row, chMakeRef(line, ((ref & kRefLowByte) & ~6u) | kChKindLine), true);
  }
}

}  // namespace

// Absent lists sort before present ones and equal each other; then the shorter list comes first,
// then the first differing reference decides. Bit 7 and the low four bits are ignored: 0x501 and
// 0x581 are equal, 0x501 and 0x511 are not.
int CompareLineEdgeLists(const LineEdgeList* a, const LineEdgeList* b) {
  const bool absentA = !a || !a->refs, absentB = !b || !b->refs;
  if (absentA || absentB) return order(!absentA, !absentB);
  if (const int c = order(a->count, b->count)) return c;
  for (std::int32_t k = 0; k < a->count; ++k) {
    if (const int c = order(a->refs[k] >> 8, b->refs[k] >> 8)) return c;
    if (const int c = order(a->refs[k] & kRefUsageBits, b->refs[k] & kRefUsageBits)) return c;
  }
  return 0;
}

// Equality needs all 32 bits of every reference. The order is by bytes, lowest first, so 0x0201
// sorts before 0x0102; it only has to be consistent to bring equals together. Neither list may be
// null.
int CompareAreaRingLists(const AreaRingList* a, const AreaRingList* b) {
  if (const int c = order(a->count, b->count)) return c;
  for (std::int32_t k = 0; k < a->count; ++k) {
    std::uint8_t ba[4], bb[4];
    platform::bytes::storeU32le(ba, a->refs[k]);
    platform::bytes::storeU32le(bb, b->refs[k]);
    if (const int c = std::memcmp(ba, bb, 4)) return c;
  }
  return 0;
}

// Returns 0 when done or when there is no topology, 3 for a chart with a non-zero edition, and 1
// when memory fails while the lists are built, before anything is changed. With a mode other than
// 0 features are not moved, so duplicates they hold remain.
int MergeDuplicateLines(_chart_* chart, int mode, unsigned threads) {
  if (!chart || !chart::model::Elements(&chart->topology).present()) return 0;
  if (ch_GetChartEdition(chart) != 0) return 3;
  ChTopology* topology = &chart->topology;
  const chart::model::Elements elements(topology);
  const chart::model::LineTable lines = elements.lines();
  const chart::model::AreaTable areas = elements.areas();
  std::vector<std::int32_t> survivor;
  try {
    // The lists point into the topology's own references, so they must be gone before the first
    // edit below.
    std::vector<LineEdgeList> lists;
    survivor.assign(static_cast<std::size_t>(lines.count()), 0);
    for (std::int32_t line : lines.liveIndices())
      lists.push_back({line, lines[line].refCount(), lines[line].refs().data()});
    std::stable_sort(lists.begin(), lists.end(),
              [](const LineEdgeList& a, const LineEdgeList& b) { return CompareLineEdgeLists(&a, &b) < 0; });
    for (std::size_t i = 1, first = 0; i < lists.size(); ++i) {
      if (CompareLineEdgeLists(&lists[first], &lists[i]) == 0) survivor[static_cast<std::size_t>(lists[i].line)] = lists[first].line;
      else first = i;
    }
  } catch (const std::bad_alloc&) {
    return 1;
  }
  // Areas ring the survivors.
  std::vector<ChElementRef> rings;
  for (std::int32_t area : areas.liveIndicesDescending()) {
    const std::span<const ChElementRef> refs = areas[area].refs();
    rings.assign(refs.begin(), refs.end());
    bool changed = false;
    for (ChElementRef& ring : rings) {
      // An edge reference holds an edge index, which must not be looked up in a table indexed by
      // line.
      if (ring & kChKindEdge) continue;
      const std::int32_t to = survivor[static_cast<std::size_t>(chRefIndex(ring))];
      if (to == 0) continue;
      ring = chMakeRef(to, ring & kRefLowByte);
      changed = true;
    }
    if (changed) ch_EditArea(topology, area, static_cast<std::int32_t>(rings.size()), rings.data());
  }
  ChFeatureTable* table = chart->featureTable;
  if (mode == 0 && table) {
    const chart::model::FeatureRows rows(table);
    for (std::int32_t row : rows.liveRows()) {
      const ChElementRef geometry = rows[row].geometry();
      if ((geometry & 0x0F) != kChKindLine) continue;
      const std::int32_t line = chRefIndex(geometry);
      if (!lines.contains(line) || survivor[static_cast<std::size_t>(line)] == 0) continue;
      moveFeatureGeometry(chart, row, chMakeRef(survivor[static_cast<std::size_t>(line)], geometry & kRefLowByte), false);
    }
  }
  // Duplicates that no feature holds go; their areas moved above.
  for (std::int32_t line = 1; line < static_cast<std::int32_t>(survivor.size()); ++line) {
    if (survivor[static_cast<std::size_t>(line)] == 0 || !lines.isLive(line)) continue;
    if (lines.featureUsers(line).empty()) ch_DeleteLine(topology, line);
  }
  // Runs in every mode and after the merge, so the lines it creates are not compared with the
  // others.
  lineFeaturesOnEdges(chart);
  ch_CheckAllEdges(topology, threads);
  if (table) ++table->changeCounter;
  return 0;
}

// Works like the line merge, but has no mode: features are moved first, then the duplicates are
// deleted. Returns 1 if memory fails, with the chart still unchanged.
int MergeDuplicateAreas(_chart_* chart) {
  if (!chart || !chart::model::Elements(&chart->topology).present()) return 0;
  const chart::model::AreaTable areas = chart::model::Elements(&chart->topology).areas();
  std::vector<std::int32_t> survivor;
  std::vector<std::vector<ChElementRef>> storage;
  try {
    survivor.assign(static_cast<std::size_t>(areas.count()), 0);
    std::vector<AreaRingList> lists;
    storage.reserve(static_cast<std::size_t>(areas.live()));
    for (std::int32_t area : areas.liveIndices()) {
      const std::span<const ChElementRef> rings = areas[area].refs();
      std::vector<ChElementRef>& refs = storage.emplace_back(rings.begin(), rings.end());
      // The first ring keeps its place and the rest are sorted, so rings A, C, B match A, B, C.
      // Only this copy is sorted, and it must stay alive and unaltered while the lists point to
      // it.
      if (refs.size() > 2) std::sort(refs.begin() + 1, refs.end());
      lists.push_back({area, areas[area].refCount(), refs.data()});
    }
    std::stable_sort(lists.begin(), lists.end(),
              [](const AreaRingList& a, const AreaRingList& b) { return CompareAreaRingLists(&a, &b) < 0; });
    for (std::size_t i = 1, first = 0; i < lists.size(); ++i) {
      if (CompareAreaRingLists(&lists[first], &lists[i]) == 0) survivor[static_cast<std::size_t>(lists[i].area)] = lists[first].area;
      else first = i;
    }
  } catch (const std::bad_alloc&) {
    return 1;
  }
  if (chart->featureTable) {
    const chart::model::FeatureRows rows(chart->featureTable);
    for (std::int32_t row : rows.liveRows()) {
      if (rows[row].geometryElementKind() != kChKindArea) continue;
      const std::int32_t area = rows[row].geometryIndex();
      if (!areas.contains(area) || survivor[static_cast<std::size_t>(area)] == 0) continue;
      ChFeatureEdit* edit = ch_BeginFeatureEdit(chart, nullptr, row);
      if (!edit) continue;
      const ChElementRef none = 0;
      // The old geometry is emptied first, then the survivor is put as the single reference. Its
      // low byte is just the area kind; nothing is carried over from the old reference.
      ch_EditSetGeometry(edit, 0, &none);
      const ChElementRef to = chMakeRef(survivor[static_cast<std::size_t>(area)], kChKindArea);
      ch_EditPutGeomRef(edit, &to);
      ch_CommitFeatureEdit(&edit);
    }
  }
  for (std::int32_t area = 1; area < static_cast<std::int32_t>(survivor.size()); ++area)
    if (survivor[static_cast<std::size_t>(area)] != 0) ch_DeleteAreaDeep(&chart->topology, area);
  return 0;
}

// Passes on the whole table without selecting rows by geometry kind.
void RebuildAreaFeatureRefs(ChFeatureTable* table, ToolHeap* heap) { chart::model::giveEveryRowItsOwnBlock(table, heap); }

// Types 0 to 3 are translated and other values pass through unchanged, so a result can be passed
// in again: 2 gives 31, and 31 gives 31.
std::uint32_t CellTidyFlags(std::uint32_t type) {
  switch (type) {
    case 0: return 48;
    case 1: return 49;
    case 2: return 31;
    case 3: return 79;
    default: return type;
  }
}
