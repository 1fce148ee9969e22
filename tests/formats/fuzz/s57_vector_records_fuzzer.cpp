// Reads arbitrary bytes as an S-57 cell and turns its vector records into a
// topology: the field readers may see any lengths and values.

#include <cstdint>
#include <vector>

#include "chart/model/topology.h"
#include "formats/iso8211/iso8211.h"
#include "formats/s57/vector_records.h"
#include "formats/s57log/s57_log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> bytes(data, data + size);
  Iso8211Block block{bytes.data(), static_cast<std::int32_t>(bytes.size())};
  Iso8211File* file = Iso8211_Open("FUZZ.000", ISO8211_STREAM_MEMORY, &block);
  S57Log_ClearError();
  if (!file) return 0;
  ChTopology topology{};
  if (ch_InitEmptyTopology(&topology, 0, 0, 0, 0, 0, 0, kChHasCrossRefs | kChHasIdAttrs) == 0) {
    formats::s57::CellContext cell;
    cell.topology = &topology;
    cell.fileName = "FUZZ.000";
    Iso8211Record record;
    int records = 0;
    while (records++ < 10000 && Iso8211_ReadRecord(file, &record)) {
      if (Iso8211_FindField("VRID", &record)) formats::s57::readVectorRecord(cell, record);
    }
  }
  ch_FreeTopology(&topology);
  Iso8211_Close(file);
  S57Log_ClearError();
  return 0;
}
