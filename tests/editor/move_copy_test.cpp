// Move Object and Copy Object as a cartographer uses them (pick, drag,
// accept with clicks through the document's real view conversions), and
// the re-centring of projections that displaces the dragged copies.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>

#include <QPointF>

#include "appcore/dataset_handles.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "editor/editor_settings.h"
#include "formats/registry/load_library.h"
#include "editor/move_copy.h"
#include "support/dictionary/dict_handle.h"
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
  // Feature rows the scripted search reports; empty means that nothing lies under the cursor.
  std::vector<std::int32_t> under;
  // These make the document's own undo steps callable from the tests, which need to bracket an
  // edit they make directly.
  int push() { return PushUndo(); }
  void drop() { DropUnchangedUndo(); }
  // The qualified call goes past EdgeInputDoc to the document's own conversion, so picks and drops
  // carry real view rounding.
  bool ViewPointToChart(const _xy_& view, _xy_& point) override { return DraskEditorDoc::ViewPointToChart(view, point); }
  _xy_ ChartPointToView(const _xy_& p, _chart_* c) override { return DraskEditorDoc::ChartPointToView(p, c); }
  // Ignores the position, so a click anywhere finds the listed rows. It appends without clearing
  // and returns the size of the whole list, including entries the caller already had in it.
  int FindObjectsAtPoint(_chart_*, const _xy_&, std::vector<std::uint32_t>& out) override {
    for (const std::int32_t row : under) out.push_back(chMakeRef(row, kChObjectFeature));
    return static_cast<int>(out.size());
  }
};

class MoveCopyTest : public EdgeInputTest {
 protected:
  // SetUp casts doc to MoveCopyDoc without a check, which is valid only because this creates one.
  std::unique_ptr<HarnessDoc> makeDocument() override { return std::make_unique<MoveCopyDoc>(); }
  void SetUp() override {
    EdgeInputTest::SetUp();
    mover = static_cast<MoveCopyDoc*>(doc.get());
    // The view must cover the chart before viewOf is used, since clicks are given as chart points
    // turned into view positions.
    ASSERT_TRUE(doc->ZoomToChart(chart));
  }
  QPointF viewOf(std::int32_t x, std::int32_t y) {
    const _xy_ v = doc->ChartPointToView({x, y}, chart);
    return QPointF(v.x, v.y);
  }
  // Truncates to whole pixels as a real pointer would report, so expected chart positions need a
  // tolerance of a few units.
  void moveView(QPointF at) { doc->OnEditMouseMove(nullptr, {static_cast<int>(at.x()), static_cast<int>(at.y())}); }
  // The move comes first so that the dragged copy is at the place before the release accepts it. A
  // button press is not sent; the release alone acts as the click.
  void clickView(QPointF at) {
    moveView(at);
    doc->OnEditLButtonUp({static_cast<int>(at.x()), static_cast<int>(at.y())});
  }
  // Returns the row rather than the record, because the tests look the feature up again after the
  // edit replaced its geometry.
  std::int32_t featureOn(ChElementRef geometry, int classCode = 1652) {
    ChFeature* record = ch_CreateFeature(static_cast<std::uint16_t>(classCode), chart->featureTable, nullptr);
    EXPECT_NE(record, nullptr);
    EXPECT_EQ(ch_SetFeatureGeometry(record, 1, &geometry, chart), 0);
    return ch_FeatureRow(chart->featureTable, record);
  }
  // Each call makes a separate line record, so two calls with one edge give two lines that share
  // it.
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
  // Taken before the pick, so that the comparison covers the pick and the drop together.
  const std::string before = chartPrint(active());
  const std::size_t undo = doc->UndoCount();
  const QPointF at = viewOf(3000, 3000);
  clickView(at);
  ASSERT_NE(doc->GetDragChart(), nullptr);
  EXPECT_EQ(doc->GetPrompt(), "L - Set new position;  R - Release object;");
  EXPECT_FALSE(update(586).enabled);  // not while dragging
  clickView(at);
  EXPECT_EQ(doc->GetDragChart(), nullptr);
  EXPECT_EQ(doc->GetPrompt(), "L - Select object to move;  R - Cancel;");  // the edit chart stays open, the drag is over
  EXPECT_TRUE(update(586).enabled);  // and other modes may be chosen again
  EXPECT_EQ(chartPrint(active()), before);
  EXPECT_EQ(doc->UndoCount(), undo);
}

