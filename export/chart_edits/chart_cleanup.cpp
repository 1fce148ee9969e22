#include "export/chart_edits/chart_cleanup.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "chart/geometry/geometry_checks.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_users.h"
#include "chart/model/feature_copy.h"
#include "chart/model/feature_edit.h"
#include "chart/model/feature_table.h"
#include "platform/bytes/byte_io.h"
#include "support/tool/tool_heap.h"

namespace {

constexpr std::uint32_t kRefUsageBits = 0x70;
constexpr std::uint32_t kRefLowByte = 0xFF;

template <class T>
int order(T a, T b) {
  return a < b ? -1 : a > b ? 1 : 0;
}

bool liveLine(const ChElementTables& t, std::int32_t line) {
  return line > 0 && line < t.lines.count && (t.lines.records[line].flags & kChElemLive);
}

bool liveArea(const ChElementTables& t, std::int32_t area) {
  return area > 0 && area < t.areas.count && (t.areas.records[area].flags & kChElemLive);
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
  ChFeatureTable* table = chart->featureTable;
  if (!table) return;
  const ChElementTables& t = *chart->topology.tables;
  for (std::int32_t row = 0; row < table->rowCount; ++row) {
    const ChFeature& record = table->records[row];
    if (!(record.flags & kChFeatureLive) || !(record.flags & kChFeatureGeomKindMask)) continue;
    const ChElementRef ref = record.geomRef;
    if ((ref & 0x0F) != kChKindEdge) continue;
    const std::int32_t edge = chRefIndex(ref);
    if (edge <= 0 || edge >= t.edges.count || (t.edges.records[edge].flags & kChEdge3D)) continue;
    const ChElementRef lineRef = chMakeRef(edge, 0);
    std::int32_t line = 0;
    if (ch_CreateLine(&chart->topology, &line, 1, &lineRef) != CH_OK || line <= 0) continue;
    moveFeatureGeometry(chart, row, chMakeRef(line, ((ref & kRefLowByte) & ~6u) | kChKindLine), true);
  }
}

}  // namespace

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

