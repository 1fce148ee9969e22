// The duplicating loader: an independent copy of an open chart, made through
// a copy of the topology as its stored form would load and a copy of what
// the chart file keeps of the feature table.

#include <string>

#include "chart/model/element_attr_block.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_table_copy.h"
#include "chart/model/index_build.h"
#include "chart/model/topology_form.h"
#include "formats/load_errors.h"
#include "formats/opener/chart_opener.h"
#include "formats/registry/load_library.h"

namespace {

constexpr char kDuplicatePrefix[] = "~~~ duplicate of ";

bool copyTopology(const _chart_& source, _chart_& chart) {
  if (ch_CopyTopology(&chart.topology, const_cast<ChTopology*>(&source.topology)) != 0) return false;
  chart.topology.flags |= source.topology.flags & kChTopoRingConvention;
  return true;
}

bool copyFeatureTable(const _chart_& source, _chart_& chart) {
  chart.featureTable = ch_CreateFeatureTable();
  if (!chart.featureTable) return false;
  return !source.featureTable || chart::model::copyStoredFeatureTable(*source.featureTable, *chart.featureTable);
}

int duplicate(_chart_& chart, const _chart_& source, DuplicateLists lists) {
  *chart.projection = *source.projection;
  chart.loadVerdict = source.loadVerdict;
  if (!copyTopology(source, chart)) return LOAD_ERR_LOADER;
  if (source.formatHeader) {
    chart.formatHeader = static_cast<std::uint8_t*>(Tool_HeapMemDup(chart.heap, source.formatHeader, kChFormatHeaderSize));
    if (!chart.formatHeader) return LOAD_ERR_LOADER;
  }
  if (!copyFeatureTable(source, chart)) return LOAD_ERR_LOADER;
  const int indexed =
      lists == DuplicateLists::kTakeOrdered ? ch_CopyIndexes(&chart, &source) : ch_BuildIndexes(&chart);
  if (indexed != 0) return LOAD_ERR_LOADER;
  chart.projectionFuncs = Load_CreateProjectionFuncs(chart.heap, chart.projection);
  return LOAD_OK;
}

void releaseCopy(_chart_* chart) {
  if (chart->featureTable) ch_DestroyFeatureTable(chart->featureTable);
  chart->featureTable = nullptr;
  ch_FreeTopology(&chart->topology);
}

int handleDuplicate(void* context, void* data, int message, DuplicateLists lists) {
  auto* chart = static_cast<_chart_*>(context);
  switch (message) {
    case TOOL_CHAIN_JOIN:
    case TOOL_CHAIN_LEAVE: return 0;
    case kChMessageFirstOpen: {
      const int result = duplicate(*chart, *static_cast<const _chart_*>(data), lists);
      if (result != LOAD_OK) {
        releaseCopy(chart);
        chart->lastError = static_cast<std::uint32_t>(LOAD_ERR_LOADER);
      }
      return result;
    }
    case kChMessageLastClose:
      releaseCopy(chart);
      return 0;
    default: return LOAD_ERR_LOADER;
  }
}

int duplicateTakingListsHandler(void* context, void* data, int message, int, int*) {
  return handleDuplicate(context, data, message, DuplicateLists::kTakeOrdered);
}

}  // namespace

int Load_DuplicateHandler(void* context, void* data, int message, int, int*) {
  return handleDuplicate(context, data, message, DuplicateLists::kBuild);
}

_chart_* Load_DuplicateChart(_chart_* source, const char* name, DuplicateLists lists) {
  if (!source) return nullptr;
  const std::string copyName = name ? std::string(name) : kDuplicatePrefix + std::string(source->name);
  ToolHandlerChain* chain = Load_CreateHandlerChain(0);
  if (!chain) return nullptr;
  const auto handler = lists == DuplicateLists::kTakeOrdered ? duplicateTakingListsHandler : Load_DuplicateHandler;
  Tool_ChainAdd(chain, "ch_Double", handler, source, LOAD_LOADER_PRIORITY);
  _chart_* chart = Load_OpenChart(copyName.c_str(), nullptr, 0, chain);
  if (!chart) {
    Tool_ChainDestroy(chain);
    return nullptr;
  }
  if (chart->lastError == 0) return chart;
  Load_CloseChart(chart);
  return nullptr;
}