TEST_F(MoveCopyTest, TwoFeaturesSharingAnEdgeMoveOntoOneNewEdgeAndTheOldGoes) {
  const std::int32_t e = edge(node(2000, 2000), node(4000, 2000), {{3000, 2500}});
  // The features have a line each, and only the edge beneath is common. The move must therefore
  // keep the sharing across two lines.
  const std::int32_t first = featureOn(chMakeRef(lineOf(e), kChKindLine));
  const std::int32_t second = featureOn(chMakeRef(lineOf(e), kChKindLine));
  ASSERT_EQ(ch_BuildIndexes(chart), 0);
  // The scripted search is left empty here: with a query set active the move takes the queried
  // features.
  doc->AddRemoveQueried(0, {first, second});
  doc->SetActiveQuerySet(1);
  command(585);
  const QPointF from = viewOf(3000, 2500), to = from + QPointF(20, 30);
  clickView(from);
  ASSERT_NE(doc->GetDragChart(), nullptr);
  moveView(to);
  // Counted after the pick, so the one extra step belongs to the accepting click.
  const std::size_t undo = doc->UndoCount();
  clickView(to);
  // The displacement is what the view shows between the two places.
  _xy_ a{}, b{};
  ASSERT_TRUE(doc->ViewPointToChart({static_cast<int>(from.x()), static_cast<int>(from.y())}, a));
  ASSERT_TRUE(doc->ViewPointToChart({static_cast<int>(to.x()), static_cast<int>(to.y())}, b));
  EXPECT_FALSE(tables()->edges.records[e].flags & kChElemLive);
  // One live edge shows that the shared edge was moved once; moving it for each feature would
  // leave two.
  EXPECT_EQ(liveCount(tables()->edges), 1);
  const std::int32_t l1 = chRefIndex(geometryOf(first)), l2 = chRefIndex(geometryOf(second));
  const std::int32_t moved = chRefIndex(tables()->lines.records[l1].refs[0]);
  EXPECT_EQ(chRefIndex(tables()->lines.records[l2].refs[0]), moved);
  const ChEdgeRecord& r = tables()->edges.records[moved];
  // Vertex 1 is the inner point, as the start node is stored before it. If the clicks lie (200,
  // -300) apart in the chart, it goes from (3000, 2500) to (3200, 2200). The 2 units allow for
  // rounding.
  EXPECT_NEAR(r.vertices[1].x, 3000 + (b.x - a.x), 2);
  EXPECT_NEAR(r.vertices[1].y, 2500 + (b.y - a.y), 2);
  EXPECT_EQ(doc->UndoCount(), undo + 1);
  EXPECT_EQ(doc->GetEditMode(), 585);
}

