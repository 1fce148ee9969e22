// The duplicating loader: an independent copy of an open chart, made through
// a copy of the topology as its stored form would load and a field-by-field
// copy of the feature table.

#include <cstring>
#include <string>

#include "chart/model/attr_list_bytes.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/dataset_params.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/element_attr_block.h"
#include "chart/model/feature_table.h"
#include "chart/model/index_build.h"
#include "chart/model/topology_form.h"
#include "formats/dcf/feature_streams.h"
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

bool copyParams(const ChDatasetParams& from, ChFeatureTable& table) {
  table.datasetParams = chart::model::newDatasetParams();
  if (!table.datasetParams) return false;
  *table.datasetParams = from;
  for (char** text : chart::model::datasetParamTexts(*table.datasetParams)) {
    if (*text && !(*text = Tool_HeapStrDup(Tool_ProcessHeap(), *text))) return false;
  }
  return true;
}

// Blocks with their lists, rows pointing at the copied blocks, link lists,
// identifiers and record ids.
bool copyRows(const ChFeatureTable& from, ChFeatureTable& to) {
  if (!formats::dcf::allocateFeatureArrays(to, static_cast<std::size_t>(from.rowCount),
                                           static_cast<std::size_t>(from.blockCount))) {
    return false;
  }
  for (std::int32_t i = 0; i < from.blockCount; ++i) {
    to.blocks[i] = from.blocks[i];
    if (const ChAttrList* list = from.blocks[i].list) {
      to.blocks[i].list = static_cast<ChAttrList*>(
          Tool_HeapMemDup(to.heap, list, chart::model::detail::attrListSize(list)));
      if (!to.blocks[i].list) return false;
    }
  }
  for (std::int32_t row = 0; row < from.rowCount; ++row) {
    to.records[row] = from.records[row];
    if (from.records[row].block) to.records[row].block = to.blocks + (from.records[row].block - from.blocks);
    if (from.ids) to.ids[row] = from.ids[row];
    if (from.userValues) to.userValues[row] = from.userValues[row];
    const std::uint32_t links = from.records[row].linkCount;
    if (links && from.linkLists && from.linkLists[row]) {
      to.linkLists[row] = static_cast<std::uint32_t*>(Tool_HeapMemDup(to.heap, from.linkLists[row], links * 4u));
      if (!to.linkLists[row]) return false;
    }
  }
  return true;
}

bool copyFeatureTable(const _chart_& source, _chart_& chart) {
  chart.featureTable = ch_CreateFeatureTable();
  if (!chart.featureTable) return false;
  const ChFeatureTable* from = source.featureTable;
  if (!from) return true;
  ChFeatureTable& to = *chart.featureTable;
  for (std::int32_t i = 0; i < from->dictionaryCount; ++i) ch_AddChartDictionary(&to, ch_ChartDictionary(from, i));
  // The header block that chart files store; the format type stays the new table's.
  std::memcpy(to.title, from->title, kChTableTitleSize);
  to.headerByte = from->headerByte;
  to.titleGiven = from->titleGiven;
  to.liveCount = from->liveCount;
  to.headerFlagsByte = from->headerFlagsByte;
  to.headerReservedByte = from->headerReservedByte;
  to.headerWord = from->headerWord;
  if (from->datasetParams && !copyParams(*from->datasetParams, to)) return false;
  return copyRows(*from, to);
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
