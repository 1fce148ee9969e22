// The base document's scale and position: SetScale's clamping, refusals and
// history, the view histories, zooming and fitting, and the view commands.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

#include "chart/model/topology.h"
#include "platform/ui/doc_view.h"
#include "presentation/draw/views.h"
#include "support/geodesy/geographic_grid.h"
#include "support/geodesy/projection_ops.h"
#include "tests/workspace/workspace_fixture.h"
#include "workspace/ctx_sheet_doc.h"

namespace {

using workspace_test::TestSheetView;
using workspace_test::WorkspaceTest;

// Drives a sheet document through its scale, pan, fit and history calls and checks the outcome in
// pixels, coordinates and counters. The fixture creates the default view and attaches a 400 by 300
// test view. A test then changes the document, either directly or by a command routed through the
// view, and reads the result back with ViewToGeo and GeoToView. State carries over between steps
// of one test, so many expectations depend on the scale and position left by the step before.
// Geographic points are in radians, which is why degrees are multiplied by this factor on the way
// in and divided by it on the way out.
constexpr double kRadPerDegree = std::numbers::pi / 180;

// The document is declared before the view, so C++ destroys the view first. TearDown still
// detaches the view explicitly, because the contexts are shut down while both objects are alive.
class ScaleTest : public WorkspaceTest {
 protected:
  // The base fixture has to be ready before the document creates its view. A failed ASSERT here
  // makes GoogleTest skip the test body but still run TearDown, so TearDown must also work with no
  // view attached.
  void SetUp() override {
    WorkspaceTest::SetUp();
    ASSERT_EQ(m_document.CreateDefaultView(), 1);
    m_view.SetDocument(&m_document);
  }
  // Undoes SetUp in reverse: the view lets go of the document, the document shuts down its
  // contexts, and the base fixture goes last.
  void TearDown() override {
    m_view.SetDocument(nullptr);
    m_document.ShutdownContexts();
    WorkspaceTest::TearDown();
  }

  // The geographic point at the view's upper left pixel, used to detect any movement. It uses
  // EXPECT because an ASSERT returns without a value and would not compile in a function that
  // returns a point.
  GeodGeoPoint origin() {
    GeodGeoPoint point;
    EXPECT_EQ(m_document.ViewToGeo({0, 0}, point), 1);
    return point;
  }
  // The stack also contains unused places, marked by a scale of 0, so its size says nothing about
  // how many views are recorded. Counting the nonzero scales does.
  int stepBackEntries() {
    int count = 0;
    for (const CtxViewRecord& record : m_document.StepBackStack()) count += record.scale != 0;
    return count;
  }
  // The projection record with a geographic display instead of the Mercator one.
  // (SetDisplayProjection would show them in Mercator.)
  void useGeographicDisplay(std::uint32_t code) {
    GeodProjection display;
    Geod_InitNoProjection(1, 0.2, 100, 1, 100, 1, 100000, 1, "W84", &display);
    // The code is replaced after the initialisation, so the projections tried by the caller differ
    // in this field alone.
    display.code = code;
    m_document.GetForegroundContext()->projection = display;
  }