TEST_F(MoveCopyTest, WithEditPCOnlyQueriedObjectsOfOtherDictionariesStay) {
  ChFeatureTable* table = chart->featureTable;
  DictHandle* s57 = ch_DictionaryById(3);  // a second dictionary in the chart
  ASSERT_NE(s57, nullptr);
  // The class code is the first object of that dictionary, because a code is only meaningful
  // together with the dictionary it comes from.
  ChFeature* otherRecord =
      ch_CreateFeature(static_cast<std::uint16_t>(Dict_GetItemCode(Dict_GetObjectItem(0, s57), s57)), table, s57);
  ASSERT_NE(otherRecord, nullptr);
  const ChElementRef otherNode = chMakeRef(node(3000, 3000), kChKindNode);
  ASSERT_EQ(ch_SetFeatureGeometry(otherRecord, 1, &otherNode, chart), 0);
  const std::int32_t other = ch_FeatureRow(table, otherRecord);
  ChFeature* paperRecord =
      ch_CreateFeature(1651, table, ch_ChartDictionary(table, DraskEditorDoc::FindPCDictionary(chart)));
  const ChElementRef paperNode = chMakeRef(node(4000, 3000), kChKindNode);
  ASSERT_EQ(ch_SetFeatureGeometry(paperRecord, 1, &paperNode, chart), 0);
  const std::int32_t paper = ch_FeatureRow(table, paperRecord);
  ASSERT_EQ(ch_BuildIndexes(chart), 0);
  doc->AddRemoveQueried(0, {other, paper});
  doc->SetActiveQuerySet(1);
  editor::Settings().editPcOnly = true;
  command(585);
  // The click is midway between the two nodes: the pick depends on the query set, not on hitting
  // an object.
  clickView(viewOf(3500, 3000));
  clickView(viewOf(3500, 3000) + QPointF(0, 30));
  // Reset before the checks, since the setting is global and would otherwise carry over.
  editor::Settings().editPcOnly = false;
  EXPECT_EQ(nodeXY(chRefIndex(geometryOf(other))).y, 3000);
  // The absolute value keeps the check independent of whether the chart's y grows up or down in
  // the view.
  EXPECT_GT(std::abs(nodeXY(chRefIndex(geometryOf(paper))).y - 3000), 100);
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
  // The second feature still refers to the node, so the move may not shift or delete it; the moved
  // feature gets a node of its own instead.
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
  // rowCount also covers free rows, so those are skipped before their identifier is read.
  for (std::int32_t row = 0; row < chart->featureTable->rowCount; ++row) {
    if (row == buoy || ch_IsRowFree(chart->featureTable, row)) continue;
    EXPECT_FALSE(*ch_GetFeatureId(chart->featureTable, row) == *ch_GetFeatureId(chart->featureTable, buoy));
    EXPECT_NE(chRefIndex(geometryOf(row)), n);
  }
}

TEST_F(MoveCopyTest, PaperChartCopiesLeaveTheirDrawingObjectsBehind) {
  ChFeatureTable* table = chart->featureTable;
  DictHandle* paper = ch_ChartDictionary(table, DraskEditorDoc::FindPCDictionary(chart));
  ChFeature* record = ch_CreateFeature(1651, table, paper);
  const ChElementRef geometry = chMakeRef(node(3000, 3000), kChKindNode);
  ASSERT_EQ(ch_SetFeatureGeometry(record, 1, &geometry, chart), 0);
  const std::int32_t source = ch_FeatureRow(table, record);
  const std::int32_t object = 77;
  ASSERT_EQ(ch_EditSetAttr(record, 1681, &object, paper, table, kChSetReplace), 0);
  // Both attributes are set before the copy, so that their absence in the clone is the copy's
  // doing.
  ASSERT_EQ(ch_EditSetAttr(ch_FeatureAt(table, source), 1688, "mask", paper, table, kChSetReplace), 0);
  ASSERT_EQ(ch_BuildIndexes(chart), 0);
  mover->under = {source};
  command(586);
  clickView(viewOf(3000, 3000));
  clickView(viewOf(3000, 3000) + QPointF(40, 0));
  // Any live row other than the source is taken as the clone, which relies on the chart holding no
  // other features.
  std::int32_t clone = -1;
  for (std::int32_t row = 0; row < table->rowCount; ++row)
    if (row != source && !ch_IsRowFree(table, row)) clone = row;
  ASSERT_GE(clone, 0);
  std::uint8_t type = 0;
  const ChFeature* copy = ch_FeatureAt(table, clone);
  EXPECT_EQ(ch_FindAttrValue(copy->block->list, 1681, &type), nullptr);
  EXPECT_EQ(ch_FindAttrValue(copy->block->list, 1688, &type), nullptr);
  const ChFeature* original = ch_FeatureAt(table, source);
  EXPECT_NE(ch_FindAttrValue(original->block->list, 1681, &type), nullptr);
  EXPECT_NE(ch_FindAttrValue(original->block->list, 1688, &type), nullptr);
}