int MergeDuplicateLines(_chart_* chart, int mode, unsigned threads) {
  if (!chart || !chart->topology.tables) return 0;
  if (ch_GetChartEdition(chart) != 0) return 3;
  ChTopology* topology = &chart->topology;
  ChElementTables& t = *topology->tables;
  std::vector<std::int32_t> survivor;
  try {
    std::vector<LineEdgeList> lists;
    survivor.assign(static_cast<std::size_t>(t.lines.count), 0);
    for (std::int32_t line = 1; line < t.lines.count; ++line)
      if (liveLine(t, line)) lists.push_back({line, t.lines.records[line].refCount, t.lines.records[line].refs});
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
  for (std::int32_t area = t.areas.count - 1; area >= 1; --area) {
    if (!liveArea(t, area)) continue;
    const ChAreaRecord& record = t.areas.records[area];
    rings.assign(record.refs, record.refs + record.refCount);
    bool changed = false;
    for (ChElementRef& ring : rings) {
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
    for (std::int32_t row = 0; row < table->rowCount; ++row) {
      const ChFeature& record = table->records[row];
      if (!(record.flags & kChFeatureLive) || (record.geomRef & 0x0F) != kChKindLine) continue;
      const std::int32_t line = chRefIndex(record.geomRef);
      if (line <= 0 || line >= t.lines.count || survivor[static_cast<std::size_t>(line)] == 0) continue;
      moveFeatureGeometry(chart, row, chMakeRef(survivor[static_cast<std::size_t>(line)], record.geomRef & kRefLowByte),
                          false);
    }
  }
  // Duplicates that no feature holds go; their areas moved above.
  for (std::int32_t line = 1; line < static_cast<std::int32_t>(survivor.size()); ++line) {
    if (survivor[static_cast<std::size_t>(line)] == 0 || !liveLine(t, line)) continue;
    const bool used = t.lines.crossRefs && t.lines.crossRefs[line].featureUserCount > 0;
    if (!used) ch_DeleteLine(topology, line);
  }
  lineFeaturesOnEdges(chart);
  ch_CheckAllEdges(topology, threads);
  if (table) ++table->changeCounter;
  return 0;
}

int MergeDuplicateAreas(_chart_* chart) {
  if (!chart || !chart->topology.tables) return 0;
  ChElementTables& t = *chart->topology.tables;
  std::vector<std::int32_t> survivor;
  std::vector<std::vector<ChElementRef>> storage;
  try {
    survivor.assign(static_cast<std::size_t>(t.areas.count), 0);
    std::vector<AreaRingList> lists;
    storage.reserve(static_cast<std::size_t>(t.areas.live));
    for (std::int32_t area = 1; area < t.areas.count; ++area) {
      if (!liveArea(t, area)) continue;
      const ChAreaRecord& record = t.areas.records[area];
      std::vector<ChElementRef>& refs = storage.emplace_back(record.refs, record.refs + record.refCount);
      if (refs.size() > 2) std::sort(refs.begin() + 1, refs.end());
      lists.push_back({area, record.refCount, refs.data()});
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
  if (ChFeatureTable* table = chart->featureTable) {
    for (std::int32_t row = 0; row < table->rowCount; ++row) {
      const ChFeature& record = table->records[row];
      if (!(record.flags & kChFeatureLive) || (record.geomRef & 0x0F) != kChKindArea) continue;
      const std::int32_t area = chRefIndex(record.geomRef);
      if (area <= 0 || area >= t.areas.count || survivor[static_cast<std::size_t>(area)] == 0) continue;
      ChFeatureEdit* edit = ch_BeginFeatureEdit(chart, nullptr, row);
      if (!edit) continue;
      const ChElementRef none = 0;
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

void RebuildAreaFeatureRefs(ChFeatureTable* table, ToolHeap* heap) {
  if (!table || !heap || table->rowCount <= 0) return;
  if (table->blockCount < table->rowCount) {
    auto* grown = static_cast<ChAttrBlock*>(
        Tool_HeapCalloc(table->heap, static_cast<std::size_t>(table->rowCount), sizeof(ChAttrBlock)));
    if (!grown) return;
    if (table->blockCount > 0)
      std::memcpy(grown, table->blocks, static_cast<std::size_t>(table->blockCount) * sizeof(ChAttrBlock));
    for (std::int32_t row = 0; row < table->rowCount; ++row) {
      ChFeature& record = table->records[row];
      if (record.block) record.block = grown + (record.block - table->blocks);
    }
    if (table->blocks) Tool_HeapFree(table->heap, table->blocks);
    table->blocks = grown;
    table->blockCount = table->rowCount;
  }
  auto* counts = static_cast<std::uint32_t*>(
      Tool_HeapCalloc(heap, static_cast<std::size_t>(table->blockCount), sizeof(std::uint32_t)));
  if (!counts) return;
  for (std::int32_t row = 0; row < table->rowCount; ++row) {
    const ChFeature& record = table->records[row];
    if ((record.flags & kChFeatureLive) && record.block) ++counts[record.block - table->blocks];
  }
  std::int32_t next = 0;
  for (std::int32_t row = 0; row < table->rowCount; ++row) {
    ChFeature& record = table->records[row];
    if (!(record.flags & kChFeatureLive) || !record.block) continue;
    const std::ptrdiff_t shared = record.block - table->blocks;
    if (counts[shared] < 2) continue;
    std::int32_t free = -1;
    for (std::int32_t k = 0; k < table->blockCount && free < 0; ++k) {
      const std::int32_t candidate = (next + k) % table->blockCount;
      if (table->blocks[candidate].classCode == 0) free = candidate;
    }
    if (free < 0) break;
    ChAttrBlock copy = *record.block;
    if (copy.list) {
      const std::uint32_t size = platform::bytes::loadU32le(copy.list);
      auto* list = static_cast<ChAttrList*>(Tool_HeapCalloc(table->heap, 1, size));
      if (!list) break;
      std::memcpy(list, copy.list, size);
      copy.list = list;
    }
    --counts[shared];
    table->blocks[free] = copy;
    record.block = &table->blocks[free];
    counts[free] = 1;
    next = free;
  }
  Tool_HeapFree(heap, counts);
}

std::uint32_t CellTidyFlags(std::uint32_t type) {
  switch (type) {
    case 0: return 48;
    case 1: return 49;
    case 2: return 31;
    case 3: return 79;
    default: return type;
  }
}
