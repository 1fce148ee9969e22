// Reads arbitrary bytes as a DCF image in memory into a registered chart:
// stream sizes, offsets, counts and links may be anything.

#include <cstdint>

#include "chart/model/feature_table.h"
#include "formats/dcf/dcf_file.h"
#include "formats/registry/load_library.h"
#include "support/tool/tool_library.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool started = Tool_InitLibrary() == 1 && Load_Init() == 1;
  if (!started) return 0;
  _chart_* chart = Load_OpenChart("fuzz image", nullptr, 0, nullptr);
  if (!chart) return 0;
  Load_ReadDcfMemory(chart, data, static_cast<std::uint32_t>(size));
  if (chart->featureTable) ch_DestroyFeatureTable(chart->featureTable);
  chart->featureTable = nullptr;
  ch_FreeTopology(&chart->topology);
  Load_CloseChart(chart);
  return 0;
}
