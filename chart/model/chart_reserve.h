#pragma once
// Reserving room in a chart before a bulk of objects and elements is added:
// the element tables grow once, and the feature table gets dead rows with
// attribute blocks of their own that the working-chart object creation
// hands out in order.

#include <cstdint>

#include "chart/model/chart_handle.h"
#include "chart/model/feature_types.h"
#include "support/tool/tool_heap.h"

// Set on the feature table while reserved rows are handed out: new rows get
// no user value (the objects are numbered when the reservation ends).
inline constexpr std::uint32_t kChReservedRowsMark = 0x40000000;

// Appends count zeroed (dead) rows to the feature table with their link,
// identifier and (when present) user-value entries, and as many new
// attribute blocks, every record keeping its own block. 0; 1 for a missing
// table, a count beyond the table's limit or a failed allocation (what was
// grown before it stays).
int ChartReserveObjects(_chart_* chart, std::int32_t count);

// Hands out a dead row for a writer that keeps its own positions in the
// table (bulk insertion): the row becomes live on the free attribute block
// (class given, no attributes, dictionary 0) with a cleared record and
// identifier; the live count and the change counter rise, no callback is
// told. Null for a row or block outside the table.
ChFeature* TakeReservedRow(ChFeatureTable* table, std::int32_t row, std::int32_t block, std::uint16_t classCode);

// Positive counts reserve room for that many more nodes, edges, lines and
// areas; the topology's append-only flag is set when any of the four counts
// is non-zero, else cleared. A positive object count reserves rows
// (ChartReserveObjects) and sets kChReservedRowsMark; 0 or less clears the
// mark and numbers the objects. 0, or 1 when a reservation failed.
int ChartReserveCapacity(_chart_* chart, std::int32_t nodes, std::int32_t edges, std::int32_t lines,
                         std::int32_t areas, std::int32_t objects);

// While it lives, and when asked for, threads of their own make the next
// pages of the chart's element and feature heaps and write each of them
// once: for a step that fills the chart as fast as one thread can, which
// would otherwise wait for every page's first-write fault (slow on a
// virtual machine). It must end before the chart is closed.
class ChartPagesAhead {
 public:
  ChartPagesAhead(_chart_* chart, bool wanted);
  ~ChartPagesAhead();
  ChartPagesAhead(const ChartPagesAhead&) = delete;
  ChartPagesAhead& operator=(const ChartPagesAhead&) = delete;

 private:
  ToolHeap* m_heaps[2] = {};
};
