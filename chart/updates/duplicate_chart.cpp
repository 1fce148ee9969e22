// Duplicate charts: the registered baseline copy of a tracked chart, filled
// by the handler of its owner chain.

#include <cstring>
#include <new>
#include <string>

#include "chart/model/attr_list_bytes.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/chart_handle.h"
#include "chart/model/dataset_params.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/element_attr_block.h"
#include "chart/model/feature_arrays.h"
#include "chart/model/feature_table.h"
#include "chart/model/index_build.h"
#include "chart/model/saved_chart.h"
#include "chart/model/topology_form.h"
#include "chart/updates/change_tracking.h"

namespace {

using chart::model::detail::resizeZeroed;

// Makes target a byte copy of count elements of source. A null source or a count of zero or less
// succeeds and leaves target as it was. Pointers held inside the elements are copied as they are,
// so a caller must replace the ones that still lead into the source.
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
    // Attribute lists vary in length, so the size comes from the list itself. The copy goes on the
    // new table's heap and replaces the source's pointer that the block copy above brought along.
    block.list = static_cast<ChAttrList*>(
        Tool_HeapMemDup(heap, source->blocks[i].list, chart::model::detail::attrListSize(source->blocks[i].list)));
    if (!block.list) return false;
  }
  if (!copyArray(heap, table->records, source->records, source->rowCount)) return false;
  // The link list array is only sized, not copied, so that no row starts out with a pointer to one
  // of the source's lists.
  if (source->rowCount > 0 && !resizeZeroed(heap, table->linkLists, source->rowCount)) return false;
  table->rowCount = source->rowCount;
  for (std::int32_t row = table->rowCount - 1; row >= 0; --row) {
    ChFeature& record = table->records[row];
    const bool live = (record.flags & kChFeatureLive) != 0;
    // The copied record still points into the source's block array. Its offset there is applied to
    // the new array: a record at source->blocks + 5 ends at table->blocks + 5. Rows that share a
    // block go on sharing its copy. This works because blocks keep their numbers.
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
  // The hints stay valid in the copy because rows and blocks keep the numbers they had in the
  // source.
  table->freeRowHint = source->freeRowHint;
  table->freeBlockHint = source->freeBlockHint;
  return true;
}

// A copy of source in target (kept there even when the copy fails midway).
bool copyFeatureTable(ChFeatureTable*& target, const ChFeatureTable* source) {
  ChFeatureTable* table = ch_CreateFeatureTable();
  if (!table) return false;
  target = table;
  for (int i = 0; i < source->dictionaryCount; ++i) ch_AddChartDictionary(table, source->dictionaries[i]);
  std::memcpy(table->title, source->title, sizeof table->title);
  table->headerByte = source->headerByte;
  table->titleGiven = source->titleGiven;
  table->liveCount = source->liveCount;
  table->headerFlagsByte = source->headerFlagsByte;
  table->headerReservedByte = source->headerReservedByte;
  table->headerWord = source->headerWord;
  // The parameters are duplicated so that each table has its own. A source without them is no
  // error, but a null duplicate of existing ones is.
  if (source->datasetParams) {
    table->datasetParams = chart::model::duplicateDatasetParams(source->datasetParams);
    if (!table->datasetParams) return false;
  }
  return copyFeatureRows(table, source);
}

}  // namespace

