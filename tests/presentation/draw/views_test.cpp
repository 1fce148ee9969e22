// Views shared by name, their charts ordered by priority, their lock,
// centre, wrap longitude, display groups and palettes.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "formats/registry/load_library.h"
#include "platform/gdi/objects.h"
#include "presentation/draw/draw_codes.h"
#include "presentation/draw/draw_context.h"
#include "presentation/draw/views.h"
#include "support/geodesy/angles.h"
#include "support/geodesy/mercator.h"
#include "support/geodesy/projection_ops.h"
#include "support/geodesy/projection_slots.h"
#include "support/tool/object_store.h"
#include "support/tool/tool_library.h"
#include "tests/platform/gdi/support/gui_test_app.h"
#include "tests/support/tool/registry_lookup.h"

namespace {

namespace gdi = platform::gdi;

// Drives views through the Draw_ calls and then reads the fields of the view to see what each call
// left there. The fixture starts the tool library, then the load library, then opens one view; it
// undoes this in reverse, with the test's charts closed between the view and the libraries. A
// chart opened through the fixture carries one reference of the test's own, so a use count of 2
// means that a view holds it too. Expected plane positions are worked out with the view's
// projection after the call under test, because such a call may change that projection.
struct MessageLog {
  std::vector<int> messages;
};

// The log arrives as userData, the pointer given to Draw_AddChartHandler. Messages of zero or less
// are dropped, so the exact comparisons of the list speak only for the positive ones.
int logMessages(void* context, void* userData, int message, int, int*) {
  if (message > 0) static_cast<MessageLog*>(userData)->messages.push_back(message);
  (void)context;
  return 0;
}

class ViewsTest : public kwtest::gdi::GuiTest {
 protected:
  // A failed assertion here skips the test body, but googletest still runs TearDown, which is why
  // m_view starts as null and is checked there.
  void SetUp() override {
    ASSERT_EQ(Tool_InitLibrary(), 1);
    ASSERT_EQ(Load_Init(), 1);
    m_view = Draw_OpenView("test view", nullptr, nullptr, nullptr, 0, nullptr);
    ASSERT_NE(m_view, nullptr);
  }
  // The view goes first, while the charts it refers to are still open. A test that closes m_view
  // itself must set it to null, or it would be closed a second time here.
  void TearDown() override {
    if (m_view) Draw_CloseView(m_view);
    for (_chart_* chart : m_charts) Load_CloseChart(chart);
    Load_Exit();
    Tool_ReleaseLibrary();
  }

  // The chart is remembered so that TearDown gives back the reference taken here; tests do not
  // close it themselves.
  _chart_* chart(const char* name) {
    _chart_* opened = Load_OpenChart(name, nullptr, 0, nullptr);
    m_charts.push_back(opened);
    return opened;
  }

  // The charts of the view as "name priority", head first.
  std::vector<std::string> order() const {
    std::vector<std::string> list;
    // Name and priority go into one string, such as "B 20", so that a single comparison checks
    // both the sequence and the numbers.
    for (const auto& entry : m_view->charts) list.push_back(std::string(entry->chart->name) + " " + std::to_string(entry->priority));
    return list;
  }

  static bool viewRegistered(const char* name) { return kwtest::findRegistered(kLoadViewFolder, name); }

