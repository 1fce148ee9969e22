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
#include "chart/model/element_edit.h"
#include "formats/registry/load_library.h"
#include "presentation/pres/s57_codes.h"

namespace {

namespace gdi = platform::gdi;

// Renders two charts to images and compares them with stored goldens, then checks the drawing
// words of the real cell feature by feature. paintCell and paintHarbour follow one path: open a
// view and a chart, register Pres_ChartOutputEngine on the chart, open its presentation library,
// add the chart to the view, paint into a QImage and close everything again. The harbour chart is
// assembled in memory, so its content is known exactly. The last test opens no view and calls
// Pres_PresentFeature directly. Painting relies on the fixture having started the drawing library
// before the presentation library.
const char* const kFontFiles[] = {"Digits.ttf",   "Pattern.fon",  "Symbol_1.ttf", "Symbol_2.ttf", "Symbol_3.ttf",
                                  "Symbol_4.ttf", "Symbol_5.ttf", "Symbol_6.ttf", "Symbol_7.ttf"};
// paintCell uses this size for the fit, the image and the paint rectangle; the three must agree or
// the cell would be cut or off centre.
constexpr int kWidth = 800;
constexpr int kHeight = 600;

// The loading fixture's program folder also holds the private fonts, so
// that the drawing library installs them at its start.
class RealChartTest : public formats_test::S57Loading {
 protected:
  // The copy comes last because it writes into s_folder, which the base set-up has to prepare
  // first. Overwriting is allowed because copy_file otherwise fails when the target already
  // exists.
  static void SetUpTestSuite() {
    kwtest::gdi::ensureGuiApplication();
    S57Loading::SetUpTestSuite();
    for (const char* file : kFontFiles)
      std::filesystem::copy_file(kwtest::binaryDir() / "bin" / file, s_folder / file,
                                 std::filesystem::copy_options::overwrite_existing);
  }
  // A failed ASSERT here skips the test body, yet GoogleTest still runs TearDown.
  void SetUp() override {
    S57Loading::SetUp();
    ASSERT_EQ(Draw_Init(), 1);
    ASSERT_EQ(Pres_Init(), 1);
  }
  // Shuts down in the reverse order of SetUp: presentation, drawing, then the loading fixture.
  void TearDown() override {
    Pres_Exit();
    Draw_Exit();
    S57Loading::TearDown();
  }
};

// The cell painted into a fixed view fitted to its bounds, the view flags added.
QImage paintCell(std::uint32_t viewFlags) {
  const std::string path = (kwtest::testDataDir() / "s57" / "US5WA22M" / "US5WA22M.000").string();
  _chart_* chart = Load_OpenChartFile(path.c_str());
  EXPECT_TRUE(chart && chart->featureTable);
  // EXPECT records a failure but carries on, and ASSERT cannot be used in a function that returns
  // a value, so this check keeps the dereferences below from running on a null chart.
  if (!chart || !chart->featureTable) return {};
  ZizEdovive* view = Draw_OpenView("real chart", nullptr, nullptr, nullptr, 0, nullptr);
  EXPECT_NE(view, nullptr);
  const auto& box = chart->projection->geoBounds;
  GeodXY middle;
  // Besides setting the view, the call fills middle, the centre of the fitted area in the view's
  // pixels, from which the paint origin is worked out below.
  EXPECT_EQ(Draw_FitViewToArea(view, {box[0], box[1], box[2], box[3]}, kWidth, kHeight, 1.05, &middle), DRAW_OK);
  EXPECT_EQ(Draw_SetViewPalette(view, 0), DRAW_OK);
  // The bits are added to the view's own flags, not put in their place, and before the chart joins
  // the view, so they are set whichever later step reads them.
  view->drawSettings.flags |= PRES_VIEW_ALL_SCALES | viewFlags;
  EXPECT_EQ(Draw_AddChartHandler(chart, PRES_CHART_HANDLER_PRIORITY, chart, Pres_ChartOutputEngine,
                                 PRES_CHART_HANDLER_NAME),
            0);
  PresentationLibrary* library = Draw_OpenChartPresentation(chart);
  EXPECT_EQ(Draw_AddChartToView(view, chart, 0, 0, 1, library), DRAW_OK);
  const ViewChartPresentation* built = Draw_FindViewChart(view, chart);
  EXPECT_NE(built, nullptr);
  // The items exist as soon as the chart is in the view, before any painting. The floor of 3000
  // catches a nearly empty presentation and names the cause more clearly than a failed image
  // comparison would.
  if (built) {
    EXPECT_GT(built->itemCount, 3000);
  }

  // A new QImage holds uninitialised pixels, so without the fill the unpainted parts would differ
  // from run to run.
  QImage image(kWidth, kHeight, QImage::Format_ARGB32);
  image.fill(Qt::white);
  const gdi::HDC dc = gdi::createImageDC(image);
  // Shifts the view so that its middle falls on the image's centre. With middle.x at 1000.4, left
  // is 1000 - 400 = 600; the origin of -600 then puts view pixel 600 on image column 0 and 1000 on
  // column 400, and the rectangle spans 600 to 1400.
  const int left = static_cast<int>(std::lround(middle.x)) - kWidth / 2;
  const int top = static_cast<int>(std::lround(middle.y)) - kHeight / 2;
  gdi::SetViewportOrgEx(dc, -left, -top, nullptr);
  const gdi::RECT rect{left, top, left + kWidth, top + kHeight};
  EXPECT_EQ(Draw_PaintView(view, &rect, dc, 0, DRAW_PAINT_CLIP), DRAW_OK);
  gdi::DeleteDC(dc);

  // The view goes first because it still refers to both the chart and the library; the library is
  // closed by its name, and the chart last.
  Draw_CloseView(view);
  Draw_ClosePresentationLibrary(library->name.c_str());
  EXPECT_EQ(Load_CloseChart(chart), 0);
  return image;
}

TEST_F(RealChartTest, TheCellPresentedMatchesItsGolden) {
  EXPECT_TRUE(kwtest::gdi::matchesGoldenIn(paintCell(0), "pres", "us5wa22m", {24, 0.01}));
}

// Differs from the plain cell test by one view flag, so a failure here alone points to the
// simplified symbols.
TEST_F(RealChartTest, TheCellWithSimplifiedSymbolsMatchesItsGolden) {
  EXPECT_TRUE(
      kwtest::gdi::matchesGoldenIn(paintCell(PRES_VIEW_SIMPLIFIED_SYMBOLS), "pres", "us5wa22m_simplified", {24, 0.01}));
}

// A small harbour built in chart units that are device pixels of the
// default view: a shallow and a deep depth area with their contour,
// soundings, a rock, a wreck, a sector light on a beacon and two named
// lateral buoys.
void buildHarbour(_chart_* chart, DictHandle* dictionary) {
  namespace A = S57Attr;
  using pres_test::enumerated;
  using pres_test::list;
  using pres_test::real;
  using pres_test::textValue;
  ChTopology* topology = &chart->topology;
  // Turns a position into a node and returns the reference, index and kind packed together, that
  // the add helper takes as geometry.
  const auto node = [&](std::int32_t x, std::int32_t y) {
    std::int32_t index = 0;
    EXPECT_EQ(ch_CreateNode(topology, &index, {x, y}), 0);
    return chMakeRef(index, kChKindNode);
  };
  // Closes the outline by repeating its first point, so four corners become an edge of five
  // points, and makes an area from that single edge. The vector is taken by value, which leaves
  // the caller's list alone; it must not be empty, as front() is read.
  const auto ring = [&](std::vector<_xy_> points) {
    points.push_back(points.front());
    std::int32_t edge = 0;
    EXPECT_EQ(ch_CreateEdge(topology, &edge, 0, 0, static_cast<std::int32_t>(points.size()), points.data(), nullptr),
              0);
    const ChElementRef ringRef = chMakeRef(edge, kChKindEdge);
    std::int32_t area = 0;
    EXPECT_EQ(ch_CreateArea(topology, &area, 1, &ringRef), 0);
    return chMakeRef(area, kChKindArea);
  };
  // Like ring, but the points stay open: two points make an edge of two points.
  const auto polyline = [&](std::vector<_xy_> points) {
    std::int32_t edge = 0;
    EXPECT_EQ(ch_CreateEdge(topology, &edge, 0, 0, static_cast<std::int32_t>(points.size()), points.data(), nullptr),
              0);
    const ChElementRef edgeRef = chMakeRef(edge, 0);
    std::int32_t line = 0;
    EXPECT_EQ(ch_CreateLine(topology, &line, 1, &edgeRef), 0);
    return chMakeRef(line, kChKindLine);
  };
  // Creates the feature, then sets its attributes, then ties it to one geometry. The ASSERT leaves
  // only this lambda, so a failed creation skips that object and the rest of the harbour is still
  // built.
  const auto add = [&](int code, ChElementRef geometry, const std::vector<pres_test::Attr>& attrs) {
    ChFeature* record = ch_CreateFeature(static_cast<std::uint16_t>(code), chart->featureTable, dictionary);
    ASSERT_NE(record, nullptr);
    for (const pres_test::Attr& attr : attrs)
      EXPECT_EQ(ch_EditSetAttr(record, attr.code, attr.bytes.data(), dictionary, chart->featureTable, 2), 0);
    EXPECT_EQ(ch_SetFeatureGeometry(record, 1, &geometry, chart), 0);
  };
  // The land, shallow and deep areas meet along shared slanted sides, leaving no gap between them.
  // The coastline runs on the side from (120, 0) to (90, 300), and the 5 metre contour on the side
  // from (250, 0) to (220, 300).
  add(71, ring({{0, 0}, {120, 0}, {90, 300}, {0, 300}}), {});
  add(42, ring({{120, 0}, {250, 0}, {220, 300}, {90, 300}}), {real(A::DRVAL1, 0), real(A::DRVAL2, 5)});
  add(42, ring({{250, 0}, {400, 0}, {400, 300}, {220, 300}}), {real(A::DRVAL1, 10), real(A::DRVAL2, 20)});
  add(30, polyline({{120, 0}, {90, 300}}), {});
  add(43, polyline({{250, 0}, {220, 300}}), {real(A::VALDCO, 5)});
  // Each row is x, y and the depth in hundredths: 230 becomes a VALSOU of 2.3. The first two lie
  // in the 0 to 5 area and the last two, 12.4 and 17.6, in the 10 to 20 area, so the depths fit
  // their surroundings.
  const int soundings[][3] = {{160, 60, 230}, {180, 200, 410}, {300, 80, 1240}, {330, 230, 1760}};
  for (const auto& s : soundings) add(129, node(s[0], s[1]), {real(A::VALSOU, s[2] / 100.0)});
  add(153, node(150, 130), {enumerated(A::WATLEV, 3)});
  add(159, node(290, 160), {enumerated(A::CATWRK, 2)});
  // One node carries the beacon and both lights. The first sector, 300 to 60, passes through north
  // and covers 120 degrees; the second takes over at 60 and ends at 120.
  const ChElementRef light = node(130, 250);
  add(7, light, {enumerated(A::BCNSHP, 1)});
  add(75, light, {list(A::COLOUR, {1}), enumerated(A::LITCHR, 2), real(A::SIGPER, 4), real(A::SECTR1, 300),
                  real(A::SECTR2, 60)});
  add(75, light, {list(A::COLOUR, {3}), enumerated(A::LITCHR, 2), real(A::SIGPER, 4), real(A::SECTR1, 60),
                  real(A::SECTR2, 120)});
  add(17, node(240, 120), {enumerated(A::BOYSHP, 1), textValue(A::OBJNAM, "2")});
  add(17, node(260, 180), {enumerated(A::BOYSHP, 2), textValue(A::OBJNAM, "3")});
}

// The harbour painted in a fresh view, its view flags added.
QImage paintHarbour(std::uint32_t viewFlags) {
  // Matches the extent of the harbour's areas, 0 to 400 by 0 to 300, so the paint rectangle can
  // start at the origin with no viewport shift.
  constexpr int kSceneWidth = 400;
  constexpr int kSceneHeight = 300;
  ZizEdovive* view = Draw_OpenView("harbour", nullptr, nullptr, nullptr, 0, nullptr);
  EXPECT_NE(view, nullptr);
  if (!view) return {};
  // The chart borrows the view's projection, which is what makes its units equal the view's
  // pixels; the view therefore has to be opened first.
  _chart_* chart = Load_OpenChart("harbour chart", &view->projection, 0, nullptr);
  EXPECT_NE(chart, nullptr);
  EXPECT_EQ(ch_InitEmptyTopology(&chart->topology, 0, 0, 0, 0, 0, 0, kChHasCrossRefs | kChHasIdAttrs), 0);
  chart->featureTable = ch_CreateFeatureTable();
  // The fixture hands out a const dictionary while the chart calls take a mutable pointer. The
  // same dictionary is attached to the table and used to create the features.
  auto* dictionary = const_cast<DictHandle*>(s57_test::s57Dictionary());
  EXPECT_EQ(ch_AddChartDictionary(chart->featureTable, dictionary), 0);
  buildHarbour(chart, dictionary);
  EXPECT_EQ(Draw_SetViewPalette(view, 0), DRAW_OK);
  // Other and important texts (view bits 14 and 15), all scales.
  view->drawSettings.flags |= PRES_VIEW_ALL_SCALES | 1u << 14 | 1u << 15 | viewFlags;
  view->depthSettings.safetyEmphasis = 1;
  EXPECT_EQ(Draw_AddChartHandler(chart, PRES_CHART_HANDLER_PRIORITY, chart, Pres_ChartOutputEngine,
                                 PRES_CHART_HANDLER_NAME),
            0);
  PresentationLibrary* library = Draw_OpenChartPresentation(chart);
  EXPECT_EQ(Draw_AddChartToView(view, chart, 0, 0, 1, library), DRAW_OK);
  QImage image(kSceneWidth, kSceneHeight, QImage::Format_ARGB32);
  image.fill(Qt::white);
  const gdi::HDC dc = gdi::createImageDC(image);
  const gdi::RECT rect{0, 0, kSceneWidth, kSceneHeight};
  EXPECT_EQ(Draw_PaintView(view, &rect, dc, 0, DRAW_PAINT_CLIP), DRAW_OK);
  gdi::DeleteDC(dc);
  Draw_CloseView(view);
  Draw_ClosePresentationLibrary(library->name.c_str());
  // The feature table and topology were set up by hand here, so they are released by hand before
  // the chart closes. Clearing the pointer keeps Load_CloseChart from meeting a destroyed table.
  ch_DestroyFeatureTable(chart->featureTable);
  chart->featureTable = nullptr;
  ch_FreeTopology(&chart->topology);
  Load_CloseChart(chart);
  return image;
}

TEST_F(RealChartTest, TheBuiltHarbourMatchesItsGolden) {
  const QImage image = paintHarbour(0);
  EXPECT_TRUE(kwtest::gdi::matchesGoldenIn(image, "pres", "harbour", {24, 0.01}));
}

TEST_F(RealChartTest, TheBuiltHarbourWithSimplifiedSymbolsMatchesItsGolden) {
  const QImage image = paintHarbour(PRES_VIEW_SIMPLIFIED_SYMBOLS);
  EXPECT_TRUE(kwtest::gdi::matchesGoldenIn(image, "pres", "harbour_simplified", {24, 0.01}));
}

// The unknown-object words: a point's symbol 20, a line's pattern of
// characters 145 145 53 145, an area's dashed outline and hatch.
bool isUnknownObject(const std::string& words) {
  return words == "sym(8, 20)" || words == "pat(8; 145 145 53 145)" ||
         words == "line(8, -1, 0), fill(8, 0x210027)";
}

TEST_F(RealChartTest, EveryClassOfTheMainDispatcherHasAProcedureOfItsOwn) {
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
  std::map<int, int> seen;
  ChFeatureTable* table = chart->featureTable;
  // A null feature starts the walk, each feature then leads to the next, and null ends it.
  for (ChFeature* feature = ch_NextFeature(table, nullptr); feature; feature = ch_NextFeature(table, feature)) {
    const int code = ch_GetFeatureCode(feature);
    if (!ch_FeatureHasGeometry(feature) || Pres_FamilyOf(code) == PresFamily::Further) continue;
    // The item and word count are reset for each feature; otherwise words of the previous one
    // would show up in this one's text.
    holder.item = PresItem{};
    context.wordCount = 0;
    // A null result leaves the text empty, which is none of the fallback forms, so a feature that
    // draws nothing passes and is still counted.
    const PresWord* words = Pres_PresentFeature(feature, &context);
    std::string text;
    for (int i = 0; words && i < context.wordCount; ++i)
      text += (i ? ", " : "") + pres_test::describeWord(&holder.tables, context.words[i]);
    EXPECT_FALSE(isUnknownObject(text)) << code << " " << text;
    // The counts show that the loop really met the expected classes; without them a cell with few
    // features would pass unnoticed. Looking up a class that never came up yields 0.
    ++seen[code];
  }
  // Soundings, depth areas and contours, lights, coastline, land, buildings, meta objects.
  for (int code : {129, 42, 43, 75, 30, 71, 12, 302}) EXPECT_GT(seen[code], 0) << code;
  // One feature from any of these six classes is enough, since the cell need not hold each of
  // them.
  EXPECT_GT(seen[14] + seen[17] + seen[18] + seen[19] + seen[7] + seen[9], 0);
  EXPECT_EQ(Load_CloseChart(chart), 0);
}

}  // namespace
