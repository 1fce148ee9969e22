// Duplicate charts: the registered baseline copy of a tracked chart, filled
// by the handler of its owner chain.

#include <cstring>
#include <string>

#include "chart/model/attr_list_bytes.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/chart_handle.h"
#include "chart/model/dataset_params.h"
#include "chart/model/element_attr_block.h"
#include "chart/model/feature_arrays.h"
#include "chart/model/feature_table.h"
#include "chart/model/index_build.h"
#include "chart/model/topology_form.h"
#include "chart/updates/change_tracking.h"

namespace {

using chart::model::detail::resizeZeroed;

// A stored block handed out by a save, freed when it goes.
struct SavedChartBlock {
  std::uint8_t* bytes = nullptr;
  std::size_t length = 0;
  ~SavedChartBlock() {
    if (bytes) Tool_HeapFree(Tool_ProcessHeap(), bytes);
  }
};

// The topology of source, saved and loaded into chart (with the identifier
// and attribute tables when the source has them).
bool copyTopology(_chart_* chart, _chart_* source) {
  SavedChartBlock topology;
  SavedChartBlock attrs;
  topology.bytes = ch_SaveTopology(&source->topology, &topology.length);
  if (!topology.bytes) return false;
  const ChElementTables* tables = source->topology.tables;
  if (tables->presence & kChHasIdAttrs) {
    attrs.bytes = ch_SaveElementAttrs(&source->topology, &attrs.length);
    if (!attrs.bytes) return false;
  }
  if (ch_LoadTopology(&chart->topology, topology.bytes, topology.length, attrs.bytes, attrs.length) != CH_OK) {
    return false;
  }
  chart->topology.flags |= source->topology.flags & kChTopoRingConvention;
  return true;
}

template <class T>
bool copyArray(ToolHeap* heap, T*& target, const T* source, std::int32_t count) {
  if (!source || count <= 0) return true;
  if (!resizeZeroed(heap, target, count)) return false;
  std::memcpy(target, source, static_cast<std::size_t>(count) * sizeof(T));
  return true;
}

// The rows of source copied into table: blocks with their lists, records
// pointing into the copied blocks (null for deleted rows), link lists,
// identifiers and user values.
bool copyFeatureRows(ChFeatureTable* table, const ChFeatureTable* source) {
  ToolHeap* heap = table->heap;
  if (!copyArray(heap, table->blocks, source->blocks, source->blockCount)) return false;
  table->blockCount = source->blockCount;
  for (std::int32_t i = table->blockCount - 1; i >= 0; --i) {
    ChAttrBlock& block = table->blocks[i];
    if (!block.list) continue;
    block.list = static_cast<ChAttrList*>(
        Tool_HeapMemDup(heap, source->blocks[i].list, chart::model::detail::attrListSize(source->blocks[i].list)));
    if (!block.list) return false;
  }
  if (!copyArray(heap, table->records, source->records, source->rowCount)) return false;
  if (source->rowCount > 0 && !resizeZeroed(heap, table->linkLists, source->rowCount)) return false;
  table->rowCount = source->rowCount;
  for (std::int32_t row = table->rowCount - 1; row >= 0; --row) {
    ChFeature& record = table->records[row];
    const bool live = (record.flags & kChFeatureLive) != 0;
    record.block = live && record.block ? table->blocks + (record.block - source->blocks) : nullptr;
    if (record.linkCount == 0 || !source->linkLists[row]) continue;
    table->linkLists[row] = static_cast<std::uint32_t*>(
        Tool_HeapMemDup(heap, source->linkLists[row], record.linkCount * sizeof(std::uint32_t)));
    if (!table->linkLists[row]) return false;
  }
  if (table->rowCount > 0) {
    if (!copyArray(heap, table->ids, source->ids, source->rowCount)) return false;
    if (!copyArray(heap, table->userValues, source->userValues, source->rowCount)) return false;
  }
  table->freeRowHint = source->freeRowHint;
  table->freeBlockHint = source->freeBlockHint;
  return true;
}

bool copyFeatureTable(_chart_* chart, const ChFeatureTable* source) {
  ChFeatureTable* table = ch_CreateFeatureTable();
  if (!table) return false;
  chart->featureTable = table;
  for (int i = 0; i < source->dictionaryCount; ++i) ch_AddChartDictionary(table, source->dictionaries[i]);
  std::memcpy(table->title, source->title, sizeof table->title);
  table->headerByte = source->headerByte;
  table->titleGiven = source->titleGiven;
  table->liveCount = source->liveCount;
  table->headerFlagsByte = source->headerFlagsByte;
  table->headerReservedByte = source->headerReservedByte;
  table->headerWord = source->headerWord;
  if (source->datasetParams) {
    table->datasetParams = chart::model::duplicateDatasetParams(source->datasetParams);
    if (!table->datasetParams) return false;
  }
  return copyFeatureRows(table, source);
}

int fillDuplicate(_chart_* chart, _chart_* source) {
  *chart->projection = *source->projection;
  if (!source->topology.tables || !copyTopology(chart, source)) return kChErrLoadFailed;
  if (source->featureTable && !copyFeatureTable(chart, source->featureTable)) {
    ch_DestroyFeatureTable(chart->featureTable);
    chart->featureTable = nullptr;
    return kChErrLoadFailed;
  }
  ch_BuildIndexes(chart);
  chart->projectionFuncs = ch_CreateProjectionFuncs(chart->projection, chart->heap);
  return 0;
}

}  // namespace

int ch_DuplicateHandler(void* context, void* userData, int code, int, int*) {
  auto* chart = static_cast<_chart_*>(context);
  auto* source = static_cast<_chart_*>(userData);
  switch (code) {
    case kChMessageFirstOpen: {
      const int result = chart && source ? fillDuplicate(chart, source) : kChErrLoadFailed;
      // The chain does not hand the answer back to the opener: the chart
      // carries it, as loaders do.
      if (result != 0 && chart) chart->lastError = static_cast<std::uint32_t>(result);
      return result;
    }
    case kChMessageLastClose:
      if (chart) {
        ch_DestroyFeatureTable(chart->featureTable);
        chart->featureTable = nullptr;
        ch_FreeTopology(&chart->topology);
      }
      return 0;
    case TOOL_CHAIN_JOIN:
    case TOOL_CHAIN_LEAVE: return 0;
    default: return kChErrLoadFailed;
  }
}

_chart_* ch_CreateDuplicate(const char* name, _chart_* source) {
  if (!source) return nullptr;
  ToolHandlerChain* chain = Tool_ChainCreate(nullptr);
  if (!chain) return nullptr;
  const std::string duplicateName = name ? std::string(name) : kChDuplicateNamePrefix + std::string(source->name ? source->name : "");
  if (Tool_ChainAdd(chain, kChDuplicateHandlerName, ch_DuplicateHandler, source, kChDuplicateHandlerPriority) != 0) {
    Tool_ChainDestroy(chain);
    return nullptr;
  }
  _chart_* duplicate = ch_OpenChart(chain, nullptr, duplicateName.c_str(), 0);
  if (!duplicate) {
    Tool_ChainDestroy(chain);
    return nullptr;
  }
  if (duplicate->lastError != 0) {
    ch_CloseChart(duplicate);
    return nullptr;
  }
  return duplicate;
}
