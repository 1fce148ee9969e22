// Move Object and Copy Object as a cartographer uses them (pick, drag,
// accept with clicks through the document's real view conversions), and
// the re-centring of projections that displaces the dragged copies.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>

#include <QPointF>

#include "appcore/dataset_handles.h"
#include "editor/move_copy.h"
#include "support/geodesy/gauss_kruger.h"
#include "support/geodesy/mercator.h"
#include "support/geodesy/projection_ops.h"
#include "tests/editor/edge_input_fixture.h"

namespace editor_test {
namespace {

// The document with the sheet's own view conversions and a scripted search
// of the objects under the cursor.
class MoveCopyDoc : public EdgeInputDoc {
 public:
  std::vector<std::int32_t> under;
  bool ViewPointToChart(const _xy_& view, _xy_& point) override { return DraskEditorDoc::ViewPointToChart(view, point); }
  _xy_ ChartPointToView(const _xy_& p, _chart_* c) override { return DraskEditorDoc::ChartPointToView(p, c); }
  int FindObjectsAtPoint(_chart_*, const _xy_&, std::vector<std::uint32_t>& out) override {
    for (const std::int32_t row : under) out.push_back(chMakeRef(row, kChObjectFeature));
    return static_cast<int>(out.size());
  }
};

class MoveCopyTest : public EdgeInputTest {
 protected:
  std::unique_ptr<HarnessDoc> makeDocument() override { return std::make_unique<MoveCopyDoc>(); }
  void SetUp() override {
    EdgeInputTest::SetUp();
    mover = static_cast<MoveCopyDoc*>(doc.get());
    ASSERT_TRUE(doc->ZoomToChart(chart));
  }
  QPointF viewOf(std::int32_t x, std::int32_t y) {
    const _xy_ v = doc->ChartPointToView({x, y}, chart);
    return QPointF(v.x, v.y);
  }
  void moveView(QPointF at) { doc->OnEditMouseMove(nullptr, {static_cast<int>(at.x()), static_cast<int>(at.y())}); }
  void clickView(QPointF at) {
    moveView(at);
    doc->OnEditLButtonUp({static_cast<int>(at.x()), static_cast<int>(at.y())});
  }
  std::int32_t featureOn(ChElementRef geometry, int classCode = 1652) {
    ChFeature* record = ch_CreateFeature(static_cast<std::uint16_t>(classCode), chart->featureTable, nullptr);
    EXPECT_NE(record, nullptr);
    EXPECT_EQ(ch_SetFeatureGeometry(record, 1, &geometry, chart), 0);
    return ch_FeatureRow(chart->featureTable, record);
  }
  std::int32_t lineOf(std::int32_t e) {
    std::int32_t index = 0;
    const ChElementRef ref = chMakeRef(e, 0);
    EXPECT_EQ(ch_CreateLine(active(), &index, 1, &ref), CH_OK);
    return index;
  }
  ChElementRef geometryOf(std::int32_t row) { return ch_FeatureAt(chart->featureTable, row)->geomRef; }
  _xy_ nodeXY(std::int32_t n) { return {tables()->nodes.records[n].x, tables()->nodes.records[n].y}; }

