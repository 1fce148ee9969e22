// Presenting a chart again after an edit: the passes its handlers receive,
// in which contexts, and which dictionaries ask for a reset first.

#include <gtest/gtest.h>

#include <vector>

#include "chart/model/chart_dictionaries.h"
#include "editor/presentation_refresh.h"
#include "presentation/draw/draw_codes.h"
#include "presentation/draw/draw_paint.h"
#include "presentation/draw/views.h"
#include "tests/editor/editor_harness.h"

namespace editor_test {
namespace {

class PresentationRefreshTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    ASSERT_EQ(Draw_AddChartHandler(chart, 90, &received, &record, "recording passes"), 0);
  }
  void TearDown() override {
    if (chart) Draw_RemoveChartHandler(chart, "recording passes");
    EditorTest::TearDown();
  }
  static int record(void*, void* data, int operation, int previous, int*) {
    static_cast<std::vector<int>*>(data)->push_back(operation);
    return previous;
  }
  void addDictionary(DictHandle* dictionary) {
    ASSERT_NE(dictionary, nullptr);
    ASSERT_GT(ch_AddChartDictionary(chart->featureTable, dictionary), 0);
  }

  std::vector<int> received;
};

TEST_F(PresentationRefreshTest, APaperChartGetsOneUpdateInTheContextThatHoldsIt) {
  EXPECT_EQ(editor::HasPresentationDictionary(chart), 0);
  received.clear();
  doc->UpdateChartPresentation(chart);
  EXPECT_EQ(received, std::vector<int>{editor::kPresentUpdate});
  received.clear();
  doc->UpdateChartPresentation(nullptr);
  EXPECT_EQ(received, std::vector<int>{editor::kPresentUpdate}) << "null: the active chart";
}

// Each dictionary whose charts' drawing depends on other objects resets the
// chart once before the update; the city-plan dictionary does not count.
TEST_F(PresentationRefreshTest, DependentDictionariesResetTheChartFirstOnceEach) {
  addDictionary(ch_LoadDictionary((kwtest::binaryDir() / "bin" / "city_plan.dic").string().c_str()));
  EXPECT_EQ(editor::HasPresentationDictionary(chart), 0) << "64003";
  received.clear();
  doc->UpdateChartPresentation(chart);
  EXPECT_EQ(received, std::vector<int>{editor::kPresentUpdate});

  addDictionary(ch_DictionaryById(33));
  EXPECT_EQ(editor::HasPresentationDictionary(chart), 1);
  EXPECT_TRUE(DraskEditorDoc::IsS57Chart(chart));
  addDictionary(ch_DictionaryById(3));
  received.clear();
  doc->UpdateChartPresentation(chart);
  EXPECT_EQ(received, (std::vector<int>{editor::kPresentReset, editor::kPresentReset, editor::kPresentUpdate}));
}

TEST_F(PresentationRefreshTest, ContextPassesByOperation) {
  received.clear();
  doc->ResetPresentation(chart);
  EXPECT_EQ(received, std::vector<int>{editor::kPresentReset});
  received.clear();
  doc->DrawContexts(nullptr, editor::kPresentUpdate);
  EXPECT_EQ(received, std::vector<int>{editor::kPresentUpdate}) << "the active chart's context";
  received.clear();
  doc->DrawContexts(nullptr, editor::kPresentEditChart);
  EXPECT_EQ(received, std::vector<int>{editor::kPresentEditChart}) << "the foreground context";
  received.clear();
  doc->PresentEditChart();
  EXPECT_TRUE(received.empty()) << "no drag chart, no pass";
}

TEST_F(PresentationRefreshTest, AChartOutsideTheViewIsAnErrorOfThatView) {
  ZizEdovive* foreground = doc->GetForegroundContext();
  ASSERT_NE(foreground, nullptr);
  EXPECT_EQ(RunChartPresentation(chart, nullptr, nullptr, editor::kPresentUpdate), DRAW_ERR_NULL);
  // The view held the document's only reference: the chart is closed with it,
  // so another chart outside the view stands in.
  ASSERT_EQ(Draw_RemoveChartFromView(foreground, chart), DRAW_OK);
  chart = nullptr;
  _chart_* outside = paperChart("presentation_refresh_outside");
  ASSERT_NE(outside, nullptr);
  ASSERT_EQ(Draw_AddChartHandler(outside, 90, &received, &record, "recording passes"), 0);
  received.clear();
  EXPECT_EQ(RunChartPresentation(outside, foreground, nullptr, editor::kPresentUpdate), DRAW_ERR_BAD_ARGUMENT);
  EXPECT_TRUE(received.empty());
  Draw_RemoveChartHandler(outside, "recording passes");
  Load_CloseChart(outside);
}

}  // namespace
}  // namespace editor_test
