// The NOAA cell US5WA22M opened by the S-57 loader, presented and painted
// into a fixed view with the private fonts: every class the procedures do
// not draw yet is shown by the unknown-object fallback.

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "formats/opener/chart_opener.h"
#include "platform/gdi/device_context.h"
#include "presentation/draw/draw_codes.h"
#include "presentation/draw/draw_library.h"
#include "presentation/draw/draw_paint.h"
#include "presentation/draw/presentation_library.h"
#include "presentation/draw/views.h"
#include "presentation/pres/chart_presentation.h"
#include "support/geodesy/projection_ops.h"
#include "tests/formats/s57/s57_loading_fixture.h"
#include "tests/platform/gdi/support/golden_image.h"
#include "tests/platform/gdi/support/gui_test_app.h"

namespace {

namespace gdi = platform::gdi;

const char* const kFontFiles[] = {"Digits.ttf",   "Pattern.fon",  "Symbol_1.ttf", "Symbol_2.ttf", "Symbol_3.ttf",
                                  "Symbol_4.ttf", "Symbol_5.ttf", "Symbol_6.ttf", "Symbol_7.ttf"};
constexpr int kWidth = 800;
constexpr int kHeight = 600;

// The loading fixture's program folder also holds the private fonts, so
// that the drawing library installs them at its start.
class RealChartTest : public formats_test::S57Loading {
 protected:
  static void SetUpTestSuite() {
    kwtest::gdi::ensureGuiApplication();
    S57Loading::SetUpTestSuite();
    for (const char* file : kFontFiles)
      std::filesystem::copy_file(kwtest::binaryDir() / "bin" / file, s_folder / file,
                                 std::filesystem::copy_options::overwrite_existing);
  }
  void SetUp() override {
    S57Loading::SetUp();
    ASSERT_EQ(Draw_Init(), 1);
    ASSERT_EQ(Pres_Init(), 1);
  }
  void TearDown() override {
    Pres_Exit();
    Draw_Exit();
    S57Loading::TearDown();
  }
};

TEST_F(RealChartTest, TheCellPresentedMatchesItsGolden) {
  const std::string path = (kwtest::testDataDir() / "s57" / "US5WA22M" / "US5WA22M.000").string();
  _chart_* chart = Load_OpenChartFile(path.c_str());
  ASSERT_TRUE(chart && chart->featureTable);
  ZizEdovive* view = Draw_OpenView("real chart", nullptr, nullptr, nullptr, 0, nullptr);
  ASSERT_NE(view, nullptr);
  const auto& box = chart->projection->geoBounds;
  GeodXY middle;
  ASSERT_EQ(Draw_FitViewToArea(view, {box[0], box[1], box[2], box[3]}, kWidth, kHeight, 1.05, &middle), DRAW_OK);
  ASSERT_EQ(Draw_SetViewPalette(view, 0), DRAW_OK);
  view->drawSettings.flags |= PRES_VIEW_ALL_SCALES;
  ASSERT_EQ(Draw_AddChartHandler(chart, PRES_CHART_HANDLER_PRIORITY, chart, Pres_ChartOutputEngine,
                                 PRES_CHART_HANDLER_NAME),
            0);
  PresentationLibrary* library = Draw_OpenChartPresentation(chart);
  ASSERT_EQ(Draw_AddChartToView(view, chart, 0, 0, 1, library), DRAW_OK);
  const ViewChartPresentation* built = Draw_FindViewChart(view, chart);
  ASSERT_NE(built, nullptr);
  EXPECT_GT(built->itemCount, 3000);

  QImage image(kWidth, kHeight, QImage::Format_ARGB32);
  image.fill(Qt::white);
  const gdi::HDC dc = gdi::createImageDC(image);
  const int left = static_cast<int>(std::lround(middle.x)) - kWidth / 2;
  const int top = static_cast<int>(std::lround(middle.y)) - kHeight / 2;
  gdi::SetViewportOrgEx(dc, -left, -top, nullptr);
  const gdi::RECT rect{left, top, left + kWidth, top + kHeight};
  EXPECT_EQ(Draw_PaintView(view, &rect, dc, 0, DRAW_PAINT_CLIP), DRAW_OK);
  gdi::DeleteDC(dc);
  EXPECT_TRUE(kwtest::gdi::matchesGoldenIn(image, "pres", "us5wa22m", {24, 0.01}));

  Draw_CloseView(view);
  Draw_ClosePresentationLibrary(library->name.c_str());
  EXPECT_EQ(Load_CloseChart(chart), 0);
}

}  // namespace
