// ApplicationProc's chart context on the workbench: conversions on a
// dataset's drawing projection, border operations that keep the two
// projection records in step, the dataset walk past the edit chart, loading
// through the document, the presentation update after the tree's reset,
// element updates the chart tree hears of, and datasets added below.

#include <optional>
#include <string>
#include <vector>

#include "bridge/application_proc.h"
#include "chart/model/chart_handle_state.h"
#include "formats/opener/chart_opener.h"
#include "support/geodesy/projection_ops.h"
#include "support/geodesy/projection_slots.h"
#include "tests/bridge/ctx_test_document.h"
#include "tests/common/test_paths.h"

namespace {

using script_test::ansiText;
using script_test::num;
using script_test::realValue;

// Degrees to radians: the tests give degrees, while the geodesy functions and projection records
// work in radians.
constexpr double kRad = 0.017453292519943295;

// The chart document with a chart tree and an open of its own, both
// written into one log with the views' refreshes.
class TreeDocument : public ctx_test::ChartDocument {
 public:
  // Calls in the order they arrive; the tests compare the whole list, so an extra or missing call
  // fails as well as a wrong order.
  std::vector<std::string> log;
  bool hasTree = true;
  void ResetChartTree() override { log.push_back("reset"); }
  // Logs number and kind packed into one value, number << 8 | kind: element 7 of kind 1 gives 1792
  // + 1 = 1793. Without a tree it reports false and logs nothing.
  bool UpdateInTree(std::uint32_t kind, std::int32_t number) override {
    if (!hasTree) return false;
    log.push_back("update " + std::to_string(number << 8 | static_cast<std::int32_t>(kind)));
    return true;
  }
  void RefreshViews() override {
    ChartDocument::RefreshViews();
    log.push_back("refresh");
  }
  // Every return holds a value: a failed open is an optional containing a null pointer, not an
  // empty optional. The path is logged before the attempt, so failures appear in the log too.
  std::optional<_chart_*> OpenAndAddChart(const std::string& path) override {
    log.push_back("open " + path);
    _chart_* chart = Load_OpenChartFile(path.c_str());
    // The loader can return a chart that carries an error; it is closed here and never enters the
    // document's list.
    if (chart && chart->lastError != 0) {
      Load_CloseChart(chart);
      return nullptr;
    }
    if (chart) charts.push_back(chart);
    return chart;
  }
};

class ApplicationChartContext : public ctx_test::CtxTestOf<ApplicationProc> {
 protected:
  void SetUp() override {
    CtxTestOf::SetUp();
    // Has to follow the base's SetUp, so that this document is the one the interpreter ends up
    // with.
    proc.SetDocument(&tree);
  }
  void TearDown() override {
    tree.closeAll();
    CtxTestOf::TearDown();
  }
  _chart_* chartOf(std::int32_t handle) { return ChartOfDatasetHandle(static_cast<std::uint32_t>(handle)); }
  // Gives the dataset a drawing projection.
  static void setDrawingProjection(_chart_* chart, const GeodProjection& record) {
    // Captures the whole handle state, changes only the second projection and puts it back, so the
    // dataset's own projection stays as it was. A failed ASSERT leaves only this helper, not the
    // calling test.
    ChHandleState state;
    ASSERT_EQ(ch_CaptureHandleState(chart, &state), 0);
    state.hasSecondProjection = true;
    state.secondProjection = record;
    ASSERT_EQ(ch_RestoreHandleState(chart, state), 0);
  }
  // Compares records in their written form, so a change to any written field shows up, not just
  // those a test thinks of.
  static auto bytes(const GeodProjection& record) { return geodWriteProjection(record); }

