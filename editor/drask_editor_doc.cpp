#include "editor/drask_editor_doc.h"

#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_types.h"
#include "support/dictionary/dict_handle.h"

namespace {
constexpr int kCityPlanDictionaryId = 64003;
}

void DraskEditorDoc::OnCloseDocument() {
  CloseEditChart();
  ShutdownContexts();
}

bool DraskEditorDoc::IsPCChart(const _chart_* chart) {
  if (!chart || !chart->featureTable || chart->featureTable->dictionaryCount != 1) return false;
  return Dict_GetVersion(ch_ChartDictionary(chart->featureTable, 0)) == kPaperChartDictionaryId;
}

bool DraskEditorDoc::IsS57Chart(const _chart_* chart) {
  if (!chart || !chart->featureTable) return false;
  for (int i = 0; i < chart->featureTable->dictionaryCount; ++i) {
    const int id = Dict_GetVersion(ch_ChartDictionary(chart->featureTable, i));
    if (id != kCityPlanDictionaryId && (id % 10 == 2 || id % 10 == 3)) return true;
  }
  return false;
}