  CtxSheetDoc m_document;
  // Tests rely on this size: the middle is pixel (200, 150), and the fit and edge checks count
  // from 400 and 300.
  TestSheetView m_view{{0, 0, 400, 300}};
};

TEST_F(ScaleTest, ScalesAreClampedToTheDocumentsRange) {
  const struct {
    double asked;
    double set;
  } cases[] = {{25000, 25000}, {0.5, 1}, {1, 1}, {2e9, 1e9}, {1e9, 1e9}};
  // The cases share one document. Asking for 0.5 gives 1, and the next case asks for 1 when the
  // scale is already there, so the scale is compared and not the return value.
  for (const auto& c : cases) {
    m_document.SetScaleAtCenter(c.asked);
    EXPECT_DOUBLE_EQ(m_document.GetScale(), c.set) << c.asked;
  }
}

TEST_F(ScaleTest, AnUnchangedViewReturnsZeroAndRecordsNothing) {
  const GeodGeoPoint start = origin();
  const int entries = stepBackEntries();
  const std::size_t scaleBack = m_document.ScaleBackList().size();
  // Less than half a pixel away and a scale change within 0.00001.
  GeodGeoPoint nudged{start.lat + 1e-9, start.lon + 1e-9};
  // The offset of 1e-9 radians is about 6 mm on the ground and the scale differs by half the
  // tolerance, so both parts of the request count as unchanged.
  EXPECT_EQ(m_document.SetScale(m_document.GetScale() + 0.000005, &nudged, 0, 0), 0);
  EXPECT_EQ(stepBackEntries(), entries);
  EXPECT_EQ(m_document.ScaleBackList().size(), scaleBack);
  // Zoom in at scale 1 stays at scale 1 and does not move.
  m_document.SetScaleAtCenter(1);
  // Counted after the move to scale 1, since that change may add an entry of its own.
  const int afterFirst = stepBackEntries();
  m_view.dirtied = 0;
  // The command reports that it was handled even though nothing changes: half of 1 is 0.5, which
  // is clamped back to 1.
  ASSERT_TRUE(m_document.OnCommand(kCmdZoomIn));
  EXPECT_DOUBLE_EQ(m_document.GetScale(), 1);
  EXPECT_EQ(stepBackEntries(), afterFirst);
  EXPECT_EQ(m_view.dirtied, 0);  // no refresh
  EXPECT_EQ(m_document.SetScale(0, nullptr, 10, 10), 0);  // no scale, no point
}

TEST_F(ScaleTest, ScaleChangesKeepThePointOnItsPixel) {
  const struct {
    double scale;
    int x, y;
  } cases[] = {{50000, 200, 150}, {12000, 17, 250}, {400000, 399, 0}, {100000, 0, 0}};
  for (const auto& c : cases) {
    GeodGeoPoint before;
    // The point has to be read before the scale changes, because afterwards the same pixel could
    // answer with another place if the anchoring failed.
    ASSERT_EQ(m_document.ViewToGeo({c.x, c.y}, before), 1);
    // With no point given, whatever lies under the pixel is the anchor. For the second case the
    // place at (17, 250) must still be there at scale 12000, within one pixel for rounding.
    ASSERT_EQ(m_document.SetScale(c.scale, nullptr, c.x, c.y), 1);
    EXPECT_DOUBLE_EQ(m_document.GetScale(), c.scale);
    _xy_ pixel;
    ASSERT_EQ(m_document.GeoToView(before, pixel), 1);
    EXPECT_NEAR(pixel.x, c.x, 1) << c.scale;
    EXPECT_NEAR(pixel.y, c.y, 1) << c.scale;
  }
}

TEST_F(ScaleTest, GeographicDisplaysRefuseAShiftToAnotherPixel) {
  for (std::uint32_t code : {kGeodCodeSd, kGeodCodeCa}) {
    useGeographicDisplay(code);
    const double scale = m_document.GetScale();
    const GeodGeoPoint point{60 * kRadPerDegree, 10 * kRadPerDegree};
    // The request doubles the scale, so a result of 0 cannot be mistaken for the unchanged-view
    // case. A refusal applies to the whole request: the scale stays as it was too.
    EXPECT_EQ(m_document.SetScale(scale * 2, &point, 100, 100), 0) << code;
    EXPECT_DOUBLE_EQ(m_document.GetScale(), scale);
  }
}

TEST_F(ScaleTest, StepBackReturnsThroughThePansAndClearsWhatItLeaves) {
  const GeodGeoPoint start = origin();
  ASSERT_TRUE(m_document.OnCommand(kCmdPanRight));
  // The position between the two pans is what the first step back must return to. The second step
  // must then reach the start.
  const GeodGeoPoint panned = origin();
  ASSERT_TRUE(m_document.OnCommand(kCmdPanDown));
  EXPECT_GT(panned.lon, start.lon);

  // Placing a corner is exact to a few centimetres.
  ASSERT_EQ(m_document.DoViewCommand(kCmdStepBack, nullptr), 1);
  EXPECT_NEAR(origin().lat, panned.lat, 1e-7);
  EXPECT_NEAR(origin().lon, panned.lon, 1e-7);
  ASSERT_EQ(m_document.DoViewCommand(kCmdStepBack, nullptr), 1);
  EXPECT_NEAR(origin().lat, start.lat, 1e-7);
  EXPECT_NEAR(origin().lon, start.lon, 1e-7);
  // The start view itself came from the document's first change, which has nothing before it.
  while (m_document.DoViewCommand(kCmdStepBack, nullptr)) {
  }
  EXPECT_EQ(stepBackEntries(), 0);
}

TEST_F(ScaleTest, TheStepBackStackKeepsAHundredViewsAndStepBackEmptiesItsTail) {
  // Pixel 300 is 100 to the right of the middle, so every call really moves the view and records
  // an entry. A call on the middle itself would change nothing.
  for (int i = 0; i < 130; ++i) ASSERT_EQ(m_document.CentreOnViewPoint(300, 150), 1) << i;
  EXPECT_EQ(stepBackEntries(), CtxSheetDoc::kStepBackDepth);
  // On a full stack one step back lowers the count by two, from the depth to the depth less 2.
  // After that each step uses up one entry.
  ASSERT_EQ(m_document.DoViewCommand(kCmdStepBack, nullptr), 1);
  // The two places freed at the end hold no stale views.
  const auto& stack = m_document.StepBackStack();
  EXPECT_EQ(stack[CtxSheetDoc::kStepBackDepth - 1].scale, 0);
  EXPECT_EQ(stack[CtxSheetDoc::kStepBackDepth - 2].scale, 0);
  EXPECT_EQ(stepBackEntries(), CtxSheetDoc::kStepBackDepth - 2);
  // Each step goes one view further until the stack is empty: stale views
  // at the end would come back for ever.
  int steps = 0;
  while (steps < 300 && m_document.DoViewCommand(kCmdStepBack, nullptr)) ++steps;
  EXPECT_EQ(steps, CtxSheetDoc::kStepBackDepth - 2);
  EXPECT_EQ(stepBackEntries(), 0);
}

TEST_F(ScaleTest, APanBetweenEndAndBeginViewChangeRecordsOneEntry) {
  const GeodGeoPoint start = origin();
  const int entries = stepBackEntries();
  // The pair is called in the opposite order to what the names suggest: EndViewChange switches
  // recording off, and BeginViewChange switches it on again and records the move made in between.
  m_document.EndViewChange();
  EXPECT_FALSE(m_document.IsRecordingHistory());
  // Pixel 210 is 10 to the right of the middle, so there are five small pans, which must end up as
  // a single entry.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(m_document.CentreOnViewPoint(210, 150), 1);
  m_document.BeginViewChange();
  EXPECT_TRUE(m_document.IsRecordingHistory());
  ASSERT_EQ(stepBackEntries(), entries + 1);
  // Index 0 is the newest entry. It holds the view from before the first pan, not one of the
  // positions passed on the way.
  EXPECT_NEAR(m_document.StepBackStack()[0].lat, start.lat, 1e-12);
  // Without a move nothing is recorded.
  m_document.EndViewChange();
  m_document.BeginViewChange();
  EXPECT_EQ(stepBackEntries(), entries + 1);
}

TEST_F(ScaleTest, PreviousAndForwardScalesWalkTheZooms) {
  const double start = m_document.GetScale();
  // The state is asked for through the view, so the answer also depends on the view passing the
  // request on to its document.
  auto state = [&](int command) { return platform::ui::routeUpdateCommand(command, &m_view, nullptr); };
  EXPECT_FALSE(state(kCmdPreviousScale).enabled);
  EXPECT_FALSE(state(kCmdForwardScale).enabled);
  EXPECT_EQ(m_document.DoViewCommand(kCmdForwardScale, nullptr), 0);

  ASSERT_TRUE(m_document.OnCommand(kCmdZoomIn));
  ASSERT_TRUE(m_document.OnCommand(kCmdZoomIn));
  // A zoom in halves the scale number, so two of them leave a quarter of the start. Previous then
  // gives a half, and forward gives the quarter again.
  EXPECT_DOUBLE_EQ(m_document.GetScale(), start / 4);
  EXPECT_TRUE(state(kCmdPreviousScale).enabled);

  ASSERT_EQ(m_document.DoViewCommand(kCmdPreviousScale, nullptr), 1);
  EXPECT_DOUBLE_EQ(m_document.GetScale(), start / 2);
  EXPECT_TRUE(state(kCmdForwardScale).enabled);
  ASSERT_EQ(m_document.DoViewCommand(kCmdForwardScale, nullptr), 1);
  EXPECT_DOUBLE_EQ(m_document.GetScale(), start / 4);
  EXPECT_FALSE(state(kCmdForwardScale).enabled);

  ASSERT_EQ(m_document.DoViewCommand(kCmdPreviousScale, nullptr), 1);
  // Confirms that there is something to lose, so that the empty list below can be put down to the
  // zoom.
  EXPECT_FALSE(m_document.ForwardList().empty());
  ASSERT_TRUE(m_document.OnCommand(kCmdZoomOut));  // a new zoom empties the forward list
  EXPECT_TRUE(m_document.ForwardList().empty());
  EXPECT_FALSE(state(kCmdForwardScale).enabled);
}

TEST_F(ScaleTest, TheOverviewWithoutChartsShowsTheWorldAndStaysCheckedUntilTheNextChange) {
  auto checked = [&] { return platform::ui::routeUpdateCommand(kCmdOverview, &m_view, nullptr).checked; };
  EXPECT_FALSE(checked());
  m_view.repaints = 0;
  ASSERT_TRUE(m_document.OnCommand(kCmdOverview));
  EXPECT_EQ(m_view.repaints, 1);
  EXPECT_TRUE(checked());
  EXPECT_TRUE(m_document.IsOverview());
  // The world up to the Mercator display's limit of 85°, its west edge at the view's left.
  GeodGeoPoint north;
  ASSERT_EQ(m_document.ViewToGeo({0, 0}, north), 1);
  // The corner may lie beyond 84° because the display ends near 85°. The opposite corner is tested
  // with a point one degree inside the limits, which must fall within the view.
  EXPECT_GE(north.lat / kRadPerDegree, 84);
  EXPECT_NEAR(north.lon / kRadPerDegree, -180, 1);
  _xy_ southEast;
  ASSERT_EQ(m_document.GeoToView({-84 * kRadPerDegree, 179 * kRadPerDegree}, southEast), 1);
  EXPECT_GE(southEast.x, 0);
  EXPECT_LE(southEast.x, 400);
  EXPECT_GE(southEast.y, 0);
  EXPECT_LE(southEast.y, 300);
  ASSERT_TRUE(m_document.OnCommand(kCmdZoomIn));
  EXPECT_FALSE(checked());
}

TEST_F(ScaleTest, ZoomToChartSetsTheOverviewFlagWhateverItsResult) {
  TestSheetView flat({0, 0, 0, 0});
  // Leaves the flat view as the one attached to the document. TearDown detaches m_view a second
  // time, so setting null twice has to work.
  m_view.SetDocument(nullptr);
  flat.SetDocument(&m_document);  // a view without area: nothing can be fitted
  EXPECT_FALSE(m_document.ZoomToChart(nullptr));
  EXPECT_TRUE(m_document.IsOverview());
  // The flat view is a local object and the document outlives it, so it must be detached before
  // the test returns.
  flat.SetDocument(nullptr);
}

TEST_F(ScaleTest, ZoomingToARectangleFitsItIntoTheView) {
  // The values run north, west, south, east. Half a degree of latitude near 60° is about as long
  // in Mercator as one degree of longitude, so the rectangle is almost square on screen and the
  // 300 pixel height is what limits it.
  const CtxGeoRect rect{60.5 * kRadPerDegree, 10 * kRadPerDegree, 60 * kRadPerDegree, 11 * kRadPerDegree};
  ASSERT_EQ(m_document.ZoomToGeoRect(rect), 1);
  _xy_ northWest;
  _xy_ southEast;
  ASSERT_EQ(m_document.GeoToView({rect.north, rect.west}, northWest), 1);
  ASSERT_EQ(m_document.GeoToView({rect.south, rect.east}, southEast), 1);
  // The rectangle sits in the middle of the view, fills its width or its
  // height and fits inside both.
  EXPECT_NEAR(northWest.x + southEast.x, 400, 2);
  EXPECT_NEAR(northWest.y + southEast.y, 300, 2);
  EXPECT_GE(northWest.x, -1);
  EXPECT_GE(northWest.y, -1);
  EXPECT_TRUE(std::abs(southEast.x - northWest.x - 400) <= 2 || std::abs(southEast.y - northWest.y - 300) <= 2)
      << northWest.x << "," << northWest.y << " " << southEast.x << "," << southEast.y;
}

TEST_F(ScaleTest, TheViewCommandsOfTheDocument) {
  auto routed = [&](int command) { return platform::ui::routeCommand(command, &m_view, nullptr); };
  auto state = [&](int command) { return platform::ui::routeUpdateCommand(command, &m_view, nullptr); };
  ASSERT_TRUE(routed(kCmdHideCrosshair));
  EXPECT_EQ(m_document.GetCrosshair(), -1);
  // The crosshair commands have consecutive numbers, and the offset from the first is the value
  // stored, 0 to 7. Hiding is stored as -1, so it never coincides with one of them.
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(routed(kCmdCrosshairFirst + i));
    EXPECT_EQ(m_document.GetCrosshair(), i);
    EXPECT_TRUE(state(kCmdCrosshairFirst + i).checked);
    EXPECT_FALSE(state(kCmdHideCrosshair).checked);
  }
  for (int n = 0; n < 7; ++n) {
    ASSERT_TRUE(routed(kCmdPaletteFirst + n));
    EXPECT_EQ(m_document.GetPalette(), n);
    EXPECT_TRUE(state(kCmdPaletteFirst + n).checked);
  }
  // The display flags toggle and show their state.
  const struct {
    int command;
    std::function<int()> get;
  } flags[] = {
      {kCmdMagnify, [&] { return m_document.GetMagnify(); }},
      {kCmdGenerateTexts, [&] { return m_document.GetGenerateTexts(); }},
      {kCmdGenerateCentreSymbol, [&] { return m_document.GetGenerateCentreSymbol(); }},
  };
  for (const auto& flag : flags) {
    const bool was = flag.get() != 0;
    // Reset for each flag, so that the check below proves exactly one refresh per toggle.
    m_view.dirtied = 0;
    ASSERT_TRUE(routed(flag.command));
    EXPECT_EQ(flag.get() != 0, !was);
    EXPECT_EQ(state(flag.command).checked, !was);
    EXPECT_EQ(m_view.dirtied, 1);
  }
  // Zooming and panning.
  const double scale = m_document.GetScale();
  ASSERT_TRUE(routed(kCmdZoomOut));
  EXPECT_DOUBLE_EQ(m_document.GetScale(), scale * 2);
  // Taken after the zoom, which can itself move the corner.
  const GeodGeoPoint before = origin();
  ASSERT_TRUE(routed(kCmdPanLeft));
  EXPECT_LT(origin().lon, before.lon);
  ASSERT_TRUE(routed(kCmdPanUp));
  EXPECT_GT(origin().lat, before.lat);
}

