// Reads arbitrary bytes as an identifier and attribute block into a small
// chart whose shape the first two bytes choose. A block that is read must
// write back, and the written block must read again into the same bytes.

#include <cstdint>
#include <cstring>

#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/element_attr_block.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_ids.h"
#include "saved_block.h"
#include "support/tool/options.h"

namespace {

using Block = chart_fuzz::SavedBlock;

// Up to 15 nodes and 15 point sets; bit 4 of the first byte deletes node 1
// and bit 4 of the second edge 1, so dead slots take part.
bool makeChart(ChTopology* topology, std::uint8_t shapeNodes, std::uint8_t shapeEdges) {
  if (ch_InitEmptyTopology(topology, 0, 0, 0, 0, 0, 0, kChHasIdAttrs) != CH_OK) return false;
  for (int i = 0; i < (shapeNodes & 15); ++i) ch_CreateNode(topology, nullptr, _xy_{i, i});
  for (int i = 0; i < (shapeEdges & 15); ++i) {
    const _xy_ point{i, -i};
    const std::int32_t depth = i;
    ch_CreateEdge3D(topology, nullptr, 1, &point, &depth);
  }
  // Without cross-reference lists the deletions refuse; the slots are freed by hand.
  if ((shapeNodes & 16) && topology->tables->nodes.count > 1) {
    topology->tables->nodes.records[1] = ChNodeRecord{};
    --topology->tables->nodes.live;
  }
  if ((shapeEdges & 16) && topology->tables->edges.count > 1) {
    Tool_HeapFree(topology->elementHeap, topology->tables->edges.records[1].vertices);
    topology->tables->edges.records[1] = ChEdgeRecord{};
    --topology->tables->edges.live;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const int kIdTables = Tool_SetOption(kChOptionIdAttrTables, 2);
  (void)kIdTables;
  if (size < 2) return 0;
  ChTopology topology{};
  if (makeChart(&topology, data[0], data[1]) && ch_ReadElementAttrs(data + 2, size - 2, &topology) == CH_OK) {
    Block first, second;
    first.bytes = ch_SaveElementAttrs(&topology, &first.length);
    if (!first.bytes) __builtin_trap();
    if (ch_LoadElementAttrs(&topology, first.bytes, first.length) != CH_OK) __builtin_trap();
    second.bytes = ch_SaveElementAttrs(&topology, &second.length);
    if (!second.bytes || second.length != first.length || std::memcmp(first.bytes, second.bytes, first.length) != 0)
      __builtin_trap();
  }
  ch_FreeTopology(&topology);
  return 0;
}