TEST_F(MoveCopyTest, AMoveOutOfTheChartIsRefusedAndTheDragStays) {
  const std::int32_t buoy = featureOn(chMakeRef(node(9500, 5000), kChKindNode), 1651);
  ASSERT_EQ(ch_BuildIndexes(chart), 0);
  mover->under = {buoy};
  command(585);
  const QPointF from = viewOf(9500, 5000);
  clickView(from);
  // x 9500 is inside the chart and 12000 beyond its border, so the drop is refused while the drag
  // chart and the source stay as they were.
  const QPointF beyond = viewOf(12000, 5000);
  clickView(beyond);
  ASSERT_FALSE(questions.empty());
  EXPECT_EQ(questions.back(), "Coordinate is out of chart border");
  EXPECT_NE(doc->GetDragChart(), nullptr);
  EXPECT_EQ(nodeXY(chRefIndex(geometryOf(buoy))).x, 9500);
  // A right click lets go of the object but stays in the move mode, ready for another pick.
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
  // Attribute 102 of the dragged copy carries text such as "3000 3000 7": the picked point and a
  // handle from which the source chart is found again.
  const std::uint8_t* text = ch_FindAttrValue(copy->block->list, 102, &type);
  ASSERT_NE(text, nullptr);
  int x = 0, y = 0, handle = 0;
  ASSERT_EQ(std::sscanf(reinterpret_cast<const char*>(text), "%d %d %d", &x, &y, &handle), 3);
  // The point comes from a whole view pixel, so it can be some units off the node that was
  // clicked.
  EXPECT_NEAR(x, 3000, 20);
  EXPECT_NEAR(y, 3000, 20);
  EXPECT_EQ(ChartOfDatasetHandle(static_cast<std::uint32_t>(handle)), chart);
}

// ---- Re-centring -------------------------------------------------------------------------------

TEST(RecentreChartProjection, RebuildsUtmMercatorAndGaussKrugerAndMovesOnlyTheCentreOfOthers) {
  // Pi / 180; the projection functions take angles in radians.
  constexpr double kDeg = 0.017453292519943295;
  const double lat = 47.2 * kDeg, lon = 9.6 * kDeg, newLat = 47.4 * kDeg, newLon = 9.9 * kDeg;
  // The meridian, zone and easting stay the same while the centre longitude goes from 9.6 to 9.9
  // degrees, so re-centring has to carry them over from the record.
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
      {"UTM south", [&](double a, double o, GeodProjection* r) {
         return Geod_InitUTMHemisphere(a, o, &meridian, &zone, &easting, 25000, 100, "W84", 0, 0, 0, r);
       }},
  };
  for (const Case& c : cases) {
    GeodProjection record, expected;
    ASSERT_EQ(c.make(lat, lon, &record), 0) << c.what;
    ASSERT_EQ(c.make(newLat, newLon, &expected), 0) << c.what;
    ASSERT_EQ(editor::RecentreChartProjection(&record, newLat, newLon), 0) << c.what;
    // Comparing the written forms checks more than the centre: a re-centred record must equal one
    // built directly at the new place.
    EXPECT_EQ(geodWriteProjection(record), geodWriteProjection(expected)) << c.what;
  }
  GeodProjection other;
  ASSERT_EQ(Geod_InitMercator(lat, lon, 47 * kDeg, 25000, 100, "W84", 0, 0, &other), 0);
  other.code = 0x4142;  // a code that is only moved
  GeodProjection moved = other;
  ASSERT_EQ(editor::RecentreChartProjection(&moved, newLat, newLon), 0);
  EXPECT_EQ(moved.centreLat, newLat);
  EXPECT_EQ(moved.centreLon, newLon);
  // With the old centre put back, equal written forms show that nothing else in the record
  // changed.
  moved.centreLat = other.centreLat;
  moved.centreLon = other.centreLon;
  EXPECT_EQ(geodWriteProjection(moved), geodWriteProjection(other));
}

