// The base document without widgets: its contexts and charts, conversions
// and transforms, display flags, the text font and its views.

#include "workspace/ctx_sheet_doc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "appcore/shell/settings_store.h"
#include "chart/model/topology.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/fonts.h"
#include "platform/ui/screen_metrics.h"
#include "presentation/draw/views.h"
#include "support/geodesy/geographic_grid.h"
#include "support/geodesy/projection_ops.h"
#include "tests/common/test_paths.h"
#include "tests/workspace/workspace_fixture.h"
#include "workspace/sheet_dialogs.h"

namespace {

using workspace_test::OtherView;
using workspace_test::TestSheetView;
using workspace_test::WorkspaceTest;
namespace gdi = platform::gdi;

constexpr double kDeg = std::numbers::pi / 180;
constexpr std::int32_t kUnreachable = static_cast<std::int32_t>(0x80000000);

bool sameProjection(const GeodProjection& a, const GeodProjection& b) {
  return geodWriteProjection(a) == geodWriteProjection(b);
}

class SheetDocTest : public WorkspaceTest {};

TEST_F(SheetDocTest, TheDefaultViewStartsAtTheStartPointWithABackgroundOnTheSameProjection) {
  CtxSheetDoc document;
  ASSERT_EQ(document.CreateDefaultView(), 1);
  ZizEdovive* foreground = document.GetForegroundContext();
  ZizEdovive* background = document.GetBackgroundContext();
  ASSERT_NE(background, nullptr);
  EXPECT_EQ(foreground->name, "DefaultZizEdovive");
  EXPECT_EQ(background->name, "DefaultZizEdovive Transparent");
  EXPECT_EQ(geodDatumText(foreground->projection), "W84");
  EXPECT_EQ(foreground->projection.code, kGeodCodeRm);
  EXPECT_DOUBLE_EQ(document.GetScale(), 100000);
  GeodGeoPoint origin;
  ASSERT_EQ(document.ViewToGeo({0, 0}, origin), 1);
  // Within a few centimetres.
  EXPECT_NEAR(origin.lat, 1.0466703221361553, 1e-7);
  EXPECT_NEAR(origin.lon, 0.5270964503258806, 1e-7);
  EXPECT_TRUE(sameProjection(foreground->projection, background->projection));
  EXPECT_EQ(document.GetPalette(), 0);

  // Every change of scale and position reaches the background too.
  const auto changes = std::vector<std::function<int()>>{
      [&] { return document.SetScaleAtCenter(25000); },
      [&] { return document.CentreOnViewPoint(10, 400); },
      [&] { return document.SetScale(300000, nullptr, 600, 20); },
      [&] { return document.ZoomToChart(nullptr) ? 1 : 0; },
      [&] { return document.DoViewCommand(kCmdStepBack, nullptr); },
  };
  for (std::size_t i = 0; i < changes.size(); ++i) {
    EXPECT_EQ(changes[i](), 1) << i;
    EXPECT_TRUE(sameProjection(foreground->projection, background->projection)) << i;
  }
}

TEST_F(SheetDocTest, TheDefaultViewTakesTheScreensResolution) {
  auto previous = platform::ui::setScreenMetricsProvider([] {
    platform::ui::ScreenMetrics screen;
    screen.widthPixels = 1000;
    screen.widthMm = 250;  // 4 px/mm
    screen.heightPixels = 600;
    screen.heightMm = 120;  // 5 px/mm: the larger wins
    return screen;
  });
  CtxSheetDoc document;
  EXPECT_DOUBLE_EQ(document.GetScreenPixelsPerMm(), 5);
  ASSERT_EQ(document.CreateDefaultView(), 1);
  EXPECT_DOUBLE_EQ(document.GetForegroundContext()->projection.unitsPerMm, 5);
  platform::ui::setScreenMetricsProvider(previous);
}

// --- Charts in the document -----------------------------------------------------------

// A document with the default view and empty charts on a plain geographic
// projection: chart units are thousandths of a degree.
class ChartDocTest : public WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    ASSERT_EQ(m_document.CreateDefaultView(), 1);
  }
  void TearDown() override {
    m_document.ShutdownContexts();
    WorkspaceTest::TearDown();
  }

  static GeodProjection geographic(double unitsPerDegree) {
    GeodProjection projection;
    Geod_InitNoProjection(0, 0, unitsPerDegree, 1, unitsPerDegree, 1, 50000, 1, "W84", &projection);
    return projection;
  }

  // An empty chart covering lon west..east, lat south..north (degrees), added to the document.
  _chart_* addChart(const std::string& name, double west, double south, double east, double north,
                    double unitsPerDegree = 1000) {
    const GeodProjection projection = geographic(unitsPerDegree);
    _chart_* chart = Load_OpenChart(name.c_str(), &projection, 0, workspace_test::freesChartContentOnClose());
    EXPECT_NE(chart, nullptr);
    ch_InitEmptyTopology(&chart->topology, 0, 0, 4, 4, 4, 4, 0);
    chart->topology.xmin = static_cast<std::int32_t>(west * unitsPerDegree);
    chart->topology.xmax = static_cast<std::int32_t>(east * unitsPerDegree) + 1;
    chart->topology.ymin = static_cast<std::int32_t>(south * unitsPerDegree);
    chart->topology.ymax = static_cast<std::int32_t>(north * unitsPerDegree) + 1;
    EXPECT_EQ(m_document.AddChart(chart, nullptr), 1);
    return chart;
  }

  CtxSheetDoc m_document;
};

