// Reads arbitrary bytes as an update file and parses what it gives, and
// parses the bytes directly as a buffer of updates: no crash, no read past
// the data, whatever the counts and lengths say.

#include <cstdint>
#include <cstdio>
#include <string>

#include "chart/model/chart_handle.h"
#include "chart/model/dataset_params.h"
#include "chart/model/feature_table.h"
#include "chart/updates/update_files.h"
#include "saved_block.h"
#include "tests/common/test_paths.h"

namespace {

// A chart whose next update is 1, with a fresh feature table per input.
struct FuzzChart {
  FuzzChart() {
    const GeodProjection record{};
    chart = ch_CreateChart("fuzz", &record, 0);
  }
  void reset() {
    ch_DestroyFeatureTable(chart->featureTable);
    chart->featureTable = ch_CreateFeatureTable();
    chart->featureTable->datasetParams = chart::model::newDatasetParams();
    chart->featureTable->datasetParams->updn = Tool_HeapStrDup(Tool_ProcessHeap(), "0");
  }
  _chart_* chart;
};

std::string scratchPath() { return kwtest::processScratchFile("fuzz_update.upd").string(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FuzzChart fuzz;
  static const std::string path = scratchPath();
  fuzz.reset();
  if (size > 0) ch_ParseUpdates(fuzz.chart, data[0] % 4, data + 1, size - 1, 1);

  fuzz.reset();
  if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
  chart_fuzz::SavedBlock read;
  std::int32_t count = 0;
  int error = 0;
  read.bytes = ch_ReadUpdateFile(path.c_str(), nullptr, &read.length, &count, &error);
  if (read.bytes) ch_ParseUpdates(fuzz.chart, count, read.bytes, read.length, 1);
  return 0;
}
