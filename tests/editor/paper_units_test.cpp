// Paper lengths and chart lengths at a point of the active chart.

#include <gtest/gtest.h>

#include <cstdlib>

#include "presentation/draw/views.h"
#include "tests/editor/editor_harness.h"

namespace editor_test {
namespace {

class PaperUnitsTest : public EditorTest {
 protected:
  void TearDown() override {
    editor::Settings().wysiwyg = false;
    EditorTest::TearDown();
  }
};

TEST_F(PaperUnitsTest, OffsetsAndLengthsConvertBothWays) {
  ASSERT_NE(doc->GetForegroundContext(), nullptr);
  ASSERT_GT(doc->GetForegroundContext()->projection.unitsPerMm, 0.0);
  const _xy_ point{5000, 5000};
  std::int32_t dx = 250, dy = 0;
  doc->PaperToChartOffset(point, &dx, &dy);
  EXPECT_NE(dx, 0);
  EXPECT_EQ(dy, 0) << "a zero input stays zero";
  std::int32_t paper = dx;
  doc->ChartToPaperLength(point, &paper);
  EXPECT_LE(std::abs(paper - 250), 2) << "back to paper units: " << paper;
  std::int32_t onlyY = 250;
  doc->PaperToChartOffset(point, nullptr, &onlyY);
  EXPECT_NE(onlyY, 0);
}

TEST_F(PaperUnitsTest, WysiwygTakesPaperValuesAsChartLengths) {
  editor::Settings().wysiwyg = true;
  std::int32_t dx = 250, dy = -40, length = 777;
  doc->PaperToChartOffset({5000, 5000}, &dx, &dy);
  doc->ChartToPaperLength({5000, 5000}, &length);
  EXPECT_EQ(dx, 250);
  EXPECT_EQ(dy, -40);
  EXPECT_EQ(length, 777);
}

}  // namespace
}  // namespace editor_test