// A document whose AddChart refuses every chart.
class RefusingDoc : public CtxSheetDoc {
 public:
  int AddChart(_chart_*, const char*) override { return 0; }
};

TEST_F(ChartDocTest, ActiveChartPrioritiesAndTheChartWalk) {
  _chart_* first = addChart("first", 10, 59, 11, 60);
  _chart_* second = addChart("second", 10, 59, 11, 60);
  _chart_* third = addChart("third", 10, 59, 11, 60);
  EXPECT_EQ(m_document.GetActiveChart(), nullptr);
  EXPECT_EQ(m_document.SetActiveChart(second), nullptr);
  EXPECT_EQ(m_document.SetActiveChart(first), second);
  // Each new chart lies below the others.
  EXPECT_GT(m_document.GetChartPriority(first), m_document.GetChartPriority(second));
  EXPECT_GT(m_document.GetChartPriority(second), m_document.GetChartPriority(third));
  EXPECT_EQ(m_document.GetChartPriority(nullptr), m_document.GetChartPriority(first));  // the active chart

  // The walk takes the foreground's charts, then the background's.
  ASSERT_EQ(m_document.MoveChartToBackground(first), 1);
  std::vector<_chart_*> walked;
  for (_chart_* chart = m_document.GetNextChart(nullptr); chart; chart = m_document.GetNextChart(chart))
    walked.push_back(chart);
  EXPECT_EQ(walked, (std::vector<_chart_*>{second, third, first}));
  EXPECT_TRUE(m_document.IsInBackground(first));
  EXPECT_FALSE(m_document.IsInBackground(second));
  EXPECT_EQ(m_document.GetNextChart(reinterpret_cast<_chart_*>(&walked)), nullptr);

  // Removing the active chart makes the next one active; the only chart leaves none.
  ASSERT_EQ(m_document.SetActiveChart(third), first);
  EXPECT_EQ(m_document.RemoveChart(nullptr), 1);
  EXPECT_EQ(m_document.GetActiveChart(), first);
  EXPECT_EQ(m_document.RemoveChart(first), 1);
  EXPECT_EQ(m_document.GetActiveChart(), second);
  EXPECT_EQ(m_document.RemoveChart(second), 1);
  EXPECT_EQ(m_document.GetActiveChart(), nullptr);
  EXPECT_EQ(m_document.RemoveChart(second), 0);
}

TEST_F(ChartDocTest, SetActiveChartKeepsThePreviousChartWhenTheNewOneIsRefused) {
  RefusingDoc document;
  ASSERT_EQ(document.CreateDefaultView(), 1);
  const GeodProjection projection = geographic(1000);
  _chart_* outsider = Load_OpenChart("outsider", &projection, 0, nullptr);
  EXPECT_EQ(document.SetActiveChart(outsider), nullptr);
  EXPECT_EQ(document.GetActiveChart(), nullptr);

  _chart_* kept = addChart("kept", 10, 59, 11, 60);
  m_document.SetActiveChart(kept);
  _chart_* refused = Load_OpenChart("refused", &projection, 0, nullptr);
  ASSERT_EQ(m_document.SetActiveChart(nullptr), kept);
  ASSERT_EQ(m_document.SetActiveChart(kept), nullptr);
  // The refusing document never takes a chart, so its active chart stays null.
  EXPECT_EQ(document.SetActiveChart(refused), nullptr);
  EXPECT_EQ(document.GetActiveChart(), nullptr);
  Load_CloseChart(outsider);
  Load_CloseChart(refused);
}