TEST_F(ScaleTest, CentreIfNearMovesOnlyNearTheEdges) {
  const struct {
    int x, y;
    int moved;
  } cases[] = {{200, 150, 0}, {6, 150, 0}, {5, 150, 1},   {394, 150, 0}, {395, 150, 1},
               {200, 5, 1},   {200, 6, 0}, {200, 294, 0}, {200, 295, 1}, {-20, 150, 1}};
  // The edge strip is 5 pixels wide: 5 moves the view and 6 does not, and on the far side 395 of
  // 400 and 295 of 300 move it. A pixel outside the view, such as -20, counts as near. Coordinates
  // are relative to the view, so an earlier move does not affect later cases.
  for (const auto& c : cases) EXPECT_EQ(m_document.CentreIfNear(c.x, c.y), c.moved) << c.x << "," << c.y;
}

TEST_F(ScaleTest, SetScaleWaitsForTheTileLock) {
  std::atomic<bool> locked = false;
  std::atomic<bool> released = false;
  // The thread sets locked once it holds the lock, and sets released just before the guard lets
  // go. A scale change that really waits can therefore return only when released is already true.
  std::thread holder([&] {
    std::lock_guard lock(m_document.TileLock());
    locked = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    released = true;
  });
  while (!locked) std::this_thread::yield();
  // This has to be EXPECT: an ASSERT would leave the function before the join, and destroying a
  // joinable std::thread terminates the program.
  EXPECT_EQ(m_document.SetScaleAtCenter(30000), 1);
  EXPECT_TRUE(released);
  holder.join();
}

