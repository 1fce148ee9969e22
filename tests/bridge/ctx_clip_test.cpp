// The clipped geometry of a feature inside a drawing pass: a drawing
// context over a picture, and a chart on the view's own projection (chart
// point (x, y) is pixel (x, y)).

#include <gtest/gtest.h>

#include "appcore/dataset_handles.h"
#include "bridge/ctx_proc.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "tests/bridge/ctx_drawing_fixture.h"
#include "tests/presentation/draw/feature_drawing_fixture.h"
#include "tests/script/core/test_proc.h"

namespace ctx_clip_test {

using script_test::num;

using ctx_drawing_test::OneChartDocument;

// Checks the ClipMetric built-ins, which cut a feature's geometry to the visible picture and
// answer the kind of what is left. SetUp adds topology and a feature table to the base fixture's
// chart before the interpreter gets the document. The test then starts a pass with begin, selects
// the dataset and sets the drawing context; without that context ClipMetric only reports an error.
class CtxClip : public kwtest::draw::FeatureDrawingTest {
 protected:
  void SetUp() override {
    FeatureDrawingTest::SetUp();
    makeTopology();
    m_chart->featureTable = ch_CreateFeatureTable();
    document.chart = m_chart;
    proc.SetDocument(&document);
    proc.SetErrorMode(0);
  }
  void TearDown() override {
    // The test asks for a dataset handle to this chart, so the handle is dropped before the chart
    // is taken apart.
    ForgetDatasetHandle(m_chart);
    ch_DestroyFeatureTable(m_chart->featureTable);
    m_chart->featureTable = nullptr;
    FeatureDrawingTest::TearDown();
  }
  // A feature on the geometry: its handle.
  std::int32_t featureOn(ChElementRef geometry) {
    ChFeature* record = ch_CreateFeature(1, m_chart->featureTable, nullptr);
    EXPECT_EQ(ch_SetFeatureGeometry(record, 1, &geometry, m_chart), 0);
    // Rows count from 0 and handles from 1, so row 0 becomes handle 1.
    return ch_FeatureRow(m_chart->featureTable, record) + 1;
  }
  OneChartDocument document;
  // Declared after the document it points to, so it is destroyed first.
  script_test::Recording<CtxProc> proc;
};

TEST_F(CtxClip, TheKindOfWhatIsVisible) {
  const std::int32_t point = featureOn(node(20, 20));
  const std::int32_t line = featureOn(chMakeRef(edge({{10, 10}, {200, 200}}), kChKindEdge));
  const std::int32_t surface = featureOn(area({square(30, 30, 90, 90)}));
  const std::int32_t hidden = featureOn(chMakeRef(edge({{5000, 5000}, {6000, 6000}}), kChKindEdge));
  const std::int32_t bare = ch_FeatureRow(m_chart->featureTable, ch_CreateFeature(1, m_chart->featureTable, nullptr)) + 1;
  begin();
  const auto handle = static_cast<std::int32_t>(DatasetHandleOf(m_chart));
  ASSERT_EQ(script_test::outcomeOf(proc, "UseDataset*1", {num(handle)}), "int 0");
  EXPECT_EQ(script_test::outcomeOf(proc, "ClipMetric*1", {num(point)}), "int 0");
  EXPECT_EQ(proc.Message(), "context is undefined");
  proc.SetDrawContext(&m_context);
  // The form without arguments works on the current feature, and none has been chosen yet.
  EXPECT_EQ(script_test::outcomeOf(proc, "ClipMetric*0"), "int 0");
  EXPECT_EQ(proc.Message(), "no active feature");
  struct Case {
    std::int32_t feature;
    int kind;
  };
  // Geometry outside the picture and a feature without geometry both give 0. The hidden line comes
  // after a visible surface, so its null geometry also shows that the previous result is not kept.
  for (const Case& c : {Case{point, 1}, Case{line, 4}, Case{surface, 8}, Case{hidden, 0}, Case{bare, 0}}) {
    SCOPED_TRACE(c.feature);
    EXPECT_EQ(script_test::outcomeOf(proc, "ClipMetric*1", {num(c.feature)}), "int " + std::to_string(c.kind));
    EXPECT_EQ(proc.ClippedKind(), c.kind);
    EXPECT_EQ(proc.ClippedGeometry() != nullptr, c.kind != 0);
    // The same through the current feature.
    ASSERT_EQ(script_test::outcomeOf(proc, "UseFeature*1", {num(c.feature)}), "int " + std::to_string(c.feature));
    EXPECT_EQ(script_test::outcomeOf(proc, "ClipMetric*0"), "int " + std::to_string(c.kind));
    EXPECT_EQ(proc.ClippedKind(), c.kind);
  }
  // The context belongs to the fixture, so the interpreter lets go of it before TearDown.
  proc.SetDrawContext(nullptr);
}

}  // namespace ctx_clip_test
