#include "formats/registry/user_loader.h"

#include <cmath>
#include <string>

#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_types.h"
#include "formats/load_errors.h"
#include "formats/registry/load_library.h"
#include "support/dictionary/dict_handle.h"
#include "support/geodesy/projection_ops.h"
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

std::int32_t roundedCoordinate(double value) {
  return static_cast<std::int32_t>(value < 0 ? std::ceil(value - 0.5) : std::floor(value + 0.5));
}

void setWholeRange(ChTopology& topology) {
  topology.xmin = topology.ymin = kUserLoaderExtentMin;
  topology.xmax = topology.ymax = kUserLoaderExtentMax;
  topology.width = topology.height = static_cast<std::int32_t>(
      static_cast<std::uint32_t>(static_cast<std::int64_t>(kUserLoaderExtentMax) - kUserLoaderExtentMin));
}

// The extent spanned by the projected corners of the geographic bounds.
int setExtentOfBounds(_chart_& chart) {
  const auto& bounds = chart.projection->geoBounds;
  GeodXY first, second;
  if (Geod_GeoToPlane({bounds[0], bounds[1]}, &first, *chart.projection) != 0 ||
      Geod_GeoToPlane({bounds[2], bounds[3]}, &second, *chart.projection) != 0)
    return LOAD_ERR_LOADER;
  ChTopology& topology = chart.topology;
  topology.xmin = roundedCoordinate(std::min(first.x, second.x));
  topology.xmax = roundedCoordinate(std::max(first.x, second.x));
  topology.ymin = roundedCoordinate(std::min(first.y, second.y));
  topology.ymax = roundedCoordinate(std::max(first.y, second.y));
  topology.width = static_cast<std::int32_t>(static_cast<std::int64_t>(topology.xmax) - topology.xmin);
  topology.height = static_cast<std::int32_t>(static_cast<std::int64_t>(topology.ymax) - topology.ymin);
  return LOAD_OK;
}

// A geographic chart: its y axis runs the other way, it spans 85° N to 85° S
// and all longitudes, and wraps at its west bound.
void setGeographicFrame(_chart_& chart) {
  GeodProjection& projection = *chart.projection;
  chart.topology.flags |= kChTopoRingConvention;
  projection.geoBounds = {kUserLoaderNorth, kUserLoaderWest, -kUserLoaderNorth, -kUserLoaderWest};
  const double west = projection.geoBounds[1];
  Geod_SetWrapLongitude(0, &west, &projection);
  GeodGeoPoint centre;
  Geod_GetCentre(&centre, projection);
  Geod_SetCentre(centre, &projection);
}

int installProjection(_chart_& chart, const UserLoaderRecord& record) {
  const GeodProjection& given = record.projection;
  switch (record.kind) {
    case USER_LOADER_COPY:
    case USER_LOADER_GEOGRAPHIC:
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
    default: return LOAD_ERR_LOADER;
  }
}

int createUserChart(_chart_& chart, const UserLoaderRecord& record, bool fromFile) {
  DictHandle* dictionary = fromFile ? (record.dictionaryFile ? ch_LoadDictionary(record.dictionaryFile) : nullptr)
                                    : ch_DictionaryById(record.dictionaryNumber);
  if (!dictionary) return LOAD_ERR_LOADER;
  if (ch_InitEmptyTopology(&chart.topology, 0, 0, 0, 0, 0, 0, kUserLoaderPresence) != 0) return LOAD_ERR_NO_MEMORY;
  chart.featureTable = ch_CreateFeatureTable();
  if (!chart.featureTable) return LOAD_ERR_NO_MEMORY;
  ch_AddChartDictionary(chart.featureTable, dictionary);
  if (const int result = installProjection(chart, record); result != LOAD_OK) return result;
  chart.projectionFuncs = Load_CreateProjectionFuncs(chart.heap, chart.projection);
  const bool geographic = record.kind == USER_LOADER_GEOGRAPHIC || (fromFile && record.kind == USER_LOADER_COPY);
  if (geographic) setGeographicFrame(chart);
  if (fromFile && record.kind == USER_LOADER_COPY) return setExtentOfBounds(chart);
  setWholeRange(chart.topology);
  return LOAD_OK;
}

int userLoader(void* context, void* data, int message, bool fromFile) {
  auto* chart = static_cast<_chart_*>(context);
  switch (message) {
    case TOOL_CHAIN_JOIN:
    case TOOL_CHAIN_LEAVE: return 0;
    case kChMessageFirstOpen: {
      if (!chart || !data) return LOAD_ERR_LOADER;
      const auto& record = *static_cast<const UserLoaderRecord*>(data);
      if (record.kind > USER_LOADER_GEOGRAPHIC) return 0;
      const int result = createUserChart(*chart, record, fromFile);
      if (result != LOAD_OK) {
        releaseUserChart(*chart);
        chart->lastError = static_cast<std::uint32_t>(LOAD_ERR_LOADER);
      }
      return result;
    }
    case kChMessageLastClose:
      if (!chart) return 0;
      if (fromFile && chart->featureTable && chart->featureTable->dictionaryCount > 0)
        if (DictHandle* first = ch_ChartDictionary(chart->featureTable, 0))
          ch_UnloadDictionary(Dict_GetFileTitle(first));
      releaseUserChart(*chart);
      return 0;
    default: return LOAD_ERR_LOADER;
  }
}

}  // namespace

int UserLoaderFromRecord(void* context, void* data, int message, int, int*) {
  return userLoader(context, data, message, false);
}

int UserLoaderFromFile(void* context, void* data, int message, int, int*) {
  return userLoader(context, data, message, true);
}

_chart_* UserLoaderOpenChart(const char* name, UserLoaderRecord& record, int (*handler)(void*, void*, int, int, int*)) {
  return Load_OpenChartWithLoader(name, Load_CreateHandlerChain(0), kUserLoaderName, handler, &record,
                                  kUserLoaderPriority);
}
