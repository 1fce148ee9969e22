// The NOAA cell US5WA22M opened by the S-57 loader, presented and painted
// into a fixed view with the private fonts: every class the procedures do
// not draw yet is shown by the unknown-object fallback.

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <map>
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
#include "tests/presentation/pres/pres_fixture.h"
#include "tests/presentation/pres/procedure_fixture.h"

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

// The unknown-object words: a point's symbol 20, a line's pattern of
// characters 145 145 53 145, an area's dashed outline and hatch.
bool isUnknownObject(const std::string& words) {
  return words == "sym(8, 20)" || words == "pat(8; 145 145 53 145)" ||
         words == "line(8, -1, 0), fill(8, 0x210027)";
}

TEST_F(RealChartTest, SoundingsDepthsLightsBuoysAndBeaconsHaveProceduresOfTheirOwn) {
  const std::string path = (kwtest::testDataDir() / "s57" / "US5WA22M" / "US5WA22M.000").string();
  _chart_* chart = Load_OpenChartFile(path.c_str());
  ASSERT_TRUE(chart && chart->featureTable);
  pres_test::PresContextHolder holder(chart);
  PresContext& context = holder.context;
  const std::int32_t version = 33;
  context.dictionaryCount = 1;
  context.dictionaryVersions = &version;
  context.flags = PRES_FLAG_IMPORTANT_TEXTS | PRES_FLAG_OTHER_TEXTS;
  context.depthSettings.zones = DRAW_DEFAULT_ZONES.data();
  const int classes[] = {129, 42, 43, 75, 14, 15, 16, 17, 18, 19, 5, 6, 7, 8, 9};
  std::map<int, int> seen;
  ChFeatureTable* table = chart->featureTable;
  for (ChFeature* feature = ch_NextFeature(table, nullptr); feature; feature = ch_NextFeature(table, feature)) {
    const int code = ch_GetFeatureCode(feature);
    if (!ch_FeatureHasGeometry(feature) || std::find(std::begin(classes), std::end(classes), code) == std::end(classes))
      continue;
    holder.item = PresItem{};
    context.wordCount = 0;
    const PresWord* words = Pres_PresentFeature(feature, &context);
    std::string text;
    for (int i = 0; words && i < context.wordCount; ++i)
      text += (i ? ", " : "") + pres_test::describeWord(&holder.tables, context.words[i]);
    EXPECT_FALSE(isUnknownObject(text)) << code << " " << text;
    EXPECT_NE(words, nullptr) << code;
    ++seen[code];
  }
  for (int code : {129, 42, 43, 75}) EXPECT_GT(seen[code], 0) << code;
  EXPECT_GT(seen[14] + seen[17] + seen[18] + seen[19] + seen[7] + seen[9], 0);
  EXPECT_EQ(Load_CloseChart(chart), 0);
}

}  // namespace