  MoveCopyDoc* mover = nullptr;
};

TEST_F(MoveCopyTest, AMoveAcceptedWhereItWasPickedChangesNothingAndTakesNoUndoStep) {
  const std::int32_t buoy = featureOn(chMakeRef(node(3000, 3000), kChKindNode), 1651);
  ASSERT_EQ(ch_BuildIndexes(chart), 0);
  mover->under = {buoy};
  command(585);
  const std::string before = chartPrint(active());
  const std::size_t undo = doc->UndoCount();
  const QPointF at = viewOf(3000, 3000);
  clickView(at);
  ASSERT_NE(doc->GetDragChart(), nullptr);
  clickView(at);
  EXPECT_EQ(doc->GetDragChart(), nullptr);
  EXPECT_EQ(chartPrint(active()), before);
  EXPECT_EQ(doc->UndoCount(), undo);
}

TEST_F(MoveCopyTest, TwoFeaturesSharingAnEdgeMoveOntoOneNewEdgeAndTheOldGoes) {
  const std::int32_t e = edge(node(2000, 2000), node(4000, 2000), {{3000, 2500}});
  const std::int32_t first = featureOn(chMakeRef(lineOf(e), kChKindLine));
  const std::int32_t second = featureOn(chMakeRef(lineOf(e), kChKindLine));
  ASSERT_EQ(ch_BuildIndexes(chart), 0);
  doc->AddRemoveQueried(0, {first, second});
  doc->SetActiveQuerySet(1);
  command(585);
  const QPointF from = viewOf(3000, 2500), to = from + QPointF(20, 30);
  clickView(from);
  ASSERT_NE(doc->GetDragChart(), nullptr);
  moveView(to);
  const std::size_t undo = doc->UndoCount();
  clickView(to);
  // The displacement is what the view shows between the two places.
  _xy_ a{}, b{};
  ASSERT_TRUE(doc->ViewPointToChart({static_cast<int>(from.x()), static_cast<int>(from.y())}, a));
  ASSERT_TRUE(doc->ViewPointToChart({static_cast<int>(to.x()), static_cast<int>(to.y())}, b));
  EXPECT_FALSE(tables()->edges.records[e].flags & kChElemLive);
  EXPECT_EQ(liveCount(tables()->edges), 1);
  const std::int32_t l1 = chRefIndex(geometryOf(first)), l2 = chRefIndex(geometryOf(second));
  const std::int32_t moved = chRefIndex(tables()->lines.records[l1].refs[0]);
  EXPECT_EQ(chRefIndex(tables()->lines.records[l2].refs[0]), moved);
  const ChEdgeRecord& r = tables()->edges.records[moved];
  EXPECT_NEAR(r.vertices[1].x, 3000 + (b.x - a.x), 2);
  EXPECT_NEAR(r.vertices[1].y, 2500 + (b.y - a.y), 2);
  EXPECT_EQ(doc->UndoCount(), undo + 1);
  EXPECT_EQ(doc->GetEditMode(), 585);
}

TEST_F(MoveCopyTest, APointFeatureLeavesTheNodeAnotherFeatureUses) {
  const std::int32_t n = node(3000, 3000);
  const std::int32_t moved = featureOn(chMakeRef(n, kChKindNode), 1651);
  const std::int32_t staying = featureOn(chMakeRef(n, kChKindNode), 1651);
  ASSERT_EQ(ch_BuildIndexes(chart), 0);
  mover->under = {moved};
  command(585);
  clickView(viewOf(3000, 3000));
  clickView(viewOf(3000, 3000) + QPointF(40, 0));
  EXPECT_TRUE(tables()->nodes.records[n].flags & kChNodeLive);
  EXPECT_EQ(geometryOf(staying), chMakeRef(n, kChKindNode));
  const std::int32_t now = chRefIndex(geometryOf(moved));
  ASSERT_NE(now, n);
  EXPECT_GT(nodeXY(now).x, 3000);
  EXPECT_NEAR(nodeXY(now).y, 3000, 2);
}

TEST_F(MoveCopyTest, CopiesAreClonesWithNewIdentifiersAndTheSourcesStay) {
  const std::int32_t n = node(3000, 3000);
  const std::int32_t buoy = featureOn(chMakeRef(n, kChKindNode), 1651);
  ASSERT_EQ(ch_BuildIndexes(chart), 0);
  mover->under = {buoy};
  command(586);
  const std::int32_t features = ch_FeatureCount(chart->featureTable);
  clickView(viewOf(3000, 3000));
  clickView(viewOf(3000, 3000) + QPointF(0, 40));
  EXPECT_EQ(ch_FeatureCount(chart->featureTable), features + 1);
  EXPECT_EQ(geometryOf(buoy), chMakeRef(n, kChKindNode));
  for (std::int32_t row = 0; row < chart->featureTable->rowCount; ++row) {
    if (row == buoy || ch_IsRowFree(chart->featureTable, row)) continue;
    EXPECT_FALSE(*ch_GetFeatureId(chart->featureTable, row) == *ch_GetFeatureId(chart->featureTable, buoy));
    EXPECT_NE(chRefIndex(geometryOf(row)), n);
  }
}

TEST_F(MoveCopyTest, AMoveOutOfTheChartIsRefusedAndTheDragStays) {
  const std::int32_t buoy = featureOn(chMakeRef(node(9500, 5000), kChKindNode), 1651);
  ASSERT_EQ(ch_BuildIndexes(chart), 0);
  mover->under = {buoy};
  command(585);
  const QPointF from = viewOf(9500, 5000);
  clickView(from);
  const QPointF beyond = viewOf(12000, 5000);
  clickView(beyond);
  ASSERT_FALSE(questions.empty());
  EXPECT_EQ(questions.back(), "Coordinate is out of chart border");
  EXPECT_NE(doc->GetDragChart(), nullptr);
  EXPECT_EQ(nodeXY(chRefIndex(geometryOf(buoy))).x, 9500);
  rightClick(0, 0);  // releases the object
  EXPECT_EQ(doc->GetDragChart(), nullptr);
  EXPECT_EQ(doc->GetEditMode(), 585);
}

TEST_F(MoveCopyTest, TheDragStartNamesThePointAndTheChartsHandle) {
  const std::int32_t buoy = featureOn(chMakeRef(node(3000, 3000), kChKindNode), 1651);
  ASSERT_EQ(ch_BuildIndexes(chart), 0);
  mover->under = {buoy};
  command(586);
  clickView(viewOf(3000, 3000));
  _chart_* drag = doc->GetDragChart();
  ASSERT_NE(drag, nullptr);
  std::uint8_t type = 0;
  const ChFeature* copy = ch_FeatureAt(drag->featureTable, 0);
  const std::uint8_t* text = ch_FindAttrValue(copy->block->list, 102, &type);
  ASSERT_NE(text, nullptr);
  int x = 0, y = 0, handle = 0;
  ASSERT_EQ(std::sscanf(reinterpret_cast<const char*>(text), "%d %d %d", &x, &y, &handle), 3);
  EXPECT_NEAR(x, 3000, 20);
  EXPECT_NEAR(y, 3000, 20);
  EXPECT_EQ(ChartOfDatasetHandle(static_cast<std::uint32_t>(handle)), chart);
}

// ---- Re-centring -------------------------------------------------------------------------------

TEST(RecentreChartProjection, RebuildsUtmMercatorAndGaussKrugerAndMovesOnlyTheCentreOfOthers) {
  constexpr double kDeg = 0.017453292519943295;
  const double lat = 47.2 * kDeg, lon = 9.6 * kDeg, newLat = 47.4 * kDeg, newLon = 9.9 * kDeg;
  const double meridian = 9 * kDeg;
  const int zone = 6;
  const double easting = 500000;
  struct Case {
    const char* what;
    std::function<int(double, double, GeodProjection*)> make;
  } cases[] = {
      {"UTM", [&](double a, double o, GeodProjection* r) {
         return Geod_InitUTM(a, o, &meridian, &zone, &easting, 25000, 100, "W84", 0, 0, r);
       }},
      {"Mercator", [&](double a, double o, GeodProjection* r) {
         return Geod_InitMercator(a, o, 47 * kDeg, 25000, 100, "W84", 0, 0, r);
       }},
      {"Gauss-Krüger", [&](double a, double o, GeodProjection* r) {
         return Geod_InitGaussKruger(a, o, &meridian, &zone, &easting, 25000, 100, "W84", 0, 0, r);
       }},
  };
  for (const Case& c : cases) {
    GeodProjection record, expected;
    ASSERT_EQ(c.make(lat, lon, &record), 0) << c.what;
    ASSERT_EQ(c.make(newLat, newLon, &expected), 0) << c.what;
    ASSERT_EQ(editor::RecentreChartProjection(&record, newLat, newLon), 0) << c.what;
    EXPECT_EQ(geodWriteProjection(record), geodWriteProjection(expected)) << c.what;
  }
  GeodProjection other;
  ASSERT_EQ(Geod_InitMercator(lat, lon, 47 * kDeg, 25000, 100, "W84", 0, 0, &other), 0);
  other.code = 0x4142;  // a code that is only moved
  GeodProjection moved = other;
  ASSERT_EQ(editor::RecentreChartProjection(&moved, newLat, newLon), 0);
  EXPECT_EQ(moved.centreLat, newLat);
  EXPECT_EQ(moved.centreLon, newLon);
  moved.centreLat = other.centreLat;
  moved.centreLon = other.centreLon;
  EXPECT_EQ(geodWriteProjection(moved), geodWriteProjection(other));
}

TEST(RecentreChartProjection, APointConvertedThroughTheMovedProjectionComesBackDisplaced) {
  constexpr double kDeg = 0.017453292519943295;
  GeodProjection record;
  ASSERT_EQ(Geod_InitMercator(47.2 * kDeg, 9.6 * kDeg, 47 * kDeg, 25000, 100, "W84", 0, 0, &record), 0);
  const GeodXY shift{1200, -800}, point{3000, 2000};
  GeodGeoPoint centre{};
  ASSERT_EQ(Geod_PlaneToGeo(shift, &centre, record), 0);
  GeodProjection moved = record;
  ASSERT_EQ(editor::RecentreChartProjection(&moved, centre.lat, centre.lon), 0);
  GeodGeoPoint geo{};
  ASSERT_EQ(Geod_PlaneToGeo(point, &geo, moved), 0);
  GeodXY back{};
  ASSERT_EQ(Geod_GeoToPlane(geo, &back, record), 0);
  EXPECT_NEAR(back.x, point.x + shift.x, 1.0);
  EXPECT_NEAR(back.y, point.y + shift.y, 1.0);
}

}  // namespace
}  // namespace editor_test
