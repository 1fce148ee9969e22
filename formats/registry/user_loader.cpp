#include "formats/registry/user_loader.h"

#include <string>

#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_table.h"
#include "formats/load_errors.h"
#include "support/geodesy/mercator.h"
#include "support/tool/handler_chain.h"

namespace {

// Cross-reference and identifier tables from the start: empty charts are
// edited at once.
constexpr std::uint32_t kUserLoaderPresence = 3;

void releaseUserChart(_chart_& chart) {
  if (chart.featureTable) ch_DestroyFeatureTable(chart.featureTable);
  chart.featureTable = nullptr;
  ch_FreeTopology(&chart.topology);
}

int installProjection(_chart_& chart, const UserLoaderRecord& record) {
  const GeodProjection& given = record.projection;
  switch (record.kind) {
    case USER_LOADER_COPY:
      *chart.projection = given;
      return LOAD_OK;
    case USER_LOADER_MERCATOR: {
      const std::string datum(geodDatumText(given));
      GeodProjection made;
      if (Geod_InitMercator(given.initCentreLat, given.initCentreLon, given.initParam, given.initScale,
                            given.unitsPerMm, datum.c_str(), 0, 0, &made) != 0)
        return LOAD_ERR_LOADER;
      *chart.projection = made;
      return LOAD_OK;
    }
    default:
      // Geographic cells are set up by the script's dataset creators.
      return LOAD_OK;
  }
}

int createUserChart(_chart_& chart, const UserLoaderRecord& record) {
  DictHandle* dictionary = ch_DictionaryById(record.dictionaryNumber);
  if (!dictionary) return LOAD_ERR_LOADER;
  if (ch_InitEmptyTopology(&chart.topology, 0, 0, 0, 0, 0, 0, kUserLoaderPresence) != 0) return LOAD_ERR_NO_MEMORY;
  chart.featureTable = ch_CreateFeatureTable();
  if (!chart.featureTable) return LOAD_ERR_NO_MEMORY;
  ch_AddChartDictionary(chart.featureTable, dictionary);
  if (const int result = installProjection(chart, record); result != LOAD_OK) return result;
  ChTopology& topology = chart.topology;
  topology.xmin = topology.ymin = kUserLoaderExtentMin;
  topology.xmax = topology.ymax = kUserLoaderExtentMax;
  topology.width = topology.height = static_cast<std::int32_t>(
      static_cast<std::uint32_t>(static_cast<std::int64_t>(kUserLoaderExtentMax) - kUserLoaderExtentMin));
  return LOAD_OK;
}

}  // namespace

int UserLoaderFromRecord(void* context, void* data, int message, int, int*) {
  auto* chart = static_cast<_chart_*>(context);
  switch (message) {
    case TOOL_CHAIN_JOIN:
    case TOOL_CHAIN_LEAVE: return 0;
    case kChMessageFirstOpen: {
      if (!chart || !data) return LOAD_ERR_LOADER;
      const int result = createUserChart(*chart, *static_cast<const UserLoaderRecord*>(data));
      if (result != LOAD_OK) {
        releaseUserChart(*chart);
        chart->lastError = static_cast<std::uint32_t>(LOAD_ERR_LOADER);
      }
      return result;
    }
    case kChMessageLastClose:
      if (chart) releaseUserChart(*chart);
      return 0;
    default: return LOAD_ERR_LOADER;
  }
}