TEST_F(ChartDocTest, ChartsMoveBetweenTheContextsWithTheirPriorityOnlyOnATrueColourScreen) {
  _chart_* chart = addChart("moving", 10, 59, 11, 60);
  addChart("other", 10, 59, 11, 60);
  const std::int32_t priority = m_document.GetChartPriority(chart);
  EXPECT_EQ(m_document.MoveChartToForeground(chart), 0);  // not in the background
  ASSERT_EQ(m_document.MoveChartToBackground(chart), 1);
  EXPECT_EQ(m_document.MoveChartToBackground(chart), 0);  // already there
  EXPECT_EQ(m_document.GetChartPriority(chart), priority);
  ASSERT_EQ(m_document.MoveChartToForeground(chart), 1);
  EXPECT_EQ(m_document.GetChartPriority(chart), priority);
  EXPECT_FALSE(m_document.IsInBackground(chart));

  auto previous = platform::ui::setScreenMetricsProvider([] {
    platform::ui::ScreenMetrics screen;
    screen.numColors = 256;
    return screen;
  });
  EXPECT_EQ(m_document.MoveChartToBackground(chart), 0);
  EXPECT_FALSE(m_document.IsInBackground(chart));
  platform::ui::setScreenMetricsProvider(previous);
}

TEST_F(ChartDocTest, ChartFileNamesFollowTheLastSeparator) {
  const struct {
    const char* name;
    const char* file;
  } cases[] = {
      {"C:\\charts\\US5WA22M.000", "US5WA22M.000"},
      {"plain.dcf", "plain.dcf"},
      {"/home/ann/charts/slashes.dcf", "slashes.dcf"},
      {"ends\\", ""},
  };
  for (const auto& c : cases) {
    _chart_* chart = addChart(c.name, 10, 59, 11, 60);
    std::string file = "unchanged";
    EXPECT_EQ(m_document.GetChartFileName(chart, file), 1);
    EXPECT_EQ(file, c.file);
    m_document.RemoveChart(chart);
  }
  std::string file = "unchanged";
  EXPECT_EQ(m_document.GetChartFileName(nullptr, file), 0);  // no active chart
  EXPECT_EQ(file, "unchanged");
}

TEST_F(ChartDocTest, GeoToChartRoundsHalvesAwayFromZeroAndFailsOutsideThe32BitRange) {
  _chart_* degrees = addChart("degrees", -20, -20, 20, 20, 1);
  _chart_* fine = addChart("fine", -20, -20, 20, 20, 1e8);
  const struct {
    _chart_* chart;
    double latDeg, lonDeg;
    int result;
    std::int32_t x, y;
  } cases[] = {
      {degrees, 2.5, 10.5, 1, 11, 3},    {degrees, -2.5, -10.5, 1, -11, -3},
      {degrees, 2.49, 10.49, 1, 10, 2},  {fine, 1, 1, 1, 100000000, 100000000},
      {fine, 1, 30, 0, 0, 0},            {fine, -30, 1, 0, 0, 0},
  };
  for (const auto& c : cases) {
    _xy_ point{7, 7};
    EXPECT_EQ(m_document.GeoToChart({c.latDeg * kDeg, c.lonDeg * kDeg}, point, c.chart), c.result)
        << c.latDeg << " " << c.lonDeg;
    if (c.result) {
      EXPECT_EQ(point.x, c.x);
      EXPECT_EQ(point.y, c.y);
    } else {
      EXPECT_EQ(point.x, 7);  // untouched
    }
  }
  _xy_ point;
  EXPECT_EQ(m_document.GeoToChart({0, 0}, point, nullptr), 0);  // no active chart
}

TEST_F(ChartDocTest, ChartToViewMarksOnlyThePointsTheViewCannotReach) {
  _chart_* chart = addChart("far", 0, 50, 40, 70);
  m_document.SetActiveChart(chart);
  // At scale 1 a degree is some 4e8 pixels: twenty degrees lie beyond 32 bits.
  ASSERT_EQ(m_document.SetScaleAndOrigin(1, {60 * kDeg, 10 * kDeg}), 1);
  m_document.PushChartTransform(chart);
  const _xy_ in[3] = {{10000, 60000}, {30000, 60000}, {10000, 59999}};
  _xy_ out[3];
  m_document.ChartToView(in, out, 3);
  m_document.PopChartTransform();
  EXPECT_NEAR(out[0].x, 0, 1);
  EXPECT_NEAR(out[0].y, 0, 1);
  EXPECT_EQ(out[1].x, kUnreachable);
  EXPECT_EQ(out[1].y, kUnreachable);
  EXPECT_NE(out[2].x, kUnreachable);
  EXPECT_GT(out[2].y, out[0].y);  // south lies further down the view
}

