#include "editor/drask_editor_doc.h"

#include <algorithm>
#include <iterator>

#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_types.h"
#include "output/engine/pc_output.h"
#include "support/dictionary/dict_handle.h"

namespace {
constexpr int kCityPlanDictionaryId = 64003;
}

void DraskEditorDoc::OnCloseDocument() {
  CloseEditChart();
  ShutdownContexts();
}

bool DraskEditorDoc::IsPCChart(const _chart_* chart) {
  return output::IsPaperChart(chart);
}

bool DraskEditorDoc::IsS57Chart(const _chart_* chart) {
  if (!chart || !chart->featureTable) return false;
  for (int i = 0; i < chart->featureTable->dictionaryCount; ++i) {
    const int id = Dict_GetVersion(ch_ChartDictionary(chart->featureTable, i));
    if (id != kCityPlanDictionaryId && (id % 10 == 2 || id % 10 == 3)) return true;
  }
  return false;
}

// --- Queried sets ---------------------------------------------------------------------

const std::vector<std::int32_t>& DraskEditorDoc::QueriedRows(int set) {
  static const std::vector<std::int32_t> none;
  if (m_queriedChart != GetActiveChart()) {
    for (auto& rows : m_queried) rows.clear();
    m_queriedChart = GetActiveChart();
  }
  return set >= 0 && set < kQueriedSetCount ? m_queried[static_cast<std::size_t>(set)] : none;
}

void DraskEditorDoc::AddRemoveQueried(int set, std::vector<std::int32_t> rows) {
  if (set < 0 || set >= kQueriedSetCount) return;
  QueriedRows(set);  // sets of another chart go first
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  std::vector<std::int32_t>& members = m_queried[static_cast<std::size_t>(set)];
  std::vector<std::int32_t> result;
  std::set_symmetric_difference(members.begin(), members.end(), rows.begin(), rows.end(), std::back_inserter(result));
  members = std::move(result);
}

void DraskEditorDoc::ClearQueried(int set) {
  if (set >= 0 && set < kQueriedSetCount) m_queried[static_cast<std::size_t>(set)].clear();
}