// A chart on a plain geographic projection, thousandths of a degree.
class ChartScaleTest : public ScaleTest {
 protected:
  _chart_* addChart(const char* name, double west, double south, double east, double north, double scale) {
    GeodProjection projection;
    Geod_InitNoProjection(0, 0, 1000, 1, 1000, 1, scale, 1, "W84", &projection);
    _chart_* chart = Load_OpenChart(name, &projection, 0, workspace_test::freesChartContentOnClose());
    ch_InitEmptyTopology(&chart->topology, 0, 0, 4, 4, 4, 4, 0);
    // Degrees become whole thousandths, with the upper bounds one unit further: 10 to 11 degrees
    // is stored as 10000 to 11001.
    chart->topology.xmin = static_cast<std::int32_t>(west * 1000);
    chart->topology.xmax = static_cast<std::int32_t>(east * 1000) + 1;
    chart->topology.ymin = static_cast<std::int32_t>(south * 1000);
    chart->topology.ymax = static_cast<std::int32_t>(north * 1000) + 1;
    EXPECT_EQ(m_document.AddChart(chart, nullptr), 1);
    return chart;
  }
};

TEST_F(ChartScaleTest, ChartScalesKeepTheViewCentre) {
  _chart_* chart = addChart("scaled", 10, 59, 11, 60, 20000);
  EXPECT_EQ(m_document.DoViewCommand(kCmdOriginalScale, nullptr), 0);  // no active chart
  m_document.SetActiveChart(chart);
  // The point is on the chart but away from its middle at 59.5, 10.5, so keeping the view's centre
  // can be told apart from jumping to the chart's.
  ASSERT_TRUE(m_document.CentreOnGeoPoint({59.7 * kRadPerDegree, 10.2 * kRadPerDegree}));
  GeodGeoPoint centre;
  ASSERT_EQ(m_document.ViewToGeo({200, 150}, centre), 1);
  const struct {
    int command;
    double scale;
  } cases[] = {{kCmdHalfScale, 40000}, {kCmdQuarterScale, 80000}, {kCmdOriginalScale, 20000}};
  // Half scale means twice the chart's number, so 20000 becomes 40000 and then 80000. The factors
  // apply to the chart's own scale and not to the current one, or the quarter would give 160000.
  for (const auto& c : cases) {
    ASSERT_EQ(m_document.DoViewCommand(c.command, nullptr), 1);
    EXPECT_DOUBLE_EQ(m_document.GetScale(), c.scale);
    _xy_ pixel;
    ASSERT_EQ(m_document.GeoToView(centre, pixel), 1);
    EXPECT_NEAR(pixel.x, 200, 1);
    EXPECT_NEAR(pixel.y, 150, 1);
  }
  // A view whose middle lies off the chart goes to the chart's middle.
  ASSERT_TRUE(m_document.CentreOnGeoPoint({40 * kRadPerDegree, -70 * kRadPerDegree}));
  // The scale is already 20000 from the last case, so the command succeeds through the change of
  // position alone.
  ASSERT_EQ(m_document.DoViewCommand(kCmdOriginalScale, nullptr), 1);
  EXPECT_DOUBLE_EQ(m_document.GetScale(), 20000);
  ASSERT_EQ(m_document.ViewToGeo({200, 150}, centre), 1);
  EXPECT_NEAR(centre.lat / kRadPerDegree, 59.5, 0.01);
  EXPECT_NEAR(centre.lon / kRadPerDegree, 10.5, 0.01);
  // SetChartScale puts the chart's north-west corner (with its margin) at the upper left.
  ASSERT_EQ(m_document.SetChartScale(chart, kCmdHalfScale), 1);
  EXPECT_DOUBLE_EQ(m_document.GetScale(), 40000);
  EXPECT_EQ(m_document.SetChartScale(chart, 1700), 0);
}