  ZizEdovive* m_view = nullptr;
  std::vector<_chart_*> m_charts;
};

TEST_F(ViewsTest, ViewsAreSharedByNameUntilTheLastClose) {
  // The name differs from the fixture's only in letter case and must still lead to the same view,
  // not to a second one.
  ZizEdovive* again = Draw_OpenView("TEST VIEW", nullptr, nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(again, m_view);
  EXPECT_EQ(m_view->useCount, 2);
  // The first close only takes the count from 2 to 1, so the view stays registered; the second
  // close removes it from the registry.
  EXPECT_EQ(Draw_CloseView(again), DRAW_OK);
  EXPECT_TRUE(viewRegistered("test view"));
  EXPECT_EQ(Draw_CloseView(m_view), DRAW_OK);
  m_view = nullptr;
  EXPECT_FALSE(viewRegistered("test view"));

  // A null name opens the view under DRAW_GLOBAL_VIEW_NAME.
  ZizEdovive* global = Draw_OpenView(nullptr, nullptr, nullptr, nullptr, 0, nullptr);
  ASSERT_NE(global, nullptr);
  EXPECT_EQ(global->name, DRAW_GLOBAL_VIEW_NAME);
  // Without a projection: the default Mercator record, 61.9 N 16.5 E, 1:13,000,000.
  EXPECT_EQ(global->projection.code, kGeodCodeRm);
  // The centre is kept in radians, hence the conversion to degrees before comparing.
  EXPECT_NEAR(global->centre.lat * 180 / M_PI, 61.9, 1e-9);
  EXPECT_NEAR(global->centre.lon * 180 / M_PI, 16.5, 1e-9);
  EXPECT_EQ(Draw_GetViewScale(global), 13000000);
  EXPECT_EQ(Draw_CloseView(global), DRAW_OK);
  EXPECT_EQ(Draw_CloseView(nullptr), DRAW_ERR_NULL);
}

TEST_F(ViewsTest, ChartsAreOrderedByPriority) {
  _chart_* a = chart("A");
  _chart_* b = chart("B");
  _chart_* c = chart("C");
  MessageLog log;
  // The handler is attached before the chart joins the view, as otherwise the first
  // DRAW_MESSAGE_ADDED would be missed.
  ASSERT_EQ(Draw_AddChartHandler(a, 100, &log, logMessages, "logger"), 0);
  ASSERT_EQ(Draw_AddChartToView(m_view, a, 0, 0, 10, nullptr), DRAW_OK);
  EXPECT_EQ(log.messages, std::vector<int>{DRAW_MESSAGE_ADDED});
  ASSERT_EQ(Draw_AddChartToView(m_view, b, 0, 0, 20, nullptr), DRAW_OK);
  EXPECT_EQ(order(), (std::vector<std::string>{"B 20", "A 10"}));
  // C asks for 10, which A already holds. The newcomer gets the number and the charts at or above
  // it move up by one: A from 10 to 11, B from 20 to 21. Priorities in a view thus stay distinct.
  ASSERT_EQ(Draw_AddChartToView(m_view, c, 50000, 1000, 10, nullptr), DRAW_OK);
  EXPECT_EQ(order(), (std::vector<std::string>{"B 21", "A 11", "C 10"}));
  // A chart can be in a view only once. The refused call leaves its code in lastError and must not
  // shift the priorities of the others.
  EXPECT_EQ(Draw_AddChartToView(m_view, a, 0, 0, 5, nullptr), DRAW_ERR_CHART_IN_VIEW);
  EXPECT_EQ(m_view->lastError, DRAW_ERR_CHART_IN_VIEW);
  EXPECT_EQ(order(), (std::vector<std::string>{"B 21", "A 11", "C 10"}));
  EXPECT_EQ(a->useCount, 2);  // the view holds a reference

  // Asking for the number of the chart directly above changes nothing: C stays at 10 below A at
  // 11. Raising a chart by one step is therefore not enough to swap it with its neighbour.
  ASSERT_EQ(Draw_SetChartPriority(m_view, c, 11), DRAW_OK);
  EXPECT_EQ(order(), (std::vector<std::string>{"B 21", "A 11", "C 10"}));
  // Going down does push the others: B takes 10 from C, so C moves to 11 and A to 12.
  ASSERT_EQ(Draw_SetChartPriority(m_view, b, 10), DRAW_OK);
  EXPECT_EQ(order(), (std::vector<std::string>{"A 12", "C 11", "B 10"}));
  // The chart list's swap of neighbours: the lower one takes the upper one's
  // priority, then the upper one the lower one's former priority.
  ASSERT_EQ(Draw_SetChartPriority(m_view, c, 12), DRAW_OK);
  // The pair of calls starts from A 12, C 11, B 10 and must end with C above A, while B keeps its
  // 10.
  ASSERT_EQ(Draw_SetChartPriority(m_view, a, 11), DRAW_OK);
  EXPECT_EQ(order(), (std::vector<std::string>{"C 12", "A 11", "B 10"}));

  // The last entry is B, which was added with zero for both scales; zero is kept as no limit at
  // either end.
  EXPECT_EQ(m_view->charts.back()->maximumScale, DRAW_NO_MAXIMUM_SCALE);
  EXPECT_EQ(m_view->charts.back()->minimumScale, DRAW_NO_MINIMUM_SCALE);
  ViewChartPresentation* presentation = Draw_FindViewChart(m_view, c);
  ASSERT_NE(presentation, nullptr);
  EXPECT_EQ(presentation->edition2, 1);
  EXPECT_EQ(presentation->edition3, 1);
  // C stays in the view until Draw_CloseView below, so the close has to deal with an entry that
  // holds a heap.
  presentation->heap = Tool_HeapCreate(1024, 0);  // as a build leaves it

  ASSERT_EQ(Draw_RemoveChartFromView(m_view, a), DRAW_OK);
  EXPECT_EQ(log.messages, (std::vector<int>{DRAW_MESSAGE_ADDED, DRAW_MESSAGE_REMOVED}));
  // Removal gives back the view's reference, leaving the one taken by chart().
  EXPECT_EQ(a->useCount, 1);
  EXPECT_EQ(Draw_RemoveChartFromView(m_view, a), DRAW_ERR_NOT_FOUND);
  EXPECT_EQ(Draw_SetChartPriority(m_view, a, 3), DRAW_ERR_NOT_FOUND);
  EXPECT_EQ(Draw_FindViewChart(m_view, a), nullptr);
  // A joins again so that the close below has a chart with a handler to notify.
  ASSERT_EQ(Draw_AddChartToView(m_view, a, 0, 0, 1, nullptr), DRAW_OK);
  // Closing the view tells every chart it leaves.
  EXPECT_EQ(Draw_CloseView(m_view), DRAW_OK);
  m_view = nullptr;
  EXPECT_EQ(log.messages, (std::vector<int>{DRAW_MESSAGE_ADDED, DRAW_MESSAGE_REMOVED, DRAW_MESSAGE_ADDED,
                                            DRAW_MESSAGE_REMOVED}));
  // Closing the view drops only its own references; the test's remain for TearDown to give back.
  EXPECT_EQ(a->useCount, 1);
  EXPECT_EQ(c->useCount, 1);
  // The handler holds the address of the local log, while the chart lives on until TearDown. It
  // has to be taken off before the log goes out of scope.
  EXPECT_EQ(Draw_RemoveChartHandler(a, "logger"), 0);
  EXPECT_EQ(Draw_AddChartToView(nullptr, a, 0, 0, 1, nullptr), DRAW_ERR_NULL);
  EXPECT_EQ(Draw_AddChartHandler(nullptr, 1, nullptr, logMessages, "x"), DRAW_ERR_NULL);
}

TEST_F(ViewsTest, ChartGroupsJoinTheViewsTable) {
  _chart_* a = chart("A");
  // The group is set before the chart joins the view, since joining is the moment when the names
  // are brought together.
  Load_GroupAdd(a->displayGroups, "Soundings", 1);
  Load_GroupAdd(m_view->displayGroups, "Natural objects", 1);
  ASSERT_EQ(Draw_AddChartToView(m_view, a, 0, 0, 1, nullptr), DRAW_OK);
  // The new value must reach the table that the view keeps for this chart, and must stop there.
  EXPECT_EQ(Draw_SetViewGroup(m_view, "Soundings", 0), DRAW_OK);
  EXPECT_EQ(Load_GroupGet(&m_view->charts[0]->groups, "Soundings"), 0);
  EXPECT_EQ(Load_GroupGet(a->displayGroups, "Soundings"), 1);  // the chart's own table keeps its value
  EXPECT_EQ(Draw_SetViewGroup(m_view, "No such group", 1), DRAW_ERR_NOT_FOUND);
  ViewGroupList* groups = Draw_GetViewGroups(m_view);
  ASSERT_NE(groups, nullptr);
  // The view's own name comes first and the one brought by the chart follows. Names and values
  // pair up by position, so the 0 belongs to "Soundings".
  EXPECT_EQ(groups->names, (std::vector<std::string>{"Natural objects", "Soundings"}));
  EXPECT_EQ(groups->values, (std::vector<std::int32_t>{1, 0}));
  EXPECT_EQ(Draw_FreeViewGroups(groups), DRAW_OK);
  EXPECT_EQ(Draw_FreeViewGroups(nullptr), DRAW_ERR_NULL);

  DrawState state;
  state.groups = m_view->displayGroups;
  DrawContext context;
  context.state = &state;
  // Groups are numbered from 1: number 1 is "Natural objects" with its value 1. Numbers 0 and 3
  // lie outside the two names and give 0, as does a null context.
  EXPECT_EQ(Draw_GetGroupValue(1, &context), 1);
  EXPECT_EQ(Draw_GetGroupValue(0, &context), 0);
  EXPECT_EQ(Draw_GetGroupValue(3, &context), 0);
  EXPECT_EQ(Draw_GetGroupValue(1, nullptr), 0);
}

TEST_F(ViewsTest, LocksScalesAndCentres) {
  // The mode 2 is neither of the two lock modes and is refused as a bad argument, not waited for.
  EXPECT_EQ(Draw_LockView(m_view, 2, 10), DRAW_ERR_BAD_ARGUMENT);
  std::atomic<bool> held{false};
  std::atomic<bool> release{false};
  // The flag held is set only after the lock call has returned, so the shared request below really
  // meets an exclusive lock. The flag release must be set before join, or both threads would wait
  // for ever.
  std::thread holder([&] {
    Draw_LockView(m_view, DRAW_LOCK_EXCLUSIVE, 1000);
    held = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Draw_UnlockView(m_view, DRAW_LOCK_EXCLUSIVE);
  });
  while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The holder keeps its lock until released, so the 20 millisecond wait has to run out.
  EXPECT_EQ(Draw_LockView(m_view, DRAW_LOCK_SHARED, 20), DRAW_ERR_TIMEOUT);
  EXPECT_EQ(m_view->lastError, DRAW_ERR_TIMEOUT);
  release = true;
  holder.join();
  ASSERT_EQ(Draw_LockView(m_view, DRAW_LOCK_SHARED, 1000), DRAW_OK);
  EXPECT_EQ(Draw_UnlockView(m_view, DRAW_LOCK_SHARED), DRAW_OK);

  ASSERT_EQ(Draw_SetViewScale(m_view, 50000), 0);
  EXPECT_EQ(Draw_GetViewScale(m_view), 50000);
  EXPECT_EQ(Draw_GetViewScale(nullptr), 0);

  // A rectangle 5 wide and 4 high moves the point by (-2, -2) plane units.
  const GeodGeoPoint point{1.0, 0.3};
  // Half of the width 5 is cut to 2 and half of the height 4 is 2, which gives the same shift on
  // both axes.
  const gdi::RECT rect{0, 0, 5, 4};
  ASSERT_EQ(Draw_SetViewCentre(m_view, point, &rect), 0);
  GeodGeoPoint centre;
  ASSERT_EQ(Draw_GetViewCentre(m_view, &centre), DRAW_OK);
  GeodXY plane;
  // The conversion uses the projection as Draw_SetViewCentre left it; a plane position taken
  // before that call might belong to another projection.
  ASSERT_EQ(m_view->projectionFuncs->geoToChart(point, &plane, m_view->projection), 0);
  GeodXY centrePlane;
  ASSERT_EQ(m_view->projectionFuncs->geoToChart(centre, &centrePlane, m_view->projection), 0);
  GeodGeoPoint expected;
  m_view->projectionFuncs->chartToGeo({plane.x - 2, plane.y - 2}, &expected, m_view->projection);
  EXPECT_NEAR(centre.lat, expected.lat, 1e-12);
  EXPECT_NEAR(centre.lon, expected.lon, 1e-12);
  // Without a rectangle there is no shift, and the centre is the point itself.
  ASSERT_EQ(Draw_SetViewCentre(m_view, point, nullptr), 0);
  Draw_GetViewCentre(m_view, &centre);
  EXPECT_NEAR(centre.lat, point.lat, 1e-12);
}

TEST_F(ViewsTest, WrapLongitudesAreSavedPerView) {
  ZizEdovive* other = Draw_OpenView("other view", nullptr, nullptr, nullptr, 0, nullptr);
  ASSERT_NE(other, nullptr);
  const std::uint32_t modeBefore = m_view->projection.params.u32(geod_slot::kMercatorWrapMode);
  const double lon = 2.0;
  ASSERT_EQ(Draw_SetViewWrapLongitude(m_view, &lon), DRAW_OK);
  EXPECT_EQ(m_view->projection.params.u32(geod_slot::kMercatorWrapMode), kGeodWrapEast);
  // The second view starts from a different mode, so a saved mode shared by both views would show
  // up as a wrong value after one of the restores.
  other->projection.params.setU32(geod_slot::kMercatorWrapMode, kGeodWrapEastFixed);
  ASSERT_EQ(Draw_SetViewWrapLongitude(other, &lon), DRAW_OK);
  // A null longitude restores the mode saved earlier. The view changed first is also restored
  // first, so the saves cannot work as a stack either.
  ASSERT_EQ(Draw_SetViewWrapLongitude(m_view, nullptr), DRAW_OK);
  EXPECT_EQ(m_view->projection.params.u32(geod_slot::kMercatorWrapMode), modeBefore);
  ASSERT_EQ(Draw_SetViewWrapLongitude(other, nullptr), DRAW_OK);
  EXPECT_EQ(other->projection.params.u32(geod_slot::kMercatorWrapMode), kGeodWrapEastFixed);

  // With wrapping disabled the call still reports success but leaves the mode alone. The switch is
  // not tied to a view, so its former value is put back for later tests.
  const int previous = Geod_SetWrapDisabled(1);
  EXPECT_EQ(Draw_SetViewWrapLongitude(m_view, &lon), DRAW_OK);
  EXPECT_EQ(m_view->projection.params.u32(geod_slot::kMercatorWrapMode), modeBefore);
  Geod_SetWrapDisabled(previous);
  // With this projection code the wrap longitude is refused. The code is changed on the second
  // view, which is closed right after, so the fixture's view keeps its own.
  other->projection.code = kGeodCode2m;
  EXPECT_EQ(Draw_SetViewWrapLongitude(other, &lon), DRAW_ERR_BAD_ARGUMENT);
  // A null view counts as success here, unlike in Draw_SetViewPalette, which answers
  // DRAW_ERR_NULL.
  EXPECT_EQ(Draw_SetViewWrapLongitude(nullptr, &lon), DRAW_OK);
  EXPECT_EQ(Draw_CloseView(other), DRAW_OK);
}

TEST_F(ViewsTest, PalettesOfAView) {
  gdi::PALETTEENTRY entries[256];
  // The call asks for 256 entries and returns how many the palette really has; entries beyond that
  // number are not filled in.
  EXPECT_EQ(gdi::GetPaletteEntries(m_view->palette, 0, 256, entries), 100u);
  const gdi::HPALETTE start = m_view->palette;
  EXPECT_EQ(Draw_SetViewPalette(m_view, 9), DRAW_ERR_BAD_ARGUMENT);
  EXPECT_EQ(Draw_SetViewPalette(m_view, -1), DRAW_ERR_BAD_ARGUMENT);
  // Refused numbers must leave the very same palette handle in place.
  EXPECT_EQ(m_view->palette, start);
  ASSERT_EQ(Draw_SetViewPalette(m_view, 2), DRAW_OK);
  // With 201 entries the last valid index is 200, which is the one read below.
  EXPECT_EQ(gdi::GetPaletteEntries(m_view->palette, 0, 256, entries), 201u);
  EXPECT_EQ(entries[105].peRed, 0x72);
  EXPECT_EQ(entries[200].peRed, 0x7B);
  EXPECT_EQ(m_view->drawSettings.paletteNumber, 2);
  EXPECT_EQ(Draw_SetViewPalette(nullptr, 2), DRAW_ERR_NULL);
}

TEST_F(ViewsTest, ExtentsAndReferences) {
  const GeodGeoBox area{1.0, 0.2, 0.9, 0.4};
  ASSERT_EQ(Draw_SetViewExtent(m_view, area, nullptr), 0);
  GeodGeoBox back;
  ASSERT_EQ(Draw_GetViewExtent(m_view, &back), DRAW_OK);
  // Compared exactly: the extent has to come back as it was given, not by way of the projection.
  EXPECT_EQ(back.lon1, 0.2);
  EXPECT_EQ(back.lat2, 0.9);
  const GeodGeoPoint corner{1.0, 0.2};
  // With a corner given, that point becomes the origin of the plane, so it must project to (0, 0)
  // within one unit.
  ASSERT_EQ(Draw_SetViewExtent(m_view, area, &corner), 0);
  GeodXY plane;
  ASSERT_EQ(Geod_GeoToPlane(corner, &plane, m_view->projection), 0);
  EXPECT_NEAR(plane.x, 0, 1.0);  // within a plane unit
  EXPECT_NEAR(plane.y, 0, 1.0);
  const double window[4] = {1.0, 0.25, 0.9, 0.4};
  ASSERT_EQ(Draw_SetViewReference(m_view, window), DRAW_OK);
  EXPECT_EQ(m_view->projection.params.u32(geod_slot::kMercatorWrapMode), kGeodWrapEast);
  ASSERT_EQ(Draw_SetViewReference(m_view, nullptr), DRAW_OK);
  // A null reference also clears the saved wrap, so nothing is left over to be restored later.
  EXPECT_FALSE(m_view->savedWrap);
}

TEST_F(ViewsTest, FittingAnAreaIntoAPicture) {
  struct Case {
    const char* what;
    GeodGeoBox area;  // a corner, then the opposite one (radians)
    int width, height;
  };
  const Case cases[] = {
      {"wide box, wide picture", {0.82, -2.15, 0.81, -2.10}, 800, 600},
      {"tall box, wide picture", {0.90, 0.10, 0.80, 0.11}, 800, 600},
      {"small box, tall picture", {-0.30, 2.000, -0.301, 2.002}, 300, 900},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GeodXY middle;
    // Each fit changes the projection of the same view, so the corners are projected only after
    // it.
    ASSERT_EQ(Draw_FitViewToArea(m_view, c.area, c.width, c.height, 1.1, &middle), DRAW_OK);
    GeodXY a;
    GeodXY b;
    ASSERT_EQ(Geod_GeoToPlane({c.area.lat1, c.area.lon1}, &a, m_view->projection), 0);
    ASSERT_EQ(Geod_GeoToPlane({c.area.lat2, c.area.lon2}, &b, m_view->projection), 0);
    // Both corners inside the picture about the middle, one side filling
    // it but for the margin.
    for (const GeodXY& corner : {a, b}) {
      EXPECT_LE(std::fabs(corner.x - middle.x), c.width / 2.0);
      EXPECT_LE(std::fabs(corner.y - middle.y), c.height / 2.0);
    }
    // The larger of the two fractions belongs to the side that limits the fit. For the tall box
    // this is the height, where 600 / 1.1 gives about 545 of 600 units; the width stays much
    // emptier.
    const double filled = std::max(std::fabs(b.x - a.x) / c.width, std::fabs(b.y - a.y) / c.height);
    EXPECT_NEAR(filled, 1 / 1.1, 0.01);
  }
  // A width of zero is refused, and the pointer for the middle may be null in this call and the
  // next.
  EXPECT_EQ(Draw_FitViewToArea(m_view, cases[0].area, 0, 600, 1.1, nullptr), DRAW_ERR_BAD_ARGUMENT);
  EXPECT_EQ(Draw_FitViewToArea(nullptr, cases[0].area, 800, 600, 1.1, nullptr), DRAW_ERR_NULL);
}

}  // namespace
