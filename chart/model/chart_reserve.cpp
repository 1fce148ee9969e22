#include "chart/model/chart_reserve.h"

#include "chart/model/detail/feature_rows.h"
#include "chart/model/element_tables.h"
#include "chart/model/feature_table.h"

int ChartReserveCapacity(_chart_* chart, std::int32_t nodes, std::int32_t edges, std::int32_t lines,
                         std::int32_t areas, std::int32_t objects) {
  if (!chart) return 1;
  ChTopology* topology = &chart->topology;
  int failed = 0;
  if (nodes > 0) failed |= ch_ReserveNodes(topology, nodes);
  if (edges > 0) failed |= ch_ReserveEdges(topology, edges);
  if (lines > 0) failed |= ch_ReserveLines(topology, lines);
  if (areas > 0) failed |= ch_ReserveAreas(topology, areas);
  if (ChFeatureTable* table = chart->featureTable) {
    if (objects > 0) {
      failed |= ChartReserveObjects(chart, objects);
      table->flags |= kChReservedRowsMark;
    } else {
      table->flags &= ~kChReservedRowsMark;
      ch_NumberFeatures(table);
    }
  }
  // Reserved element slots are used in order: creation appends while any
  // element room is reserved.
  if (nodes != 0 || edges != 0 || lines != 0 || areas != 0) {
    topology->flags |= kChTopoAppendOnly;
  } else {
    topology->flags &= ~kChTopoAppendOnly;
  }
  return failed != 0 ? 1 : 0;
}

ChFeature* TakeReservedRow(ChFeatureTable* table, std::int32_t row, std::int32_t block, std::uint16_t classCode) {
  if (!table || row < 0 || row >= table->rowCount || block < 0 || block >= table->blockCount) return nullptr;
  ChFeature& record = table->records[row];
  record = ChFeature{};
  table->ids[row] = ChFeatureId{};
  record.block = &table->blocks[block];
  record.flags = kChFeatureLive;
  table->blocks[block].classCode = classCode;
  table->blocks[block].list = nullptr;
  table->blocks[block].dictIndex = 0;
  ++table->liveCount;
  ++table->changeCounter;
  return &record;
}

ChartPagesAhead::ChartPagesAhead(_chart_* chart, bool wanted) {
  if (!wanted || !chart) return;
  m_heaps[0] = chart->topology.elementHeap;
  m_heaps[1] = chart->featureTable ? chart->featureTable->heap : nullptr;
  for (ToolHeap* heap : m_heaps) platform::win::heapMakeChunksAhead(heap, true);
}

ChartPagesAhead::~ChartPagesAhead() {
  for (ToolHeap* heap : m_heaps) platform::win::heapMakeChunksAhead(heap, false);
}
