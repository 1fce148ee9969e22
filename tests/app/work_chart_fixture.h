#pragma once
// Empty working charts for the document tests: made at 1:10000 around
// 47.1 N 9.5 E, registered under a path, of the paper chart dictionary unless
// another is named.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/visual_tables.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "codes/paperchart_codes.h"
#include "convert/work_chart.h"

namespace app_test {

// Null, with a failure that shows the reason, when it cannot be made.
inline _chart_* makeWorkChart(const std::string& path, std::int32_t dictionaryId = paper_chart::kDictionaryId) {
  std::string error;
  _chart_* chart = ConvCreateWorkChart(47.1, 9.5, 47, 10000, 1000, dictionaryId, 1, 0, 0, 0, path.c_str(), error);
  EXPECT_NE(chart, nullptr) << error;
  return chart;
}

// The same with its loading marks cleared, so that a builder may fill it.
inline _chart_* makeBuildableChart(const std::string& path, std::int32_t dictionaryId = paper_chart::kDictionaryId) {
  _chart_* chart = makeWorkChart(path, dictionaryId);
  if (!chart) return nullptr;
  chart->featureTable->flags &= ~kConvLoadingTableMark;
  chart->topology.flags &= ~kConvLoadingTopologyMark;
  return chart;
}

}  // namespace app_test