TEST_F(ChartDocTest, ConversionsRoundTripBetweenChartViewAndGeographicPoints) {
  _chart_* chart = addChart("round trip", 10, 59, 11, 60);
  m_document.SetActiveChart(chart);
  ASSERT_EQ(m_document.SetScaleAndOrigin(50000, {60 * kDeg, 10 * kDeg}), 1);
  m_document.PushChartTransform(nullptr);
  EXPECT_EQ(m_document.GetTransformChart(), chart);
  _xy_ view;
  ASSERT_EQ(m_document.ProjectPointInt({10500, 59500}, view), 1);
  GeodGeoPoint geo;
  ASSERT_EQ(m_document.ViewToGeo(view, geo), 1);
  EXPECT_NEAR(geo.lat / kDeg, 59.5, 1e-3);
  EXPECT_NEAR(geo.lon / kDeg, 10.5, 1e-3);
  _xy_ back;
  ASSERT_EQ(m_document.UnprojectPointInt(view, back), 1);
  EXPECT_NEAR(back.x, 10500, 1);
  EXPECT_NEAR(back.y, 59500, 1);
  _xy_ again;
  ASSERT_EQ(m_document.GeoToView(geo, again), 1);
  EXPECT_EQ(again.x, view.x);
  EXPECT_EQ(again.y, view.y);
  m_document.PopChartTransform();
}

TEST_F(ChartDocTest, WithoutATransformTheIdentityCopyMarksEveryPointWhileTheInverseCopies) {
  // A rotated geographic chart cannot be transformed into the display.
  GeodProjection rotated = geographic(1000);
  rotated.rotation = 0.1;
  _chart_* chart = Load_OpenChart("rotated", &rotated, 0, workspace_test::freesChartContentOnClose());
  ch_InitEmptyTopology(&chart->topology, 0, 0, 4, 4, 4, 4, 0);
  ASSERT_EQ(m_document.AddChart(chart, nullptr), 1);
  m_document.PushChartTransform(chart);
  const _xy_ in[2] = {{10, 20}, {-30, 40}};
  _xy_ out[2];
  m_document.ChartToView(in, out, 2);
  for (const _xy_& point : out) {
    EXPECT_EQ(point.x, kUnreachable);
    EXPECT_EQ(point.y, kUnreachable);
  }
  m_document.ViewToChart(in, out, 2);
  EXPECT_EQ(out[0].x, 10);
  EXPECT_EQ(out[0].y, 20);
  EXPECT_EQ(out[1].x, -30);
  EXPECT_EQ(out[1].y, 40);
  _xy_ one;
  EXPECT_EQ(m_document.ProjectPointInt(in[0], one), 0);
  EXPECT_EQ(m_document.UnprojectPointInt(in[0], one), 0);
  m_document.PopChartTransform();
}

TEST_F(ChartDocTest, NestedTransformsRestoreEachLevel) {
  _chart_* coarse = addChart("coarse", 10, 59, 11, 60, 10);
  _chart_* fine = addChart("fine", 10, 59, 11, 60, 1000);
  m_document.SetActiveChart(coarse);
  ASSERT_EQ(m_document.SetScaleAndOrigin(50000, {60 * kDeg, 10 * kDeg}), 1);
  EXPECT_EQ(m_document.GetTransformChart(), coarse);  // the active chart's, after every view change
  _xy_ before;
  ASSERT_EQ(m_document.ProjectPointInt({105, 595}, before), 1);

  m_document.PushChartTransform(fine);
  EXPECT_EQ(m_document.GetTransformChart(), fine);
  _xy_ inner;
  ASSERT_EQ(m_document.ProjectPointInt({10500, 59500}, inner), 1);
  EXPECT_EQ(inner.x, before.x);
  EXPECT_EQ(inner.y, before.y);
  m_document.PushChartTransform(coarse);
  m_document.PushChartTransform(fine);
  m_document.PopChartTransform();
  EXPECT_EQ(m_document.GetTransformChart(), coarse);
  m_document.PopChartTransform();
  EXPECT_EQ(m_document.GetTransformChart(), fine);
  m_document.PopChartTransform();
  EXPECT_EQ(m_document.GetTransformChart(), coarse);
  _xy_ after;
  ASSERT_EQ(m_document.ProjectPointInt({105, 595}, after), 1);
  EXPECT_EQ(after.x, before.x);
  EXPECT_EQ(after.y, before.y);
}