TEST_F(ChartScaleTest, TheOverviewOfChartsTakesTheirUnion) {
  addChart("west", 10, 59, 11, 60, 50000);
  _chart_* east = addChart("east", 12, 58, 13, 59.5, 50000);
  // Both charts in view, the union's middle in the view's middle.
  const auto inView = [&](double lat, double lon) {
    // A point that cannot be converted counts as out of view, and the pixel is not read in that
    // case.
    _xy_ pixel;
    return m_document.GeoToView({lat * kRadPerDegree, lon * kRadPerDegree}, pixel) == 1 && pixel.x >= 0 &&
           pixel.x <= 400 && pixel.y >= 0 && pixel.y <= 300;
  };
  ASSERT_TRUE(m_document.ZoomToChart(nullptr));
  // The union runs from 10 to 13 east and from 58 to 60 north, so its north-west and south-east
  // corners are enough. The middle longitude is (10 + 13) / 2 = 11.5.
  EXPECT_TRUE(inView(60, 10));
  EXPECT_TRUE(inView(58, 13));
  GeodGeoPoint middle;
  ASSERT_EQ(m_document.ViewToGeo({200, 150}, middle), 1);
  EXPECT_NEAR(middle.lon / kRadPerDegree, 11.5, 0.02);
  // One chart: the overview of that chart alone, the other off to the side.
  ASSERT_TRUE(m_document.ZoomToChart(east));
  ASSERT_EQ(m_document.ViewToGeo({200, 150}, middle), 1);
  EXPECT_NEAR(middle.lon / kRadPerDegree, 12.5, 0.02);
  EXPECT_TRUE(inView(59.5, 12));
  EXPECT_FALSE(inView(60, 10));
}

}  // namespace
