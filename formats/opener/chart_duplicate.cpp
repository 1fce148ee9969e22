// The duplicating loader: an independent copy of an open chart, made through
// a copy of the topology as its stored form would load and a copy of what
// the chart file keeps of the feature table.

#include <string>

#include "chart/model/element_attr_block.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_table_copy.h"
#include "chart/model/index_build.h"
#include "chart/model/left_out.h"
#include "chart/model/topology_form.h"
#include "formats/load_errors.h"
#include "formats/opener/chart_opener.h"
#include "formats/registry/load_library.h"

namespace {

// Used when no name is given: the copy of a chart named "a.dcf" is registered as "~~~ duplicate of
// a.dcf".
constexpr char kDuplicatePrefix[] = "~~~ duplicate of ";

// What one copy is made from: the chart, how its lists are had, and what it
// may leave out (null: nothing).
struct CopySource {
  // Must be set at first open, where duplicate() dereferences it; it may be null for the close
  // message, which works on the copy alone.
  const _chart_* chart;
  DuplicateLists lists;
  const chart::model::LeftOut* leftOut;
};

// Fills the copy's own topology. A failure here can leave it half made, which is why
// handleDuplicate runs releaseCopy on any error.
bool copyTopology(const CopySource& from, _chart_& chart) {
  const _chart_& source = *from.chart;
  if (ch_CopyTopology(&chart.topology, const_cast<ChTopology*>(&source.topology), from.leftOut) != 0) return false;
  // The ring convention bit is merged with |= so that the flags ch_CopyTopology has already given
  // the copy stay set.
  chart.topology.flags |= source.topology.flags & kChTopoRingConvention;
  return true;
}

// The copy gets its own table before the source is looked at, so a source without a feature table
// still succeeds and yields a freshly created one.
bool copyFeatureTable(const CopySource& from, _chart_& chart) {
  chart.featureTable = ch_CreateFeatureTable();
  if (!chart.featureTable) return false;
  const _chart_& source = *from.chart;
  return !source.featureTable ||
         chart::model::copyStoredFeatureTable(*source.featureTable, *chart.featureTable, from.leftOut);
}

// Builds the copy in dependency order: topology and feature table first, then the lists over them,
// then the projection functions from the copied projection. It returns at the first failure and
// cleans up nothing itself.
int duplicate(_chart_& chart, const CopySource& from) {
  const _chart_& source = *from.chart;
  *chart.projection = *source.projection;
  chart.loadVerdict = source.loadVerdict;
  if (!copyTopology(from, chart)) return LOAD_ERR_LOADER;
  if (source.formatHeader) {
    // Duplicated on the copy's own heap, so the copy holds no pointer into the source, which may
    // be closed first.
    chart.formatHeader = static_cast<std::uint8_t*>(Tool_HeapMemDup(chart.heap, source.formatHeader, kChFormatHeaderSize));
    if (!chart.formatHeader) return LOAD_ERR_LOADER;
  }
  if (!copyFeatureTable(from, chart)) return LOAD_ERR_LOADER;
  // Taking the lists needs the source's lists in build order; building them works from the copied
  // topology and table, so both must be complete by now.
  const int indexed = from.lists == DuplicateLists::kTakeOrdered ? ch_CopyIndexes(&chart, &source, from.leftOut)
                                                                 : ch_BuildIndexes(&chart);
  if (indexed != 0) return LOAD_ERR_LOADER;
  chart.projectionFuncs = Load_CreateProjectionFuncs(chart.heap, chart.projection);
  return LOAD_OK;
}

// Runs after a failed open and at last close. The table pointer is cleared so that a second call
// does not destroy the table again.
void releaseCopy(_chart_* chart) {
  if (chart->featureTable) ch_DestroyFeatureTable(chart->featureTable);
  chart->featureTable = nullptr;
  ch_FreeTopology(&chart->topology);
}

// Shared body of the three duplicating handlers, which differ only in the CopySource they put
// together. Joining and leaving the chain need no work and never read it.
int handleDuplicate(void* context, const CopySource& from, int message) {
  auto* chart = static_cast<_chart_*>(context);
  switch (message) {
    case TOOL_CHAIN_JOIN:
    case TOOL_CHAIN_LEAVE: return 0;
    case kChMessageFirstOpen: {
      const int result = duplicate(*chart, from);
      if (result != LOAD_OK) {
        releaseCopy(chart);
        // openCopy gets the chart back even when the loader failed and tells failure from success
        // by this field alone.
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
  return handleDuplicate(context, {static_cast<const _chart_*>(data), DuplicateLists::kTakeOrdered, nullptr}, message);
}

// data: the CopySource, which lives only while the copy is opened (the
// chart's last close reads nothing of it).
int duplicateLeavingOutHandler(void* context, void* data, int message, int, int*) {
  if (message == kChMessageFirstOpen) return handleDuplicate(context, *static_cast<const CopySource*>(data), message);
  // The close branch uses only the chart in context, so a null source chart is harmless here.
  return handleDuplicate(context, {nullptr, DuplicateLists::kTakeOrdered, nullptr}, message);
}

// Opens the copy through the registry with a chain of one loader. It returns null or a chart whose
// lastError is 0, so callers have no failed chart to close.
_chart_* openCopy(_chart_* source, const char* name, ToolChainHandler handler, void* data) {
  if (!source) return nullptr;
  const std::string copyName = name ? std::string(name) : kDuplicatePrefix + std::string(source->name);
  ToolHandlerChain* chain = Load_CreateHandlerChain(0);
  if (!chain) return nullptr;
  Tool_ChainAdd(chain, "ch_Double", handler, data, LOAD_LOADER_PRIORITY);
  _chart_* chart = Load_OpenChart(copyName.c_str(), nullptr, 0, chain);
  // Without a chart nothing has taken the chain over, so it is destroyed here; once a chart exists
  // the chain is left to it.
  if (!chart) {
    Tool_ChainDestroy(chain);
    return nullptr;
  }
  if (chart->lastError == 0) return chart;
  Load_CloseChart(chart);
  return nullptr;
}

}  // namespace

int Load_DuplicateHandler(void* context, void* data, int message, int, int*) {
  return handleDuplicate(context, {static_cast<const _chart_*>(data), DuplicateLists::kBuild, nullptr}, message);
}

_chart_* Load_DuplicateChart(_chart_* source, const char* name, DuplicateLists lists) {
  const auto handler = lists == DuplicateLists::kTakeOrdered ? duplicateTakingListsHandler : Load_DuplicateHandler;
  return openCopy(source, name, handler, source);
}

_chart_* Load_DuplicateChartLeavingOut(_chart_* source, const char* name, const chart::model::LeftOut& leftOut) {
  // With nothing to leave out, the ordinary handler does the same work and needs no CopySource.
  if (leftOut.empty()) return Load_DuplicateChart(source, name, DuplicateLists::kTakeOrdered);
  // A local passed by address: this holds because the copy is made inside openCopy, before this
  // function returns.
  CopySource from{source, DuplicateLists::kTakeOrdered, &leftOut};
  return openCopy(source, name, duplicateLeavingOutHandler, &from);
}