TEST(RecentreChartProjection, APointConvertedThroughTheMovedProjectionComesBackDisplaced) {
  constexpr double kDeg = 0.017453292519943295;
  GeodProjection record;
  ASSERT_EQ(Geod_InitMercator(47.2 * kDeg, 9.6 * kDeg, 47 * kDeg, 25000, 100, "W84", 0, 0, &record), 0);
  // The shift is read as the plane position of the new centre. Point (3000, 2000) in the moved
  // projection therefore has to come out at (4200, 1200) in the first one.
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

namespace editor_test {
namespace {

// ---- Inset charts ------------------------------------------------------------------------------

class InsetChartsTest : public MoveCopyTest {
 protected:
  // The charts go before the base teardown because they are removed through the document. After
  // RemoveChart the pointer may be passed on but not followed. ResetSettings undoes switches such
  // as autoInset.
  void TearDown() override {
    // The document took each chart over: removing it closes it.
    for (_chart_* c : extra) {
      doc->RemoveChart(c);
      ForgetDatasetHandle(c);
    }
    extra.clear();
    editor::ResetSettings();
    MoveCopyTest::TearDown();
  }
  DictHandle* paperDictionary(_chart_* c) {
    return ch_ChartDictionary(c->featureTable, DraskEditorDoc::FindPCDictionary(c));
  }
  // An inset feature of the active chart naming the file, with a centre when given.
  std::int32_t insetFeature(const std::string& file, const double* lat = nullptr, const double* lon = nullptr,
                            _chart_* in = nullptr) {
    _chart_* c = in ? in : chart;
    DictHandle* paper = paperDictionary(c);
    ChFeature* record = ch_CreateFeature(1661, c->featureTable, paper);
    EXPECT_NE(record, nullptr);
    EXPECT_EQ(ch_EditSetAttr(record, 1655, file.c_str(), paper, c->featureTable, kChSetReplace), 0);
    // Latitude and longitude are written independently, so a test can leave one out and check the
    // fallback.
    if (lat) {
      EXPECT_EQ(ch_EditSetAttr(record, 1659, lat, paper, c->featureTable, kChSetReplace), 0);
    }
    if (lon) {
      EXPECT_EQ(ch_EditSetAttr(record, 1658, lon, paper, c->featureTable, kChSetReplace), 0);
    }
    return ch_FeatureRow(c->featureTable, record);
  }
  // A paper chart handed to the document (removed at the end of the test).
  _chart_* openInset(const std::string& name, std::int32_t priority) {
    _chart_* c = paperChart(name);
    EXPECT_EQ(doc->AddChart(c, nullptr), 1);
    doc->SetChartPriority(c, priority);
    // Recorded for TearDown; a test that removes the chart itself must take it out of this list.
    extra.push_back(c);
    return c;
  }
  GeodGeoPoint centreOf(_chart_* c) {
    GeodGeoPoint g{};
    Geod_GetCentre(&g, *c->projection);
    return g;
  }
  std::vector<_chart_*> extra;
};

TEST_F(InsetChartsTest, InsetFeaturesAreFoundByTheFileNameWithoutCase) {
  // The match uses the last path part after either kind of slash, with the extension:
  // /data/harbour does not match Harbour.DCF.
  insetFeature("C:\\charts\\Harbour.DCF");
  const struct {
    const char* path;
    bool found;
  } cases[] = {{"/data/harbour.dcf", true}, {"harbour.dcf", true}, {"D:\\x\\HARBOUR.dcf", true},
               {"/data/harbour2.dcf", false}, {"/data/harbour", false}};
  for (const auto& c : cases) EXPECT_EQ(doc->FindInsetFeature(c.path) >= 0, c.found) << c.path;
  EXPECT_EQ(doc->FindInsetFeature("harbour.dcf", nullptr), doc->FindInsetFeature("HARBOUR.DCF"));
}

TEST_F(InsetChartsTest, AnInsetIsPlacedAtItsFeaturesCentreOrAtItsOwnWhenOneIsMissing) {
  _chart_* inset = openInset("inset_place.dcf", 5);
  const GeodGeoPoint own = centreOf(inset);
  const double lat = own.lat + 0.001, lon = own.lon - 0.002;
  const std::int32_t row = insetFeature("inset_place.dcf", &lat);  // 1659 alone
  // The answer 1 says a feature names the chart, even though half a centre is ignored and the
  // inset stays at its own.
  EXPECT_EQ(doc->PlaceInsetChart(inset), 1);
  EXPECT_NEAR(centreOf(inset).lat, own.lat, 1e-12);
  EXPECT_NEAR(centreOf(inset).lon, own.lon, 1e-12);
  ChFeature* record = ch_FeatureAt(chart->featureTable, row);
  ASSERT_EQ(ch_EditSetAttr(record, 1658, &lon, paperDictionary(chart), chart->featureTable, kChSetReplace), 0);
  EXPECT_EQ(doc->PlaceInsetChart(inset), 1);
  EXPECT_NEAR(centreOf(inset).lat, lat, 1e-9);
  EXPECT_NEAR(centreOf(inset).lon, lon, 1e-9);
  // No feature names this chart, which is the case answered with 0.
  _chart_* stranger = openInset("stranger.dcf", 6);
  EXPECT_EQ(doc->PlaceInsetChart(stranger), 0);
}

// Undo and Redo give the inset features back their old centres: the
// loaded insets follow them at once.
TEST_F(InsetChartsTest, UndoAndRedoPlaceTheInsetsAgain) {
  _chart_* inset = openInset("inset_undo.dcf", 5);
  const GeodGeoPoint own = centreOf(inset);
  const double lat = own.lat + 0.001, lon = own.lon - 0.002;
  const std::int32_t row = insetFeature("inset_undo.dcf", &lat, &lon);
  ASSERT_EQ(doc->PlaceInsetChart(inset), 1);
  // The snapshot has to precede the attribute edit; drop() is called after a real change, so the
  // step remains for Undo to take back.
  mover->push();
  const double movedLat = lat + 0.003;
  ASSERT_EQ(ch_EditSetAttr(ch_FeatureAt(chart->featureTable, row), 1659, &movedLat, paperDictionary(chart),
                           chart->featureTable, kChSetReplace),
            0);
  mover->drop();
  ASSERT_EQ(doc->PlaceInsetChart(inset), 1);
  ASSERT_NEAR(centreOf(inset).lat, movedLat, 1e-9);
  // No placing call follows: Undo itself has to bring the inset from lat + 0.003 back to lat, and
  // Redo the other way.
  ASSERT_EQ(doc->Undo(), 1);
  EXPECT_NEAR(centreOf(inset).lat, lat, 1e-9);
  ASSERT_EQ(doc->Redo(), 1);
  EXPECT_NEAR(centreOf(inset).lat, movedLat, 1e-9);
}

// The active chart is an inset of a parent just opened: the parent is
// centred so that the active chart lies at its place in it, and the
// parent's other insets follow, except those the active chart names too.
TEST_F(InsetChartsTest, AParentIsPlacedAroundTheActiveInsetAndItsOtherInsetsFollow) {
  _chart_* parent = openInset("parent_of_active.dcf", 4);
  _chart_* sibling = openInset("sibling.dcf", 5);
  _chart_* shared = openInset("shared.dcf", 6);
  _chart_* active = openInset("active_inset.dcf", 1);  // the parent names it by this file
  doc->SetActiveChart(active);
  const GeodGeoPoint activeCentre = centreOf(active);
  // The parent places the active chart away from where it really is, so a parent left alone would
  // fail the check below.
  const double activeLat = activeCentre.lat + 0.002, activeLon = activeCentre.lon + 0.003;
  const double siblingLat = activeCentre.lat - 0.001, siblingLon = activeCentre.lon - 0.004;
  insetFeature("active_inset.dcf", &activeLat, &activeLon, parent);
  insetFeature("sibling.dcf", &siblingLat, &siblingLon, parent);
  insetFeature("shared.dcf", &siblingLat, &siblingLon, parent);
  insetFeature("shared.dcf", nullptr, nullptr, active);  // the active chart names it itself
  const GeodGeoPoint sharedBefore = centreOf(shared);
  // Where the active chart and the sibling lie in the parent's plane before.
  GeodXY q{}, q2{};
  // Measured before the parent moves. Plane coordinates are relative to the parent's centre, so
  // after the re-centring the same q must give the active chart's own centre.
  ASSERT_EQ(Geod_GeoToPlane({activeLat, activeLon}, &q, *parent->projection), 0);
  ASSERT_EQ(Geod_GeoToPlane({siblingLat, siblingLon}, &q2, *parent->projection), 0);
  ASSERT_EQ(doc->PlaceInsetChart(parent), 1);
  // The parent's place of the active chart is now the active chart's centre.
  GeodGeoPoint at{};
  ASSERT_EQ(Geod_PlaneToGeo(q, &at, *parent->projection), 0);
  EXPECT_NEAR(at.lat, activeCentre.lat, 1e-6);
  EXPECT_NEAR(at.lon, activeCentre.lon, 1e-6);
  // The sibling sits where the parent now puts it.
  GeodGeoPoint siblingThere{};
  ASSERT_EQ(Geod_PlaneToGeo(q2, &siblingThere, *parent->projection), 0);
  EXPECT_NEAR(centreOf(sibling).lat, siblingThere.lat, 1e-6);
  EXPECT_NEAR(centreOf(sibling).lon, siblingThere.lon, 1e-6);
  // Exact equality: a chart that the active one names too may not be re-centred at all, not even
  // by rounding.
  EXPECT_EQ(centreOf(shared).lat, sharedBefore.lat);
  EXPECT_EQ(centreOf(shared).lon, sharedBefore.lon);
}

TEST_F(InsetChartsTest, MoveInsetTakesTheSmallerPriorityAndWritesTheNewCentreOnAccept) {
  _chart_* lower = openInset("inset_low.dcf", 3);
  _chart_* higher = openInset("inset_high.dcf", 9);
  insetFeature("inset_low.dcf");
  const std::int32_t row = insetFeature("inset_high.dcf");
  const std::int32_t lowRow = doc->FindInsetFeature("inset_low.dcf");
  (void)higher;
  command(582);
  // Both insets have to lie under this point, so that the choice falls on priority: 3 is taken
  // before 9.
  const QPointF at = viewOf(5000, 5000);
  clickView(at);
  ASSERT_NE(doc->GetDragChart(), nullptr);
  EXPECT_EQ(doc->GetEditChartSource(), lower);
  const GeodGeoPoint before = centreOf(lower);
  moveView(at + QPointF(30, -20));
  clickView(at + QPointF(30, -20));
  EXPECT_EQ(doc->GetDragChart(), nullptr);
  const GeodGeoPoint after = centreOf(lower);
  EXPECT_GT(std::abs(after.lon - before.lon) + std::abs(after.lat - before.lat), 1e-7);
  std::uint8_t type = 0;
  const ChFeature* feature = ch_FeatureAt(chart->featureTable, lowRow);
  const std::uint8_t* lat = ch_FindAttrValue(feature->block->list, 1659, &type);
  const std::uint8_t* lon = ch_FindAttrValue(feature->block->list, 1658, &type);
  ASSERT_NE(lat, nullptr);
  ASSERT_NE(lon, nullptr);
  double stored[2] = {};
  // The value is copied bytewise because its place in the attribute list need not be aligned for a
  // double.
  std::memcpy(&stored[0], lat, sizeof(double));
  std::memcpy(&stored[1], lon, sizeof(double));
  // The feature must hold the very centre of the inset, so that placing it again from the feature
  // does not shift it.
  EXPECT_EQ(stored[0], after.lat);
  EXPECT_EQ(stored[1], after.lon);
  const ChFeature* untouched = ch_FeatureAt(chart->featureTable, row);
  EXPECT_EQ(ch_FindAttrValue(untouched->block->list, 1659, &type), nullptr);
  EXPECT_TRUE(doc->IsModified());
}

TEST_F(InsetChartsTest, AnInsetClosedDuringTheDragIsNeitherWrittenNorRecorded) {
  _chart_* inset = openInset("inset_gone.dcf", 3);
  const std::int32_t row = insetFeature("inset_gone.dcf");
  command(582);
  const QPointF at = viewOf(5000, 5000);
  clickView(at);
  ASSERT_NE(doc->GetDragChart(), nullptr);
  moveView(at + QPointF(30, 0));
  doc->RemoveChart(inset);  // the chart goes (and is closed) while its copy is dragged
  ForgetDatasetHandle(inset);
  // The chart is already closed, and leaving it here would make TearDown remove it a second time.
  extra.clear();
  // Cleared after the removal, so that a modified mark can come only from the accepting click.
  doc->SetModifiedFlag(false);
  clickView(at + QPointF(30, 0));
  EXPECT_EQ(doc->GetDragChart(), nullptr);
  std::uint8_t type = 0;
  EXPECT_EQ(ch_FindAttrValue(ch_FeatureAt(chart->featureTable, row)->block->list, 1659, &type), nullptr);
  EXPECT_FALSE(doc->IsModified());
}

TEST_F(InsetChartsTest, AutoInsetLoadsFromTheActiveChartsFolderOnceAndReportsMissingFiles) {
  const std::string folder = (kwtest::binaryDir() / "inset_charts_test").string();
  std::filesystem::create_directories(folder);
  _chart_* source = paperChart("inset_on_disk");
  ASSERT_EQ(doc->WriteChartDcf(source, folder + "/inset_on_disk.dcf"), 1);
  // Closed after writing, so that auto inset has to read the chart from disk.
  Load_CloseChart(source);
  // The folder in the parent's name is what the loader searches; the Z: folders in the features
  // are dropped and only the file names count.
  _chart_* parent = paperChart(folder + "/parent.dcf");
  ASSERT_EQ(doc->AddChart(parent, nullptr), 1);
  extra.push_back(parent);
  doc->SetActiveChart(parent);
  insetFeature("Z:\\elsewhere\\missing.dcf", nullptr, nullptr, parent);
  // The upper-case name has to find the lower-case file, also on a file system that tells the two
  // apart.
  insetFeature("Z:\\elsewhere\\INSET_ON_DISK.dcf", nullptr, nullptr, parent);
  auto charts = [&] {
    int n = 0;
    for (_chart_* c = doc->GetNextChart(nullptr); c; c = doc->GetNextChart(c)) ++n;
    return n;
  };
  const int before = charts();
  std::int32_t lowest = 0x3FFFFFFF;
  for (_chart_* c = doc->GetNextChart(nullptr); c; c = doc->GetNextChart(c)) lowest = std::min(lowest, doc->GetChartPriority(c));
  EXPECT_FALSE(update(32820).checked);
  command(32820);
  EXPECT_TRUE(editor::Settings().autoInset);
  ASSERT_EQ(charts(), before + 1);
  ASSERT_FALSE(questions.empty());
  EXPECT_EQ(questions.front(), "Cannot load " + folder + "/missing.dcf");
  _chart_* loaded = nullptr;
  for (_chart_* c = doc->GetNextChart(nullptr); c; c = doc->GetNextChart(c))
    if (std::string(c->name).find("inset_on_disk") != std::string::npos) loaded = c;
  ASSERT_NE(loaded, nullptr);
  // The loaded chart belongs to the document like the others, so it is added for TearDown to
  // close.
  extra.push_back(loaded);
  // The inset goes one below the smallest priority there was: with priorities 1 and 4 it would get
  // 0.
  EXPECT_EQ(doc->GetChartPriority(loaded), lowest - 1);
  EXPECT_EQ(doc->LoadInsetCharts(), 1);
  EXPECT_EQ(charts(), before + 1);  // loaded once
  command(32820);
  EXPECT_FALSE(editor::Settings().autoInset);
}

}  // namespace
}  // namespace editor_test
