// Borders of paper-chart features: the outlines the output engine gives a
// symbol, text or sounding, read as corners or turned into edges, and the
// masking of a line under the texts and soundings of its colour.

#include <memory>
#include <vector>

#include "bridge/application_proc.h"
#include "bridge/script_document.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_table.h"
#include "output/core/pc_codes.h"
#include "output/engine/application_output.h"
#include "support/dictionary/dict_handle.h"

namespace {

// A paper chart has the paper-chart dictionary as its only dictionary.
bool isPaperChartDataset(const _chart_* chart) {
  if (!chart || !chart->featureTable || chart->featureTable->dictionaryCount != 1) return false;
  return Dict_GetVersion(ch_ChartDictionary(chart->featureTable, 0)) == output::kPaperChartDictionary;
}

bool hasBorderClass(ChFeature* feature) {
  const int objectClass = ch_GetFeatureCode(feature);
  return objectClass == output::kClassSymbol || objectClass == output::kClassString ||
         objectClass == output::kClassSounding;
}

// The outlines an engine of the document (its settings, margins and view)
// gives the feature at row; empty for a feature without any.
output::StringBorders engineBorders(ScriptDocument* document, _chart_* chart, std::int32_t row, bool withMargins) {
  output::OutputDocument* side = document ? document->PaperOutputDocument() : nullptr;
  std::unique_ptr<output::PCOutputI> engine;
  if (side)
    engine = std::make_unique<output::ApplicationOutput>(side, chart);
  else
    engine = std::make_unique<output::PCOutput>(chart);
  output::StringBorders borders;
  engine->GetStringBorder(chart, row, &borders, withMargins);
  return borders;
}

}  // namespace

bool ApplicationProc::FeatureBorderCorners(std::uint32_t dataset, std::int32_t feature, double corners[8]) {
  _chart_* chart = DatasetOf(dataset);
  ChFeature* record = chart ? CheckFeature(chart, feature) : nullptr;
  if (!record || !isPaperChartDataset(chart) || !hasBorderClass(record)) return false;
  const output::StringBorders borders = engineBorders(GetDocument(), chart, feature - 1, false);
  // Outlines of fewer than four corners say nothing about the border's shape.
  std::vector<const output::StringBorder*> whole;
  for (const output::StringBorder& border : borders)
    if (border.points.size() >= 4) whole.push_back(&border);
  if (whole.empty()) return false;
  const std::vector<output::PointD>& first = whole.front()->points;
  const std::vector<output::PointD>& last = whole.back()->points;
  const output::PointD chosen[4] = {first[0], last[1], last[2], first[3]};
  for (int k = 0; k < 4; ++k) {
    corners[2 * k] = chosen[k].x;
    corners[2 * k + 1] = chosen[k].y;
  }
  return true;
}

int ApplicationProc::RunGetStringBorder() {
  kwxVariant* outputs[8];
  for (int k = 8; k-- > 0;) outputs[k] = &PopVarRef();
  const std::int32_t feature = PopInt();
  const auto dataset = static_cast<std::uint32_t>(PopInt());
  double corners[8];
  const bool found = FeatureBorderCorners(dataset, feature, corners);
  if (found)
    for (int k = 0; k < 8; ++k) outputs[k]->InitDouble(corners[k]);
  PushInt(found ? 1 : 0);
  return 0;
}