  TreeDocument tree;
};

// The record as the conversions use it: a Mercator record without its wrap.
GeodProjection unwrapped(GeodProjection record) {
  // The record is taken by value, so the caller's projection keeps its wrap.
  record.params.setU32(geod_slot::kMercatorWrapMode, 0);
  record.params.setF64(geod_slot::kMercatorWrapLongitude, 0);
  return record;
}

// Computes the expected point straight from the geodesy library, without going through the
// interpreter under test.
GeodXY planeOf(const GeodProjection& record, double latDeg, double lonDeg) {
  GeodXY plane;
  EXPECT_EQ(Geod_GeoToPlane({latDeg * kRad, lonDeg * kRad}, &plane, record), 0);
  return plane;
}

TEST_F(ApplicationChartContext, ConversionsWorkOnAnUnwrappedCopyOfTheDrawingProjection) {
  _chart_* chart = chartOf(mercator("drawn", 60, 25));
  ASSERT_EQ(chart->projection->code, kGeodCodeRm);
  GeodProjection drawing = *chart->projection;
  // Moving the centre makes the drawing projection differ from the dataset's own, so the result
  // tells which of the two was used.
  ASSERT_EQ(Geod_SetCentre({61 * kRad, 20 * kRad}, &drawing), 0);
  // The point converted below lies at 10 degrees, west of this cut at 22, which is what makes the
  // wrapping record shift it.
  const double cut = 22 * kRad;
  Geod_SetWrapLongitude(1001, &cut, &drawing);
  setDrawingProjection(chart, drawing);
  // Snapshots of both records: the wrap may be cleared only in a copy, never in the dataset.
  const auto ownBefore = bytes(*chart->projection);
  const auto drawingBefore = bytes(*chart->secondProjection);

  const GeodXY expected = planeOf(unwrapped(drawing), 60.5, 10);
  // The wrapping record would have put the point a world away.
  ASSERT_NE(planeOf(drawing, 60.5, 10).x, expected.x);

  double x = 0, y = 0;
  ASSERT_TRUE(proc.GeoToPlane(60.5, 10, &x, &y, false, chart)) << proc.Message();
  EXPECT_DOUBLE_EQ(x, expected.x);
  EXPECT_DOUBLE_EQ(y, expected.y);
  double lat = 0, lon = 0;
  ASSERT_TRUE(proc.PlaneToGeo(x, y, &lat, &lon, false, chart));
  // The tolerance is in degrees; 1e-7 is about a centimetre on the ground.
  EXPECT_NEAR(lat, 60.5, 1e-7);
  EXPECT_NEAR(lon, 10, 1e-7);
  EXPECT_EQ(bytes(*chart->projection), ownBefore);
  EXPECT_EQ(bytes(*chart->secondProjection), drawingBefore);

  // With the view's datum the dataset's own record is the one converted on.
  tree.hasView = true;
  tree.view = *chart->projection;
  ASSERT_TRUE(proc.GeoToPlane(60.5, 10, &x, &y, true, chart));
  EXPECT_DOUBLE_EQ(x, planeOf(unwrapped(*chart->projection), 60.5, 10).x);
  // With no view there is no datum to convert to, so the call fails instead of falling back to the
  // dataset's projection.
  tree.hasView = false;
  EXPECT_FALSE(proc.GeoToPlane(60.5, 10, &x, &y, true, chart));
  EXPECT_EQ(proc.Message(), "error converting coordinates: 60.5 : 10");
  // Mercator has no finite plane point at the pole, so the latitude is refused with a message of
  // its own.
  EXPECT_FALSE(proc.GeoToPlane(90, 10, &x, &y, false, chart));
  EXPECT_EQ(proc.Message(), "wrong latitude: 90.000000");
}

TEST_F(ApplicationChartContext, AChartAcrossTheAntimeridianKeepsItsLongitudesEast) {
  _chart_* chart = chartOf(mercator("date line", 60, 179));
  GeodProjection drawing = *chart->projection;
  // Latitude and longitude of one corner, then of the other. The first longitude, 170, is greater
  // than the second, -170, which marks an area crossing the antimeridian.
  drawing.geoBounds = {59 * kRad, 170 * kRad, 61 * kRad, -170 * kRad};
  setDrawingProjection(chart, drawing);
  double x = 0, y = 0;
  ASSERT_TRUE(proc.GeoToPlane(60, -175, &x, &y, false, chart)) << proc.Message();
  // The longitude -175 is taken as -175 + 360 = 185, on the same side as the rest of the chart.
  // The way back returns 185 too, without folding it to the western value.
  EXPECT_DOUBLE_EQ(x, planeOf(unwrapped(drawing), 60, 185).x);
  double lat = 0, lon = 0;
  ASSERT_TRUE(proc.PlaneToGeo(x, y, &lat, &lon, false, chart));
  EXPECT_NEAR(lon, 185, 1e-7);
  // Without the crossing a western longitude stays western.
  _chart_* plain = chartOf(mercator("plain", 60, 25));
  ASSERT_TRUE(proc.GeoToPlane(60, -5, &x, &y, false, plain));
  EXPECT_DOUBLE_EQ(x, planeOf(unwrapped(*plain->projection), 60, -5).x);
}

TEST_F(ApplicationChartContext, BorderOperationsKeepTheTwoRecordsInStep) {
  const std::int32_t handle = mercator("bordered", 60, 25);
  _chart_* chart = chartOf(handle);
  GeodProjection drawing = *chart->projection;
  // The two records must differ beforehand, or finding them equal after the operation would prove
  // nothing.
  ASSERT_EQ(Geod_SetCentre({60.2 * kRad, 25.3 * kRad}, &drawing), 0);
  setDrawingProjection(chart, drawing);
  ASSERT_EQ(call("chSetGeoUnits*1", {num(1)}), "int 0");
  ASSERT_EQ(call("chSetBorder*5", {num(handle), realValue(60), realValue(25), realValue(60.5), realValue(25.5)}),
            "int 1")
      << proc.Message();
  // Run on the drawing projection, whose result both records now hold.
  EXPECT_EQ(bytes(*chart->projection), bytes(*chart->secondProjection));
  // Rules out the case where the operation merely copied the old drawing projection over the
  // dataset's own.
  EXPECT_NE(bytes(*chart->secondProjection), bytes(drawing));

  // A failing operation (nothing to fit) leaves both records as they were.
  const std::int32_t empty = mercator("empty", 55, 20);
  _chart_* unfit = chartOf(empty);
  GeodProjection other = *unfit->projection;
  ASSERT_EQ(Geod_SetCentre({55.5 * kRad, 20.5 * kRad}, &other), 0);
  setDrawingProjection(unfit, other);
  // Here too the records start out different, so a failure that still copied one onto the other
  // would be noticed.
  const auto ownBefore = bytes(*unfit->projection);
  EXPECT_EQ(call("chFitBorder*1", {num(empty)}), "int 0");
  EXPECT_EQ(bytes(*unfit->projection), ownBefore);
  EXPECT_EQ(bytes(*unfit->secondProjection), bytes(other));
  EXPECT_EQ(call("chFitBorder*1", {num(4242)}), "int 0");
  // The message gives the handle in hex: 4242 is 0x1092.
  EXPECT_EQ(proc.Message(), "illegal dataset handle: 1092");
}

TEST_F(ApplicationChartContext, TheDatasetWalkPassesTheEditChart) {
  // Charts named ",,," are the ones the walk passes over. One stands before A and one between A
  // and B, so skipping is tested both at the start and in mid-walk; 0 starts the walk and also
  // ends it.
  const std::int32_t firstEdit = mercator(",,,");
  const std::int32_t a = mercator("A");
  mercator(",,,");
  const std::int32_t b = mercator("B");
  ASSERT_NE(firstEdit, 0);
  EXPECT_EQ(callInt("NextDataset*1", {num(0)}), a);
  EXPECT_EQ(callInt("NextDataset*1", {num(a)}), b);
  EXPECT_EQ(callInt("NextDataset*1", {num(b)}), 0);
}

TEST_F(ApplicationChartContext, LoadingGoesThroughTheDocument) {
  const std::int32_t handle = mercator("saved");
  const std::filesystem::path folder = kwtest::scratchPath("application_chart_context");
  std::filesystem::create_directories(folder);
  const std::string dcf = (folder / "saved.dcf").string();
  ASSERT_EQ(call("SaveDataset*4", {num(handle), ansiText(dcf), num(0), num(0)}), "int 1");
  // Forgets what creating and saving the dataset may have logged, so that only the two loads are
  // compared.
  tree.log.clear();
  const std::int32_t loaded = callInt("LoadDataset*1", {ansiText(dcf)});
  EXPECT_NE(loaded, 0);
  // The handle given to the script belongs to the very chart the document opened and kept.
  EXPECT_EQ(chartOf(loaded), tree.charts.back());
  const std::string missing = (folder / "missing.dcf").string();
  EXPECT_EQ(call("LoadDataset*1", {ansiText(missing)}), "int 0");
  EXPECT_EQ(tree.log, (std::vector<std::string>{"open " + dcf, "open " + missing}));
  std::filesystem::remove_all(folder);
}

TEST_F(ApplicationChartContext, ThePresentationUpdateResetsTheTreeFirst) {
  const std::int32_t handle = mercator("shown");
  callInt("UseDataset*1", {num(handle)});
  tree.log.clear();
  EXPECT_EQ(call("UpdatePresentation*0"), "int 1");
  // The order matters: the tree is reset before the views are redrawn.
  EXPECT_EQ(tree.log, (std::vector<std::string>{"reset", "refresh"}));
}

TEST_F(ApplicationChartContext, TheDatasetPresentationUpdateIsAnApplicationBuiltin) {
  // The name stands in the application's table too: it reaches that row,
  // which does the chart context's work (no reset of the tree).
  EXPECT_EQ(proc.LookupBuiltin("chUpdatePresentation*1"),
            ApplicationProc::kApplicationBase + ApplicationProc::PositionOf("chUpdatePresentation*1"));
  const std::int32_t handle = mercator("refreshed");
  tree.log.clear();
  EXPECT_EQ(call("chUpdatePresentation*1", {num(handle)}), "int 1");
  EXPECT_EQ(tree.log, (std::vector<std::string>{"refresh"}));
  EXPECT_EQ(call("chUpdatePresentation*1", {num(99)}), "int 0");
  EXPECT_EQ(proc.Message(), "illegal dataset handle: 63");
}

TEST_F(ApplicationChartContext, UpdatedElementsAreToldToTheTree) {
  const std::int32_t handle = mercator("updated");
  struct Case {
    const char* name;
    std::int32_t number;
    std::string sent;
  };
  // The numbers are not checked: the tree finds the element or not.
  const Case cases[] = {{"chUpdateNode*2", 7, "update 1793"},
                        {"chUpdateEdge*2", 7, "update 1794"},
                        {"chUpdateLine*2", 7, "update 1796"},
                        {"chUpdateArea*2", 7, "update 1800"},
                        {"chUpdateFeature*2", 3, "update 576"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool hasTree : {true, false}) {
      tree.hasTree = hasTree;
      tree.log.clear();
      // The builtin reports success with or without a tree; only the log tells the difference.
      EXPECT_EQ(call(c.name, {num(handle), num(c.number)}), "int 1");
      EXPECT_EQ(tree.log, hasTree ? std::vector<std::string>{c.sent} : std::vector<std::string>{});
    }
    tree.log.clear();
    // A bad handle fails before the tree is told anything, as the empty log checks.
    EXPECT_EQ(call(c.name, {num(4242), num(c.number)}), "int 0");
    EXPECT_EQ(proc.Message(), "illegal dataset handle: 1092");
    EXPECT_TRUE(tree.log.empty());
  }
}

TEST_F(ApplicationChartContext, ADatasetAddedBelowTakesTheLowestPriority) {
  const std::int32_t first = mercator("first");
  // The only priority in use is 500, so the dataset added below it must get 499.
  tree.priorities[chartOf(first)] = 500;
  _chart_* added = Load_OpenChart("added", chartOf(first)->projection, 0, nullptr);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(proc.AddDatasetBelow(added), 1);
  EXPECT_EQ(tree.priorities[added], 499);
  tree.refuses = true;
  _chart_* refused = Load_OpenChart("refused", chartOf(first)->projection, 0, nullptr);
  EXPECT_EQ(proc.AddDatasetBelow(refused), 0);
  // A refused chart still belongs to the caller, so the test closes it itself.
  Load_CloseChart(refused);
}

}  // namespace