TEST_F(ChartDocTest, ThePickToleranceIsNeverZero) {
  _chart_* coarse = addChart("coarse", 0, 0, 1000, 80, 0.001);  // a unit is a thousand degrees
  _chart_* fine = addChart("fine", 10, 59, 11, 60, 1000);
  ASSERT_EQ(m_document.SetScaleAndOrigin(50000, {60 * kDeg, 10 * kDeg}), 1);
  m_document.PushChartTransform(coarse);
  EXPECT_EQ(m_document.GetPickTolerance({0, 0}), 1);
  m_document.PopChartTransform();
  // Eight pixels at 1:50000 span some 100 metres: a few thousandths of a degree of longitude.
  m_document.PushChartTransform(fine);
  const std::int32_t tolerance = m_document.GetPickTolerance({10500, 59500});
  EXPECT_GT(tolerance, 1);
  EXPECT_LT(tolerance, 10);
  m_document.PopChartTransform();
}

TEST_F(ChartDocTest, GeographicExtentsAndTheirMargins) {
  _chart_* chart = addChart("extent", 10, 59, 11, 60);
  CtxGeoRect rect;
  ASSERT_EQ(m_document.GetChartGeoExtent(rect, chart), 1);
  EXPECT_NEAR(rect.north / kDeg, 60, 1e-6);
  EXPECT_NEAR(rect.south / kDeg, 59, 1e-6);
  EXPECT_NEAR(rect.west / kDeg, 10, 1e-6);
  EXPECT_NEAR(rect.east / kDeg, 11, 1e-6);
  ASSERT_EQ(m_document.GetChartGeoExtent(rect, 0.1, chart), 1);
  EXPECT_NEAR(rect.north / kDeg, 60.1, 1e-6);
  EXPECT_NEAR(rect.south / kDeg, 58.9, 1e-6);
  EXPECT_NEAR(rect.west / kDeg, 9.9, 1e-6);
  EXPECT_NEAR(rect.east / kDeg, 11.1, 1e-6);
  EXPECT_EQ(m_document.GetChartGeoExtent(rect, 0.1, nullptr), 0);  // no active chart

  // The longitude margin never widens past ±180°.
  _chart_* world = addChart("world", -179.5, -10, 179.5, 10);
  ASSERT_EQ(m_document.GetChartGeoExtent(rect, 0.01, world), 1);
  EXPECT_NEAR(rect.west / kDeg, -179.5, 1e-6);
  EXPECT_NEAR(rect.east / kDeg, 179.5, 1e-6);

  // A chart reaching the ends of the coordinate range: the latitude margin
  // stops there rather than wrapping round to the other end.
  _chart_* whole = addChart("whole", 10, 59, 11, 60);
  whole->topology.ymin = std::numeric_limits<std::int32_t>::min() + 10;
  whole->topology.ymax = std::numeric_limits<std::int32_t>::max() - 10;
  CtxGeoRect bare;
  ASSERT_EQ(m_document.GetChartGeoExtent(bare, whole), 1);
  ASSERT_EQ(m_document.GetChartGeoExtent(rect, 0.01, whole), 1);
  EXPECT_LE(rect.south, bare.south);
  EXPECT_GE(rect.north, bare.north);
}

TEST_F(ChartDocTest, AChartAcrossTheDateLineHasItsWestEastOfItsEast) {
  _chart_* chart = addChart("date line", 0, 0, 1, 1);
  CtxGeoRect rect;
  // A chart rectangle from 179° to 181°: its middle lies outside the corners' longitudes.
  ASSERT_EQ(m_document.GetChartGeoRect({179000, 0, 181000, 1000}, rect, chart), 1);
  EXPECT_GT(rect.west, rect.east);
  EXPECT_NEAR(rect.west / kDeg, 179, 1e-6);
  EXPECT_NEAR(rect.east / kDeg, -179, 1e-6);
}

// --- Display flags, palettes, groups, dictionaries -------------------------------------