namespace {

// Turns the topology into bytes that fillDuplicate later loads into another chart. The caller must
// have checked that the topology has tables, since their presence bits are read here.
bool saveTopology(ChSavedDuplicate& saved, _chart_* source) {
  saved.topology.bytes = ch_SaveTopology(&source->topology, &saved.topology.length);
  if (!saved.topology.bytes) return false;
  // Element attributes are saved apart from the topology bytes, and only when the presence bits
  // announce them. Otherwise saved.attrs stays as constructed and is passed on to the load like
  // that.
  if (source->topology.tables->presence & kChHasIdAttrs) {
    saved.attrs.bytes = ch_SaveElementAttrs(&source->topology, &saved.attrs.length);
    if (!saved.attrs.bytes) return false;
  }
  // The ring convention flag travels beside the bytes, and fillDuplicate sets it again after the
  // load.
  saved.ringConvention = source->topology.flags & kChTopoRingConvention;
  return true;
}

// 0 and the saved chart, or the error a duplicate's fill answers.
int saveChart(ChSavedDuplicate& saved, _chart_* source) {
  saved.projection = *source->projection;
  // The test for tables has to come first, because saveTopology dereferences them. A chart without
  // a feature table is still saved, while one without topology tables is refused.
  if (!source->topology.tables || !saveTopology(saved, source)) return kChErrLoadFailed;
  if (source->featureTable && !copyFeatureTable(saved.featureTable, source->featureTable)) return kChErrLoadFailed;
  return 0;
}

// Fills chart from saved, taking its feature table.
int fillDuplicate(_chart_* chart, ChSavedDuplicate& saved) {
  *chart->projection = saved.projection;
  if (ch_LoadTopology(&chart->topology, saved.topology.bytes, saved.topology.length, saved.attrs.bytes,
                      saved.attrs.length) != CH_OK) {
    return kChErrLoadFailed;
  }
  // Set after the load and with an OR, so that the other flags the topology has by then are kept.
  chart->topology.flags |= saved.ringConvention;
  chart->featureTable = saved.featureTable;
  // The chart owns the table from here on. Clearing the pointer leaves a single owner, and it also
  // means that a saved chart can give its features away only once.
  saved.featureTable = nullptr;
  // Indexes come after both the topology and the feature table are in place, as they are built
  // from the chart as a whole.
  ch_BuildIndexes(chart);
  chart->projectionFuncs = ch_CreateProjectionFuncs(chart->projection, chart->heap);
  return 0;
}

// Copies by saving and loading in one go. The saved chart is a local that ends with this call,
// which the feature table survives because fillDuplicate takes it out. A failed save returns its
// error before the chart is touched.
int fillFromSource(_chart_* chart, _chart_* source) {
  ChSavedDuplicate saved;
  const int result = saveChart(saved, source);
  return result != 0 ? result : fillDuplicate(chart, saved);
}

// Frees the feature table and topology that the fill put in. The table pointer is cleared so that
// nothing reaches the freed table through the chart. A null chart is accepted.
int freeDuplicate(_chart_* chart) {
  if (chart) {
    ch_DestroyFeatureTable(chart->featureTable);
    chart->featureTable = nullptr;
    ch_FreeTopology(&chart->topology);
  }
  return 0;
}

// A duplicate's owner-chain message: the first open fills the chart, the
// last close frees what it filled.
template <class Fill>
int duplicateMessage(void* context, int code, Fill fill) {
  auto* chart = static_cast<_chart_*>(context);
  switch (code) {
    case kChMessageFirstOpen: {
      const int result = chart ? fill(chart) : kChErrLoadFailed;
      // The chain does not hand the answer back to the opener: the chart
      // carries it, as loaders do.
      if (result != 0 && chart) chart->lastError = static_cast<std::uint32_t>(result);
      return result;
    }
    case kChMessageLastClose: return freeDuplicate(chart);
    case TOOL_CHAIN_JOIN:
    case TOOL_CHAIN_LEAVE: return 0;
    default: return kChErrLoadFailed;
  }
}

// The owner-chain handler of a duplicate opened from a saved chart (its user
// data, used only by the first open).
int savedDuplicateHandler(void* context, void* userData, int code, int, int*) {
  auto* saved = static_cast<ChSavedDuplicate*>(userData);
  return duplicateMessage(context, code,
                          [saved](_chart_* chart) { return saved ? fillDuplicate(chart, *saved) : kChErrLoadFailed; });
}

// Opens the registered chart name through a chain of handler with data.
_chart_* openDuplicate(const std::string& name, ToolChainHandler handler, void* data) {
  ToolHandlerChain* chain = Tool_ChainCreate(nullptr);
  if (!chain) return nullptr;
  // Until a chart has been opened on the chain, each failure here must destroy the chain itself.
  if (Tool_ChainAdd(chain, kChDuplicateHandlerName, handler, data, kChDuplicateHandlerPriority) != 0) {
    Tool_ChainDestroy(chain);
    return nullptr;
  }
  _chart_* duplicate = ch_OpenChart(chain, nullptr, name.c_str(), 0);
  if (!duplicate) {
    Tool_ChainDestroy(chain);
    return nullptr;
  }
  // A failed fill still yields an open chart, with the error left in lastError by
  // duplicateMessage. Such a chart is closed rather than returned, and the chain is no longer
  // destroyed separately.
  if (duplicate->lastError != 0) {
    ch_CloseChart(duplicate);
    return nullptr;
  }
  return duplicate;
}

// A given name is used unchanged. Without one the result is the prefix followed by the source's
// name, or the prefix alone when the source has none. The source must not be null.
std::string duplicateName(const char* name, const _chart_* source) {
  return name ? std::string(name) : kChDuplicateNamePrefix + std::string(source->name ? source->name : "");
}

}  // namespace

// The user data is the source chart itself. It is read only when the first open arrives, so the
// source must still exist at that moment; the last close does not use it.
int ch_DuplicateHandler(void* context, void* userData, int code, int, int*) {
  auto* source = static_cast<_chart_*>(userData);
  return duplicateMessage(context, code,
                          [source](_chart_* chart) { return source ? fillFromSource(chart, source) : kChErrLoadFailed; });
}

// Returns the opened duplicate, or null when the source is null or when opening or filling fails.
_chart_* ch_CreateDuplicate(const char* name, _chart_* source) {
  if (!source) return nullptr;
  return openDuplicate(duplicateName(name, source), ch_DuplicateHandler, source);
}

// First half of a two-step duplicate: the content is captured now and opened later with
// ch_OpenSavedDuplicate. The name is fixed here too, from the prefix and the source's name. The
// result is allocated with new and handed to the caller; a failed save deletes it and gives null.
ChSavedDuplicate* ch_SaveDuplicate(_chart_* source) {
  if (!source) return nullptr;
  auto* saved = new (std::nothrow) ChSavedDuplicate;
  if (!saved) return nullptr;
  saved->name = duplicateName(nullptr, source);
  if (saveChart(*saved, source) != 0) {
    delete saved;
    return nullptr;
  }
  return saved;
}

// The saved object is not deleted here, but a successful fill takes its feature table, so it
// serves for one open.
_chart_* ch_OpenSavedDuplicate(ChSavedDuplicate* saved) {
  return saved ? openDuplicate(saved->name, savedDuplicateHandler, saved) : nullptr;
}

