// Reads arbitrary bytes as an S-57 update file held in memory, against an
// empty base cell of edition 1 that has the S-57 dictionary: the description
// and record readers may see any lengths and values.

#include <cstdint>
#include <vector>

#include "chart/model/chart_dictionaries.h"
#include "chart/model/dataset_params.h"
#include "chart/model/feature_table.h"
#include "formats/registry/load_library.h"
#include "formats/s57/update_loader.h"
#include "support/tool/tool_heap.h"
#include "support/tool/tool_library.h"
#include "tests/formats/s57/s57_dictionary.h"

namespace {

_chart_* baseChart() {
  static _chart_* chart = [] {
    Tool_InitLibrary();
    Load_Init();
    _chart_* opened = Load_OpenChart("FUZZ.000", nullptr, 0, nullptr);
    if (opened) ch_InitEmptyTopology(&opened->topology, 0, 0, 0, 0, 0, 0, kChHasCrossRefs | kChHasIdAttrs);
    return opened;
  }();
  return chart;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  _chart_* chart = baseChart();
  if (!chart) return 0;
  ChFeatureTable* table = ch_CreateFeatureTable();
  if (!table) return 0;
  ChDatasetParams* params = chart::model::newDatasetParams();
  params->edtn = Tool_HeapStrDup(Tool_ProcessHeap(), "1");
  params->updn = Tool_HeapStrDup(Tool_ProcessHeap(), "0");
  params->nall = 1;
  params->comf = 10000000;
  params->somf = 10;
  table->datasetParams = params;
  if (const DictHandle* dictionary = s57_test::s57Dictionary()) {
    ch_AddChartDictionary(table, const_cast<DictHandle*>(dictionary));
  }
  chart->featureTable = table;
  std::vector<std::uint8_t> bytes(data, data + size);
  Iso8211Block block{bytes.data(), static_cast<std::int32_t>(bytes.size())};
  S57_LoadUpdates("FUZZ.001", chart, nullptr, 0, ISO8211_STREAM_MEMORY, &block);
  chart->featureTable = nullptr;
  ch_DestroyFeatureTable(table);
  return 0;
}