TEST_F(SheetDocTest, BeforeTheContextsExistSettersDoNothingAndGettersGiveZero) {
  CtxSheetDoc document;
  document.SetMagnify(1);
  document.SetGenerateTexts(1);
  document.SetGenerateCentreSymbol(1);
  document.SetContextValueA(10);
  document.SetContextValuePair(7, 5);
  document.SetDisplayGroup("Coverage quality", 0);
  EXPECT_EQ(document.GetMagnify(), 0);
  EXPECT_EQ(document.GetGenerateTexts(), 0);
  EXPECT_EQ(document.GetGenerateCentreSymbol(), 0);
  EXPECT_EQ(document.GetScale(), 0);
  EXPECT_EQ(document.FindDisplayGroup("Coverage quality"), -1);
  EXPECT_EQ(document.SetScaleAtCenter(1000), 0);
  GeodGeoPoint geo;
  EXPECT_EQ(document.ViewToGeo({0, 0}, geo), 0);
  EXPECT_EQ(document.DoViewCommand(kCmdOverview, nullptr), 0);
}

TEST_F(SheetDocTest, DisplayFlagsAndValuesAreTheSameInBothContexts) {
  CtxSheetDoc document;
  ASSERT_EQ(document.CreateDefaultView(), 1);
  const ViewDrawSettings& front = document.GetForegroundContext()->drawSettings;
  const ViewDrawSettings& back = document.GetBackgroundContext()->drawSettings;
  const struct {
    int value;
    int expected;
  } texts[] = {{1, 3}, {0, 0}, {3, 3}, {2, 0}};
  for (const auto& c : texts) {
    document.SetGenerateTexts(c.value);
    EXPECT_EQ(document.GetGenerateTexts(), c.expected) << c.value;
    EXPECT_EQ(front.flags & 0xC000, c.expected ? 0xC000u : 0u);
    EXPECT_EQ(back.flags & 0xC000, front.flags & 0xC000);
  }
  document.SetMagnify(1);
  document.SetGenerateCentreSymbol(1);
  EXPECT_EQ(document.GetMagnify(), 1);
  EXPECT_EQ(document.GetGenerateCentreSymbol(), 1);
  EXPECT_EQ(back.flags & 0x5, 0x5u);
  document.SetMagnify(0);
  EXPECT_EQ(back.flags & 0x1, 0u);
  document.SetContextValueA(10);
  document.SetContextValueB(-1);
  document.SetContextValuePair(7, 5);
  EXPECT_EQ(back.minimumDrawnSize, 10);
  EXPECT_EQ(back.textSizeAdjustment, -1);
  EXPECT_EQ(back.digitsSize, 7);
  EXPECT_EQ(back.smallDigitsSize, 5);
}

TEST_F(SheetDocTest, PalettesAboveSixOnlyAnswerTheCurrentOne) {
  CtxSheetDoc document;
  ASSERT_EQ(document.CreateDefaultView(), 1);
  EXPECT_EQ(document.SetPalette(3), 3);
  EXPECT_EQ(document.GetForegroundContext()->drawSettings.paletteNumber, 3);
  EXPECT_EQ(document.GetBackgroundContext()->drawSettings.paletteNumber, 3);
  EXPECT_EQ(document.SetPalette(7), 3);
  EXPECT_EQ(document.GetPalette(), 3);
  EXPECT_EQ(document.GetForegroundContext()->drawSettings.paletteNumber, 3);
}

TEST_F(SheetDocTest, DisplayGroupsAreFoundWithoutRegardToCase) {
  CtxSheetDoc document;
  ASSERT_EQ(document.CreateDefaultView(), 1);
  document.SetDisplayGroup("Coverage quality", 0);
  document.SetDisplayGroup("Soundings", 1);
  EXPECT_EQ(document.FindDisplayGroup("COVERAGE QUALITY"), 0);
  EXPECT_EQ(document.FindDisplayGroup("soundings"), 1);
  EXPECT_EQ(document.FindDisplayGroup("soundings", document.GetBackgroundContext()), 1);
  EXPECT_EQ(document.FindDisplayGroup("Unknown"), -1);
  document.SetDisplayGroup("Soundings", 0);
  EXPECT_EQ(document.FindDisplayGroup("Soundings"), 0);
}

TEST_F(SheetDocTest, TheHighlightColourSetterAnswersThePreviousColour) {
  CtxSheetDoc document;
  EXPECT_EQ(document.GetHighlightColour(), 0xFF00FFu);
  EXPECT_EQ(document.SetHighlightColour(0x123456), 0xFF00FFu);
  EXPECT_EQ(document.SetHighlightColour(0), 0x123456u);
}

