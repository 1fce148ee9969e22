#pragma once
// The output engine's tests: a working paper-chart chart from the export
// kit, the offscreen application for device contexts, and an engine whose
// view questions are answered by the test (a plain chart-to-device mapping
// that keeps coordinates, a chosen display scale and resolution) and which
// keeps the log lines it is given.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chart/model/feature_table.h"
#include "output/engine/pc_drawer.h"
#include "output/engine/pc_output.h"
#include "tests/export/kit/export_kit.h"
#include "tests/platform/gdi/support/gui_test_app.h"

namespace output::test {

class ScriptedEngine : public PCOutputI {
 public:
  using PCOutputI::PCOutputI;

  int ChartToDevice(const PointD& in, PointD* out) override {
    if (failMapping) return 0;
    *out = in;
    return 1;
  }
  int ChartToView(const PointD& in, PointD* out) override { return ChartToDevice(in, out); }
  void GetVisibleRect(platform::gdi::RECT* rect) override { *rect = visible; }
  double GetViewScale() override { return viewScale; }
  double GetViewResolution() override { return resolution; }
  int IsWysiwyg() override { return wysiwyg; }
  int IsWarnOnDraw() override { return warn; }
  void WriteMessage(const char* text) override { messages.emplace_back(text); }

  bool failMapping = false;
  platform::gdi::RECT visible{0, 0, 200, 100};
  double viewScale = 10000;
  double resolution = 4;  // device units per millimetre
  int wysiwyg = 1;
  int warn = 1;
  std::vector<std::string> messages;
};

class EngineTest : public export_kit::ExportKit {
 protected:
  void SetUp() override {
    kwtest::gdi::ensureGuiApplication();
    ExportKit::SetUp();
    m_chart = workChart(export_kit::kPaperChartId, "engine_chart");
    ASSERT_NE(m_chart, nullptr);
  }

  export_kit::ChartBuilder builder() { return export_kit::ChartBuilder(m_chart, paperChart()); }
  ChFeature* featureAt(std::int32_t row) { return ch_FeatureAt(m_chart->featureTable, row); }

  _chart_* m_chart = nullptr;
};

}  // namespace output::test
