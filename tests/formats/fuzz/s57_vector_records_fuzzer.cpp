// Reads arbitrary bytes as an S-57 cell and turns its vector records into a
// topology: the field readers may see any lengths and values.

#include <cstdint>

#include "chart/model/topology.h"
#include "formats/s57/vector_records.h"
#include "memory_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  formats_fuzz::MemoryFile file(data, size, "FUZZ.000");
  if (!file.get()) return 0;
  ChTopology topology{};
  if (ch_InitEmptyTopology(&topology, 0, 0, 0, 0, 0, 0, kChHasCrossRefs | kChHasIdAttrs) == 0) {
    formats::s57::CellContext cell;
    cell.topology = &topology;
    cell.fileName = "FUZZ.000";
    formats_fuzz::walkRecords(file.get(), [&cell](Iso8211Record& record) {
      if (Iso8211_FindField("VRID", &record)) formats::s57::S57_VectorRecord(cell, record);
    });
  }
  ch_FreeTopology(&topology);
  return 0;
}