TEST_F(SheetDocTest, TheTextFontComesFromTheFontNameSetting) {
  // The folder outlives the store, which writes its file when it goes.
  const kwtest::ScratchFolder folder("workspace_font");
  auto previous =
      appcore::SetAppSettings(appcore::SettingsStore::openIniFile((folder.path() / "settings.ini").string()));
  const struct {
    const char* setting;  // null: none stored
    const char* face;
    int height;
  } cases[] = {
      {nullptr, "Courier New", -(8 * 96 / 72)},
      {"Liberation Mono;12", "Liberation Mono", -16},
      {"Courier New", "Courier New", -(8 * 96 / 72)},
      {"Courier New;24", "Courier New", -32},
  };
  gdi::HDC dc = gdi::CreateCompatibleDC(nullptr);
  for (const auto& c : cases) {
    if (c.setting) appcore::AppSettings().writeString("Settings", "FontName", c.setting);
    CtxSheetDoc document;
    ASSERT_EQ(document.CreateTextFont(dc), 0);
    ASSERT_TRUE(document.GetTextFont());
    EXPECT_EQ(document.CreateTextFont(dc), 0);  // kept
    gdi::LOGFONTA font{};
    ASSERT_NE(gdi::GetObject(document.GetTextFont(), &font), 0);
    EXPECT_EQ(gdi::faceNameOf(font), c.face);
    EXPECT_EQ(font.lfHeight, c.height) << (c.setting ? c.setting : "default");
    EXPECT_EQ(font.lfPitchAndFamily & 0x3, gdi::FIXED_PITCH);
    EXPECT_EQ(document.GetScreenResolution(), 96);
  }
  gdi::DeleteDC(dc);
  appcore::SetAppSettings(std::move(previous));
}

// --- Views -------------------------------------------------------------------------------

TEST_F(SheetDocTest, WithoutAChartViewTheViewRectangleIsTheDefaultWindow) {
  CtxSheetDoc document;
  OtherView tree;
  tree.SetDocument(&document);
  EXPECT_EQ(document.GetSheetView(), nullptr);
  EXPECT_EQ(document.GetViewRect(), (platform::ui::Rect{0, 0, 640, 480}));
  EXPECT_EQ(document.IsViewDirty(), 0);

  TestSheetView view({0, 0, 300, 200});
  view.SetDocument(&document);
  EXPECT_EQ(document.GetSheetView(), &view);
  EXPECT_EQ(document.GetViewRect(), (platform::ui::Rect{0, 0, 300, 200}));
  EXPECT_EQ(document.IsViewDirty(), 1);
}

TEST_F(SheetDocTest, UpdateViewsRepaintsTheChartViewsAndInvalidatesOnlyWhenAsked) {
  CtxSheetDoc document;
  OtherView tree;
  TestSheetView first;
  TestSheetView second;
  for (platform::ui::View* view : std::initializer_list<platform::ui::View*>{&tree, &first, &second})
    view->SetDocument(&document);

  EXPECT_EQ(document.UpdateViews(0), 0);
  EXPECT_EQ(first.repaints, 1);
  EXPECT_EQ(second.repaints, 1);
  EXPECT_EQ(first.dirtied, 0);
  EXPECT_EQ(document.IsViewDirty(), 0);

  document.UpdateViews(1);
  EXPECT_EQ(first.dirtied, 1);
  EXPECT_EQ(second.dirtied, 1);
  EXPECT_EQ(second.repaints, 2);
  // Only chart views are repainted.
  EXPECT_EQ(tree.repaints, 0);
  EXPECT_EQ(tree.dirtied, 0);
}

TEST_F(SheetDocTest, TheViewWalkVisitsEveryViewInOrder) {
  CtxSheetDoc document;
  OtherView tree;
  TestSheetView view;
  tree.SetDocument(&document);
  view.SetDocument(&document);
  std::vector<platform::ui::View*> walked;
  for (std::size_t at = 0; at != CtxSheetDoc::kNoViewPosition; at = document.NextViewPosition(at))
    walked.push_back(document.GetViewAt(at));
  EXPECT_EQ(walked, (std::vector<platform::ui::View*>{&tree, &view}));
  EXPECT_EQ(document.GetViewAt(2), nullptr);
}

TEST_F(SheetDocTest, DocumentHintsReachEveryView) {
  CtxSheetDoc document;
  TestSheetView first;
  TestSheetView second;
  first.SetDocument(&document);
  second.SetDocument(&document);
  document.ClearHighlights(true);
  EXPECT_EQ(first.hints, (std::vector<std::int64_t>{kHintHighlightsChanged}));
  EXPECT_EQ(second.hints, (std::vector<std::int64_t>{kHintHighlightsChanged}));
}

// Answers of the two dialogs, recording what they were shown.
class AnsweringDialogs : public SheetDialogs {
 public:
  bool FeatureLayers(ZizEdovive* context) override {
    ++layerDialogs;
    if (!accept) return false;
    for (const auto& [name, value] : groupsToSet) Load_GroupSet(context->displayGroups, name.c_str(), value);
    return true;
  }
  bool Transparency(int& percent) override {
    shownPercent = percent;
    if (!accept) return false;
    percent = newPercent;
    return true;
  }
  bool accept = true;
  int layerDialogs = 0;
  int shownPercent = -1;
  int newPercent = 55;
  std::vector<std::pair<std::string, int>> groupsToSet;
};

class SheetCommandTest : public WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    ASSERT_EQ(m_document.CreateDefaultView(), 1);
    m_view.SetDocument(&m_document);
    setSheetDialogs(&m_dialogs);
  }
  void TearDown() override {
    setSheetDialogs(nullptr);
    m_view.SetDocument(nullptr);
    m_document.ShutdownContexts();
    WorkspaceTest::TearDown();
  }
  CtxSheetDoc m_document;
  TestSheetView m_view;
  AnsweringDialogs m_dialogs;
};

TEST_F(SheetCommandTest, TheTransparencyCommandStoresThePercentageAndRedrawsFully) {
  m_document.SetTransparency(30);
  m_dialogs.accept = false;
  ASSERT_TRUE(m_document.OnCommand(kCmdTransparency));
  EXPECT_EQ(m_dialogs.shownPercent, 30);
  EXPECT_EQ(m_document.GetTransparency(), 30);
  EXPECT_EQ(m_view.repaints, 0);
  m_dialogs.accept = true;
  const int dirtied = m_view.dirtied;
  ASSERT_TRUE(m_document.OnCommand(kCmdTransparency));
  EXPECT_EQ(m_document.GetTransparency(), 55);
  EXPECT_EQ(m_view.repaints, 1);
  EXPECT_GT(m_view.dirtied, dirtied);
  // Nobody to ask: nothing changes.
  setSheetDialogs(nullptr);
  ASSERT_TRUE(m_document.OnCommand(kCmdTransparency));
  EXPECT_EQ(m_document.GetTransparency(), 55);
}

TEST_F(SheetCommandTest, FeatureLayersJoinBothContextsAndWriteBackOnOk) {
  ZizEdovive* back = m_document.GetBackgroundContext();
  // A group only the background knows reaches the dialog with its value.
  Load_GroupAdd(back->displayGroups, "Soundings", 1);
  m_dialogs.groupsToSet = {{"Soundings", 0}};
  ASSERT_TRUE(m_document.OnCommand(kCmdFeatureLayers));
  EXPECT_EQ(m_dialogs.layerDialogs, 1);
  EXPECT_EQ(m_document.FindDisplayGroup("Soundings"), 0);
  EXPECT_EQ(m_document.FindDisplayGroup("Soundings", back), 0);  // copied back
  EXPECT_EQ(m_view.repaints, 1);
  // Cancel writes nothing back and repaints nothing.
  m_dialogs.accept = false;
  Load_GroupSet(m_document.GetForegroundContext()->displayGroups, "Soundings", 1);
  ASSERT_TRUE(m_document.OnCommand(kCmdFeatureLayers));
  EXPECT_EQ(m_document.FindDisplayGroup("Soundings", back), 0);
  EXPECT_EQ(m_view.repaints, 1);
}

TEST_F(SheetCommandTest, FeatureLayersShowNoDialogWhileAnotherThreadHoldsTheContext) {
  workspace_test::ContextHeldElsewhere held(m_document.GetForegroundContext());
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(m_document.OnCommand(kCmdFeatureLayers));
  const auto waited = std::chrono::steady_clock::now() - start;
  held.release();
  EXPECT_EQ(m_dialogs.layerDialogs, 0);
  EXPECT_GE(waited, std::chrono::milliseconds(1900));
  EXPECT_LT(waited, std::chrono::milliseconds(6000));
}

}  // namespace
