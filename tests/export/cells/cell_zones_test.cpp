// Size estimate, zone polygons, zone names and zone extraction of the cell
// splitter; the registry rename; area soundness and ring areas; the member
// writer and the thinning by distance.

#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/detail/user_lists.h"
#include "export/cells/cell_zones.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "chart/algorithms/compaction.h"
#include "chart/algorithms/feature_cutting.h"
#include "chart/geometry/overlay_support.h"
#include "chart/geometry/ring_view.h"
#include "chart/geometry/geometry_checks.h"
#include "chart/model/attr_list.h"
#include "chart/model/element_attrs.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_ids.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/left_out.h"
#include "chart/model/nodes_by_position.h"
#include "chart/model/topology_edit.h"
#include "convert/work_chart.h"
#include "export/cells/area_repair.h"
#include "export/cells/cell_member.h"
#include "export/job/export_state.h"
#include "formats/dcf/dcf_file.h"
#include "formats/opener/chart_opener.h"
#include "support/tool/object_store.h"
#include "tests/chart/user_lists_snapshot.h"
#include "tests/export/kit/export_kit.h"
#include "tests/export/package_runtime/runtime_test_files.h"

namespace {

using export_kit::ChartBuilder;

class CellZones : public export_kit::ExportKit {
 protected:
  _chart_* chart(const std::string& name) { return workChart(export_kit::kPaperChartId, runtime_test::scratchPath(name)); }
  void setExtent(_chart_* c, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    c->topology.xmin = x0, c->topology.ymin = y0, c->topology.xmax = x1, c->topology.ymax = y1;
  }
  std::vector<std::string> zoneTexts(_chart_* c) {
    std::vector<std::string> texts;
    ChFeatureTable* table = c->featureTable;
    for (std::int32_t row = 0; row < table->rowCount; ++row) {
      if (!(table->records[row].flags & kChFeatureLive)) continue;
      const auto* text = reinterpret_cast<const char*>(
          ch_GetFeatureAttr(&table->records[row], 1655, paperChart(), nullptr, nullptr));
      if (text) texts.push_back(text);
    }
    return texts;
  }
};

TEST_F(CellZones, SizeEstimate) {
  _chart_* c = chart("estimate.dcf");
  ChartBuilder b(c, paperChart());
  std::vector<_xy_> inner;
  for (int k = 1; k <= 8; ++k) inner.push_back({k * 10, k});
  b.edge(b.node(0, 0), b.node(100, 0), inner);
  EXPECT_EQ(EstimateChartSize(c), 8u + 80u + 16u);
  // A line of the edge, an area of the line and an object with one text attribute.
  const std::int32_t line = b.line({1});
  const std::int32_t row = b.areaFeature(1653, b.area({line}));
  const std::uint32_t before = EstimateChartSize(c);
  EXPECT_EQ(before, 104u + (5 + 16) + (5 + 16));
  b.setText(row, 1655, "#w1");  // code 2, type 1, "#w1" and its zero
  const std::uint32_t whole = EstimateChartSize(c);
  EXPECT_EQ(whole, before + 2 + 1 + 4);
  // Asked whether the chart passes a size, the count stops once past it
  // (here at the edge) and is whole when the chart does not pass it.
  EXPECT_EQ(EstimateChartSize(c, whole), whole);
  EXPECT_EQ(EstimateChartSize(c, 50), 104u);
}

TEST_F(CellZones, ZonePolygonsHalveTheLongerSide) {
  _chart_* c = chart("zones.dcf");
  ChartBuilder b(c, paperChart());
  b.pointFeature(1651, b.node(100, 100));
  setExtent(c, 1000, 2000, 2000, 2400);  // 1000 wide, 400 high
  ASSERT_EQ(MakeZoneAreas(m_job, c), 1);
  const ChElementTables& t = *c->topology.tables;
  bool cut = false;
  for (std::int32_t n = 1; n < t.nodes.count; ++n)
    cut = cut || (t.nodes.records[n].x == (1000 + 1999) / 2 && t.nodes.records[n].y == 2399);
  EXPECT_TRUE(cut);
  EXPECT_EQ(zoneTexts(c), (std::vector<std::string>{"1", "2", "0", "0"}));
  EXPECT_EQ(HasLargeObject(c), 0);  // zone polygons do not count
  DeleteZoneAreas(c);
  EXPECT_TRUE(zoneTexts(c).empty());

  _chart_* tall = chart("tall.dcf");
  ChartBuilder(tall, paperChart()).pointFeature(1651, ChartBuilder(tall, paperChart()).node(5, 5));
  setExtent(tall, 0, 0, 400, 1000);
  EXPECT_EQ(MakeZoneAreas(m_job, tall), -1);
}

TEST_F(CellZones, ZonePolygonsSplitTheEdgesTheyCross) {
  _chart_* c = chart("crossed.dcf");
  ChartBuilder b(c, paperChart());
  const std::int32_t across = b.line({b.edge(b.node(100, 100), b.node(900, 100))});
  const std::int32_t left = b.line({b.edge(b.node(100, 200), b.node(300, 250))});
  const std::int32_t down = b.line({b.edge(b.node(700, 300), b.node(800, 50), {{750, 400}})});
  for (const std::int32_t line : {across, left, down}) b.lineFeature(1652, line);
  setExtent(c, 0, 0, 1001, 401);
  ASSERT_EQ(MakeZoneAreas(m_job, c), 1);
  const ChElementTables& t = *c->topology.tables;
  // The middle (x = 500) splits the first line; the top border (y = 400) the
  // third at its vertex; the second meets no zone edge.
  EXPECT_EQ(t.lines.records[across].refCount, 2);
  EXPECT_EQ(t.lines.records[left].refCount, 1);
  EXPECT_EQ(t.lines.records[down].refCount, 2);
  const ChEdgeRecord& first = t.edges.records[chRefIndex(t.lines.records[across].refs[0])];
  EXPECT_EQ(first.vertices[first.vertexCount - 1].x, 500);
}

// Only edges whose boxes meet a zone edge's are handed to the split: an edge
// that ends on the middle or on the border, or touches it at a vertex, splits
// the zone edge there (and is split itself at an inner vertex); one strictly
// inside a half, however close, splits nothing.
TEST_F(CellZones, ZonePolygonsSplitAtEdgesTouchingThem) {
  struct Case {
    const char* name;
    _xy_ from, to;
    std::vector<_xy_> inner;
    std::int32_t newEdges;  // besides the seven zone edges
  } const cases[] = {
      {"inside the left half", {100, 100}, {300, 250}, {}, 0},
      {"next to the middle", {300, 150}, {499, 150}, {}, 0},
      {"ending on the middle", {300, 150}, {500, 150}, {}, 1},
      {"ending on the left border", {0, 200}, {100, 220}, {}, 1},
      {"touching the top at a vertex", {600, 300}, {700, 300}, {{650, 400}}, 2},
      {"next to the right and bottom corner", {501, 1}, {999, 399}, {}, 0},
      {"ending on the bottom right", {700, 0}, {720, 30}, {}, 1},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    _chart_* c = chart(std::string("touching_") + std::to_string(&test - cases) + ".dcf");
    ChartBuilder b(c, paperChart());
    b.lineFeature(1652, b.line({b.edge(b.node(test.from.x, test.from.y), b.node(test.to.x, test.to.y), test.inner)}));
    setExtent(c, 0, 0, 1001, 401);
    const std::int32_t before = c->topology.tables->edges.live;
    ASSERT_EQ(MakeZoneAreas(m_job, c), 1);
    EXPECT_EQ(c->topology.tables->edges.live - before, 7 + test.newEdges);
  }
}

// The zone edges split the roads across the middle; the split points are
// looked up among the nodes near the zone edges alone, so the points away
// from the cut are not filed, however many: filing every node of the chart
// at each halving made each cut as dear as a pass over the whole chart.
TEST_F(CellZones, ZonePolygonsFileOnlyTheNodesNearTheirEdges) {
  std::uint64_t work[2] = {};
  for (const int points : {2000, 4000}) {
    _chart_* c = chart("far_points_" + std::to_string(points) + ".dcf");
    ChartBuilder b(c, paperChart());
    std::vector<std::int32_t> roads;
    for (int k = 0; k < 16; ++k)
      roads.push_back(b.line({b.edge(b.node(900, 50 * k + 25), b.node(1100, 50 * k + 75))}));
    for (const std::int32_t road : roads) b.lineFeature(1652, road);
    for (int k = 0; k < points; ++k) b.pointFeature(1651, b.node(100 + k % 700, 100 + 800 * (k / 700) / (points / 700 + 1)));
    setExtent(c, 0, 0, 2001, 1001);
    const std::uint64_t before = chart::model::nodePositionReads();
    ASSERT_EQ(MakeZoneAreas(m_job, c), 1) << points;
    const std::uint64_t reads = chart::model::nodePositionReads() - before;
    work[points == 2000 ? 0 : 1] = reads;
    EXPECT_LT(reads, static_cast<std::uint64_t>(points / 10)) << points;
    for (const std::int32_t road : roads) EXPECT_EQ(c->topology.tables->lines.records[road].refCount, 2) << points;
  }
  EXPECT_GT(work[0], 0u);
  EXPECT_LE(work[1], work[0] * 5 / 4) << work[0] << " then " << work[1];
}

// Roads across the middle of the chart: each split of the cut edge inserts
// its new part into the four zone lines that share the edge. Twice the
// roads, about twice the user lists made: rewriting every list of a zone
// line's edges at each split made the cut grow with the square of the roads
// it crosses.
TEST_F(CellZones, ZonePolygonsAcrossTwiceTheRoadsMakeAboutTwiceTheUserLists) {
  std::uint64_t work[2] = {};
  for (const int count : {100, 200}) {
    _chart_* c = chart("crossing_roads_" + std::to_string(count) + ".dcf");
    ChartBuilder b(c, paperChart());
    std::vector<std::int32_t> roads;
    for (int k = 0; k < count; ++k) {
      const std::int32_t y = 5 + 990 * k / count;
      roads.push_back(b.line({b.edge(b.node(900, y), b.node(1100, y))}));
    }
    for (const std::int32_t road : roads) b.lineFeature(1652, road);
    setExtent(c, 0, 0, 2001, 1001);
    const auto done = [] { return chart::model::detail::userListsMade() + chart::model::nodePositionReads(); };
    const std::uint64_t before = done();
    ASSERT_EQ(MakeZoneAreas(m_job, c), 1) << count;
    work[count == 100 ? 0 : 1] = done() - before;
    for (const std::int32_t road : roads) EXPECT_EQ(c->topology.tables->lines.records[road].refCount, 2) << count;
  }
  EXPECT_GT(work[0], 0u);
  EXPECT_LE(work[1], work[0] * 5 / 2) << work[0] << " then " << work[1];
}

TEST_F(CellZones, ZoneNames) {
  const struct {
    const char* chart;
    int depth, zone;
    const char* name;
  } cases[] = {
      {"/w/0300a3_A", 1, 0, "/w/0300a3_A010"},   {"/w/0300a3_A", 1, 1, "/w/0300a3_A011"},
      {"/w/0300a3_A011", 2, 2, "/w/0300a3_A022"}, {"/w/0300a3_A011", 2, 3, "/w/0300a3_A023"},
      {"/w/0100ff_L.~.DCF", 2, 3, "/w/0100ff_L023"}, {"/w/0100ff_L023", 3, 6, "/w/0100ff_L036"},
      {"/w/0100ff_L023", 3, 7, "/w/0100ff_L037"}, {"7", 1, 0, "7010"}, {"a.dcf", 1, 2, "a012"},
  };
  for (const auto& c : cases) EXPECT_EQ(ZoneChartName(c.chart, c.depth, c.zone), c.name) << c.chart;
}

TEST_F(CellZones, ObjectsGoToTheHalfOfTheirCentre) {
  _chart_* c = chart("halves.dcf");
  ChartBuilder b(c, paperChart());
  const std::int32_t onCut = b.pointFeature(1651, b.node(500, 100));
  const std::int32_t right = b.pointFeature(1651, b.node(501, 100));
  const std::int32_t left = b.lineFeature(1652, b.line({b.edge(b.node(0, 0), b.node(998, 200))}));
  (void)onCut, (void)right, (void)left;
  setExtent(c, 0, 0, 1000, 400);  // cx = 500
  for (int zone : {1, 2}) {
    CellSplitState state{c};
    _chart_* half = keep(ExtractZone(m_job, state, zone, 1, 0, false, 1, zone - 1));
    ASSERT_TRUE(half) << zone;
    EXPECT_EQ(state.chart, c);
    EXPECT_EQ(ch_FeatureCount(half->featureTable), zone == 1 ? 2 : 1) << zone;  // on cx: zone 1 only
    EXPECT_EQ(std::string(half->name), ZoneChartName(c->name, 1, zone - 1));
  }
  CellSplitState state{c};
  EXPECT_EQ(ExtractZone(m_job, state, 3, 1, 0, false, 1, 0), nullptr);
  EXPECT_EQ(ExtractZone(m_job, state, 5, 0, 0, false, 1, 0), nullptr);
}

TEST_F(CellZones, TheWindowsOfEveryDirectionAndZone) {
  struct Case {
    int direction, zone;
    std::vector<_xy_> kept;
  };
  // Extent 0..1000 x 0..400: cx = 500, cy = 200.
  const std::vector<_xy_> points = {{-1, -1}, {500, 200}, {501, 201}, {1001, 401}, {0, 401}, {1001, 0}};
  const Case cases[] = {
      {-1, 1, {{-1, -1}, {500, 200}, {1001, 0}}},
      {-1, 2, {{501, 201}, {1001, 401}, {0, 401}}},
      {1, 1, {{-1, -1}, {500, 200}, {0, 401}}},
      {1, 2, {{501, 201}, {1001, 401}, {1001, 0}}},
      {0, 1, {{-1, -1}, {500, 200}}},
      {0, 2, {{1001, 0}}},
      {0, 3, {{0, 401}}},
      {0, 4, {{501, 201}, {1001, 401}}},
  };
  for (const Case& k : cases) {
    // Letters only: the zone name drops the trailing digits of the chart's name.
    _chart_* c = chart(std::string("window_") + "abc"[k.direction + 1] + "wxyz"[k.zone - 1] + ".dcf");
    ChartBuilder b(c, paperChart());
    for (const _xy_& p : points) b.pointFeature(1651, b.node(p.x, p.y));
    setExtent(c, 0, 0, 1000, 400);
    CellSplitState state{c};
    _chart_* zone = keep(ExtractZone(m_job, state, k.zone, k.direction, 0, false, 1, 7));
    ASSERT_TRUE(zone);
    std::vector<_xy_> kept;
    const ChElementTables& t = *zone->topology.tables;
    for (std::int32_t row = 0; row < zone->featureTable->rowCount; ++row) {
      const ChFeature& f = zone->featureTable->records[row];
      if (f.flags & kChFeatureLive) kept.push_back({t.nodes.records[chRefIndex(f.geomRef)].x, t.nodes.records[chRefIndex(f.geomRef)].y});
    }
    // Compaction may reorder the rows: compare as sets.
    auto byPosition = [](const _xy_& a, const _xy_& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; };
    std::vector<_xy_> expected = k.kept;
    std::sort(kept.begin(), kept.end(), byPosition);
    std::sort(expected.begin(), expected.end(), byPosition);
    EXPECT_EQ(kept, expected) << k.direction << " " << k.zone;
  }
}

TEST_F(CellZones, ZonePolygonsCutTheChart) {
  _chart_* c = chart("polygons.dcf");
  ChartBuilder b(c, paperChart());
  b.lineFeature(1652, b.line({b.edge(b.node(0, 100), b.node(1000, 100))}));
  b.pointFeature(1651, b.node(900, 300));
  setExtent(c, 0, 0, 1001, 401);
  ASSERT_EQ(MakeZoneAreas(m_job, c), 1);
  ResetExportState(m_job);
  CellSplitState state{c};
  _chart_* left = keep(ExtractZone(m_job, state, 1, 1, 2, false, 1, 0));
  ASSERT_TRUE(left);
  // The line is cut at x = 500; the point lies in the other zone; the zone's own polygon is gone.
  std::int32_t lines = 0, points = 0;
  for (std::int32_t row = 0; row < left->featureTable->rowCount; ++row) {
    const ChFeature& f = left->featureTable->records[row];
    if (!(f.flags & kChFeatureLive)) continue;
    if (ch_GetFeatureCode(&f) == 1652) ++lines;
    if (ch_GetFeatureCode(&f) == 1651) ++points;
  }
  EXPECT_EQ(lines, 1);
  EXPECT_EQ(points, 0);
  EXPECT_EQ(left->topology.xmax, 501);
  // A missing zone polygon fails the extraction.
  DeleteZoneAreas(c);
  EXPECT_EQ(ExtractZone(m_job, state, 2, 1, 2, false, 1, 1), nullptr);
}

// The last zone is cut from the chart itself instead of a copy; the cut
// follows the users of each element in their list order, so the chart must
// list them as its copy does (in row order), not in the order edits left.
TEST_F(CellZones, AChartReadiedForTakeOverListsItsUsersAsItsCopyDoes) {
  _chart_* c = chart("users.dcf");
  ChartBuilder b(c, paperChart());
  const std::int32_t shared = b.edge(b.node(0, 0), b.node(100, 0));
  const std::int32_t gone = b.line({shared});
  const std::int32_t line = b.line({shared});
  for (int k = 0; k < 3; ++k) b.lineFeature(1652, line);
  // Row 0 is freed and taken again by a feature made last: its entry comes
  // last in the line's list. A line made last takes the first free slot and
  // comes last in the edge's list.
  ASSERT_EQ(ch_DeleteFeature(c, 0), 0);
  ASSERT_EQ(b.lineFeature(1652, line), 0);
  ASSERT_EQ(ch_DeleteLine(&c->topology, gone), 0);
  ASSERT_EQ(b.line({shared}), gone);
  const auto usersOf = [](_chart_* chart, std::int32_t index) {
    const ChCrossRef& refs = chart->topology.tables->lines.crossRefs[index];
    return std::vector<std::uint32_t>(refs.featureUsers, refs.featureUsers + refs.featureUserCount);
  };
  const auto edgeUsersOf = [](_chart_* chart, std::int32_t index) {
    const ChCrossRef& refs = chart->topology.tables->edges.crossRefs[index];
    return std::vector<std::uint32_t>(refs.elementUsers, refs.elementUsers + refs.elementUserCount);
  };
  // The fixture still shows both orders the edits leave.
  ASSERT_NE(usersOf(c, line), (std::vector<std::uint32_t>{0, 1, 2}));
  ASSERT_EQ(edgeUsersOf(c, shared).size(), 2u);
  ASSERT_GT(edgeUsersOf(c, shared)[0], edgeUsersOf(c, shared)[1]);
  _chart_* copy = keep(Load_DuplicateChart(c, runtime_test::scratchPath("users copy").c_str()));
  ASSERT_TRUE(copy);
  ASSERT_EQ(ReadyChartForTakeOver(c), 0);
  const ChElementTables& mine = *c->topology.tables;
  const ChElementTables& theirs = *copy->topology.tables;
  ASSERT_EQ(mine.lines.count, theirs.lines.count);
  for (std::int32_t l = 1; l < mine.lines.count; ++l) EXPECT_EQ(usersOf(c, l), usersOf(copy, l)) << "line " << l;
  ASSERT_EQ(mine.edges.count, theirs.edges.count);
  for (std::int32_t e = 1; e < mine.edges.count; ++e) EXPECT_EQ(edgeUsersOf(c, e), edgeUsersOf(copy, e)) << "edge " << e;
  EXPECT_NE(ReadyChartForTakeOver(nullptr), 0);
}

// A chart whose edits left every kind of list out of the order a build
// gives, with deleted elements and rows and a problem point set; all of it
// lies left of x = 1000. The line with many objects is `line`.
struct ListsOutOfOrder {
  _chart_* chart;
  std::int32_t line;
};

ListsOutOfOrder editListsOutOfOrder(_chart_* c, DictHandle* dictionary) {
  ChartBuilder b(c, dictionary);
  const std::int32_t centre = b.node(0, 0);
  std::vector<std::int32_t> spokes;
  for (std::int32_t k = 1; k <= 3; ++k) spokes.push_back(b.edge(centre, b.node(k * 10, 100)));
  EXPECT_EQ(ch_DeleteEdge(&c->topology, spokes[0]), 0);
  spokes[0] = b.edge(centre, b.node(50, 100));
  const std::int32_t line = b.line({spokes[1], spokes[2]});
  const std::int32_t p = b.node(200, 0), q = b.node(300, 0), r = b.node(300, 90);
  const std::int32_t ring = b.line({b.edge(p, q), b.edge(q, r), b.edge(r, p)});
  const std::int32_t loop = b.node(500, 0);
  for (int k = 0; k < 20; ++k) b.lineFeature(1652, line);
  // An edge ring used by an area made before a line over the same edge.
  const std::int32_t loopEdge = b.edge(loop, loop, {{600, 0}, {600, 90}});
  b.areaFeature(1653, b.area({ring}));
  b.areaFeature(1653, b.area({-loopEdge}));
  b.lineFeature(1652, b.line({loopEdge}));
  b.pointFeature(1651, b.node(400, 300));
  EXPECT_EQ(ch_DeleteFeature(c, 0), 0);
  b.lineFeature(1652, line);
  ChEdgeGroup& edges = c->topology.tables->edges;
  if (!edges.problemPoints)
    edges.problemPoints = static_cast<_xy_*>(
        Tool_HeapCalloc(c->topology.elementHeap, static_cast<std::size_t>(edges.capacity), sizeof(_xy_)));
  edges.problemPoints[spokes[2]] = {1, 1};
  c->topology.xmin = 0, c->topology.ymin = 0, c->topology.xmax = 2000, c->topology.ymax = 400;
  return {c, line};
}

// A zone's copy takes the lists of the chart it is cut from once they are
// ordered, instead of building its own: they must be those its build makes,
// for every kind of list.
TEST_F(CellZones, ACopyTakingTheOrderedListsHasThoseItsBuildMakes) {
  const ListsOutOfOrder edited = editListsOutOfOrder(chart("taken lists.dcf"), paperChart());
  _chart_* c = edited.chart;
  _chart_* built = keep(Load_DuplicateChart(c, runtime_test::scratchPath("lists built").c_str()));
  ASSERT_TRUE(built);
  ASSERT_EQ(ReadyChartForTakeOver(c), 0);
  _chart_* taken =
      keep(Load_DuplicateChart(c, runtime_test::scratchPath("lists taken").c_str(), DuplicateLists::kTakeOrdered));
  ASSERT_TRUE(taken);
  EXPECT_TRUE(taken->topology.tables->presence & kChHasCrossRefs);
  EXPECT_EQ(chart_test::UserListsSnapshot(*taken->topology.tables), chart_test::UserListsSnapshot(*built->topology.tables));
  // The copy owns its lists: the chart's going leaves them whole.
  EXPECT_NE(taken->topology.tables->lines.crossRefs[edited.line].featureUsers,
            c->topology.tables->lines.crossRefs[edited.line].featureUsers);
  // A chart without lists gives a copy that builds its own.
  _chart_* bare = chart("bare lists.dcf");
  ChartBuilder bareBuilder(bare, paperChart());
  bareBuilder.lineFeature(1652, bareBuilder.line({bareBuilder.edge(bareBuilder.node(0, 0), bareBuilder.node(9, 9))}));
  bare->topology.tables->presence &= ~kChHasCrossRefs;
  _chart_* fromBare =
      keep(Load_DuplicateChart(bare, runtime_test::scratchPath("bare copy").c_str(), DuplicateLists::kTakeOrdered));
  ASSERT_TRUE(fromBare);
  EXPECT_EQ(fromBare->topology.tables->lines.crossRefs[1].featureUserCount, 1);
}

// The zone cut from a copy keeps its lists in the copy's order through the
// deletions and compaction: a chart whose edits left its lists out of order
// must give the zone a freshly loaded copy of it gives.
TEST_F(CellZones, AZoneCopiedFromAnEditedChartListsAsOneFromAFreshCopy) {
  _chart_* c = editListsOutOfOrder(chart("edited.dcf"), paperChart()).chart;
  _chart_* fresh = keep(Load_DuplicateChart(c, runtime_test::scratchPath("fresh").c_str()));
  ASSERT_TRUE(fresh);
  CellSplitState fromEdited{c}, fromFresh{fresh};
  _chart_* zone = keep(ExtractZone(m_job, fromEdited, 1, 1, 0, false, 1, 1));
  _chart_* reference = keep(ExtractZone(m_job, fromFresh, 1, 1, 0, false, 1, 1));
  ASSERT_TRUE(zone && reference);
  EXPECT_EQ(ch_FeatureCount(zone->featureTable), ch_FeatureCount(c->featureTable));
  EXPECT_EQ(chart_test::UserListsSnapshot(*zone->topology.tables), chart_test::UserListsSnapshot(*reference->topology.tables));
}

// Objects well inside a zone are left out of its cut: the zone must come out
// as a cut of every object makes it, element numbers included.
TEST_F(CellZones, AZoneIsWhatACutOfEveryObjectLeaves) {
  // Points and lines inside, across, outside and on the middle (x = 500) or
  // the outer border, areas on either side, a long edge inside.
  const auto fill = [](ChartBuilder& b) {
    std::vector<_xy_> wave, longInner;
    for (int k = 1; k < 20; ++k) wave.push_back({100 + 10 * k, 150 + k % 3});
    for (int k = 1; k < 400; ++k) longInner.push_back({50 + k / 2, 50 + k % 7});
    b.lineFeature(1652, b.line({b.edge(b.node(100, 100), b.node(300, 200), wave)}));
    b.lineFeature(1652, b.line({b.edge(b.node(10, 300), b.node(990, 310))}));
    b.lineFeature(1652, b.line({b.edge(b.node(700, 100), b.node(900, 200))}));
    b.lineFeature(1652, b.line({b.edge(b.node(0, 20), b.node(200, 20))}));
    b.lineFeature(1652, b.line({b.edge(b.node(400, 60), b.node(500, 60)), b.edge(b.node(500, 60), b.node(600, 70))}));
    b.lineFeature(1652, b.line({b.edge(b.node(40, 40), b.node(260, 40), longInner)}));
    b.lineFeature(1652, b.line({b.edge(b.node(400, 100), b.node(500, 100))}));
    b.lineFeature(1652, b.line({b.edge(b.node(700, 390), b.node(800, 400))}));
    // Into the right half and back: two pieces on the left, one a copy.
    b.lineFeature(1652, b.line({b.edge(b.node(450, 200), b.node(450, 250), {{550, 200}, {550, 250}})}));
    // Back from the middle at a node, and off the outer border at a vertex.
    const std::int32_t back = b.node(500, 280);
    b.lineFeature(1652, b.line({b.edge(b.node(420, 270), back), b.edge(back, b.node(430, 290))}));
    b.lineFeature(1652, b.line({b.edge(b.node(30, 330), b.node(30, 350), {{0, 340}})}));
    for (const _xy_ p : {_xy_{120, 380}, _xy_{880, 20}, _xy_{500, 250}, _xy_{499, 250}, _xy_{0, 10}})
      b.pointFeature(1651, b.node(p.x, p.y));
    const std::int32_t a = b.node(150, 320), c = b.node(250, 320), d = b.node(250, 390);
    b.areaFeature(1653, b.area({b.line({b.edge(a, c), b.edge(c, d), b.edge(d, a)})}));
    const std::int32_t e = b.node(450, 320), f = b.node(560, 320), g = b.node(560, 390);
    b.areaFeature(1653, b.area({b.line({b.edge(e, f), b.edge(f, g), b.edge(g, e)})}));
  };
  // Every live object and element, in number order.
  const auto dump = [](_chart_* c) {
    std::string out;
    const ChElementTables& t = *c->topology.tables;
    const auto refs = [&](std::int32_t n, const ChElementRef* r) {
      for (std::int32_t k = 0; k < n; ++k) out += " " + std::to_string(r[k]);
    };
    for (std::int32_t n = 1; n < t.nodes.count; ++n)
      if (t.nodes.records[n].flags & kChNodeLive)
        out += "N" + std::to_string(n) + " " + std::to_string(t.nodes.records[n].x) + "," +
               std::to_string(t.nodes.records[n].y) + "\n";
    for (std::int32_t n = 1; n < t.edges.count; ++n) {
      const ChEdgeRecord& r = t.edges.records[n];
      if (!(r.flags & kChElemLive)) continue;
      out += "E" + std::to_string(n) + " " + std::to_string(r.flags) + " " + std::to_string(r.beginNode) + "-" +
             std::to_string(r.endNode);
      for (std::int32_t v = 0; v < r.vertexCount; ++v)
        out += " " + std::to_string(r.vertices[v].x) + "," + std::to_string(r.vertices[v].y);
      out += "\n";
    }
    for (std::int32_t n = 1; n < t.lines.count; ++n)
      if (t.lines.records[n].flags & kChElemLive) {
        out += "L" + std::to_string(n);
        refs(t.lines.records[n].refCount, t.lines.records[n].refs);
        out += "\n";
      }
    for (std::int32_t n = 1; n < t.areas.count; ++n)
      if (t.areas.records[n].flags & kChElemLive) {
        out += "A" + std::to_string(n);
        refs(t.areas.records[n].refCount, t.areas.records[n].refs);
        out += "\n";
      }
    for (std::int32_t row = 0; row < c->featureTable->rowCount; ++row) {
      const ChFeature& f = c->featureTable->records[row];
      if (f.flags & kChFeatureLive)
        out += "F" + std::to_string(row) + " " + std::to_string(ch_GetFeatureCode(&f)) + " " +
               std::to_string(f.geomRef) + "\n";
    }
    return out;
  };
  for (int zone : {1, 2}) {
    SCOPED_TRACE(zone);
    _chart_* fast = chart("fast" + std::to_string(zone));
    _chart_* full = chart("full" + std::to_string(zone));
    for (_chart_* c : {fast, full}) {
      ChartBuilder b(c, paperChart());
      fill(b);
      setExtent(c, 0, 0, 1001, 401);
      ASSERT_EQ(MakeZoneAreas(m_job, c), 1);
    }
    CellSplitState state{fast};
    _chart_* cut = keep(ExtractZone(m_job, state, zone, 1, 2, false, 1, zone - 1));
    ASSERT_TRUE(cut);
    // The same zone cut from every object.
    _chart_* reference = keep(Load_DuplicateChart(full, runtime_test::scratchPath("reference" + std::to_string(zone)).c_str()));
    ASSERT_TRUE(reference);
    ChFeatureTable* table = reference->featureTable;
    std::int32_t area = 0;
    for (std::int32_t row = table->rowCount - 1; row >= 0 && area == 0; --row) {
      const auto* text = reinterpret_cast<const char*>(
          ch_GetFeatureAttr(&table->records[row], 1655, paperChart(), nullptr, nullptr));
      if (!(table->records[row].flags & kChFeatureLive) || !text || text != std::to_string(zone)) continue;
      area = chRefIndex(table->records[row].geomRef);
      ch_DeleteFeature(reference, row);
    }
    ASSERT_NE(area, 0);
    std::vector<std::int32_t> rows;
    for (std::int32_t row = 0; row < table->rowCount; ++row)
      if (table->records[row].flags & kChFeatureLive) rows.push_back(row);
    ASSERT_EQ(ch_Cut(reference, static_cast<std::int32_t>(rows.size()), rows.data(), 1, &area, 1), 0);
    ch_PurgeUnused(&reference->topology);
    ConvUpdateChartBounds(reference);
    ch_ShrinkChart(reference);
    EXPECT_EQ(dump(cut), dump(reference));
  }
}

// Every table of a chart as it stands, dead slots included: element records
// and their user lists, feature rows with their identifiers, user values and
// links, and the attribute blocks in their order.
std::string everyTable(const _chart_* c) {
  std::string out;
  const auto add = [&out](const auto&... values) { ((out += std::to_string(values) + " "), ...); };
  const ChElementTables& t = *c->topology.tables;
  add(c->topology.xmin, c->topology.ymin, c->topology.xmax, c->topology.ymax);
  add(t.nodes.count, t.nodes.live, t.edges.count, t.edges.live, t.lines.count, t.lines.live, t.areas.count, t.areas.live);
  for (std::int32_t n = 1; n < t.nodes.count; ++n) add(t.nodes.records[n].flags, t.nodes.records[n].x, t.nodes.records[n].y);
  out += "\nE ";
  for (std::int32_t n = 1; n < t.edges.count; ++n) {
    const ChEdgeRecord& r = t.edges.records[n];
    add(r.flags, r.beginNode, r.endNode, r.box.xmin, r.box.ymin, r.box.xmax, r.box.ymax, r.vertexCount);
    for (std::int32_t v = 0; v < r.vertexCount; ++v) add(r.vertices[v].x, r.vertices[v].y);
  }
  out += "\nL ";
  for (std::int32_t n = 1; n < t.lines.count; ++n) {
    const ChLineRecord& r = t.lines.records[n];
    add(r.flags, r.box.xmin, r.box.ymin, r.box.xmax, r.box.ymax, r.refCount);
    for (std::int32_t k = 0; k < r.refCount; ++k) add(r.refs[k]);
  }
  out += "\nA ";
  for (std::int32_t n = 1; n < t.areas.count; ++n) {
    const ChAreaRecord& r = t.areas.records[n];
    add(r.flags, r.refCount);
    for (std::int32_t k = 0; k < r.refCount; ++k) add(r.refs[k]);
  }
  out += "\nI ";
  const auto identifiers = [&](const ChIdAttrRecord* records, std::int32_t count) {
    for (std::int32_t n = 1; records && n < count; ++n) {
      for (const std::uint8_t byte : records[n].id) add(byte);
      add(records[n].flag, records[n].attrCount, records[n].attrBytes);
      for (std::uint32_t k = 0; records[n].attrs && k < records[n].attrBytes; ++k) add(records[n].attrs[k]);
    }
  };
  identifiers(t.nodes.idAttrs, t.nodes.count);
  identifiers(t.edges.idAttrs, t.edges.count);
  out += "\nU ";
  for (const auto& list : chart_test::UserListsSnapshot(t)) {
    for (const std::uint32_t u : list) add(u);
    out += "| ";
  }
  const ChFeatureTable& f = *c->featureTable;
  out += "\nF ";
  add(f.rowCount, f.liveCount, f.blockCount);
  for (std::int32_t row = 0; row < f.rowCount; ++row) {
    const ChFeature& r = f.records[row];
    add(r.flags, r.geomRef, r.linkCount, r.block ? r.block - f.blocks : -1, f.userValues ? f.userValues[row] : 0u);
    add(f.ids[row].agency, f.ids[row].number, f.ids[row].subdivision, f.ids[row].extra);
    for (std::uint32_t k = 0; k < r.linkCount; ++k) add(f.linkLists[row][k]);
  }
  out += "\nB ";
  for (std::int32_t k = 0; k < f.blockCount; ++k) {
    const ChAttrBlock& block = f.blocks[k];
    add(block.classCode, block.dictIndex);
    if (!block.list) continue;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(block.list);
    const std::uint32_t size = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    for (std::uint32_t b = 0; b < size; ++b) add(bytes[b]);
  }
  return out;
}

// A town of streets (each a line of two edges, neighbours sharing their
// nodes), blocks of land bounded in part by street edges, points on street
// corners and between them, a few texts (rows share attribute blocks once
// the chart is compacted) and row numbers. Options: streets linked across
// the middle, and a street outside the middle with an edge of many points.
void buildTown(ChartBuilder& b, bool links, bool longEdge) {
  constexpr int kColumns = 16, kRows = 6;
  std::vector<std::vector<std::int32_t>> corner(kRows, std::vector<std::int32_t>(kColumns));
  for (int r = 0; r < kRows; ++r)
    for (int q = 0; q < kColumns; ++q) corner[r][q] = b.node(20 + 60 * q, 20 + 60 * r);
  std::vector<std::vector<std::int32_t>> east(kRows, std::vector<std::int32_t>(kColumns - 1));
  std::vector<std::int32_t> streets;
  const auto text = [&](std::int32_t row, int k) { b.setText(row, 1655, "#s" + std::to_string(k % 3)); };
  for (int r = 0; r < kRows; ++r)
    for (int q = 0; q + 1 < kColumns; ++q) {
      const std::vector<_xy_> bend = {{50 + 60 * q, 20 + 60 * r + (q % 2 ? 7 : 0)}};
      east[r][q] = b.edge(corner[r][q], corner[r][q + 1], bend);
    }
  for (int r = 0; r < kRows; ++r)
    for (int q = 0; q + 2 < kColumns; q += 2) {
      streets.push_back(b.lineFeature(1652, b.line({east[r][q], east[r][q + 1]})));
      text(streets.back(), q + r);
    }
  for (int q = 0; q < kColumns; q += 3)
    for (int r = 0; r + 1 < kRows; ++r) {
      streets.push_back(b.lineFeature(1652, b.line({b.edge(corner[r][q], corner[r + 1][q])})));
      text(streets.back(), q * r);
    }
  // Blocks of land: the street edge along their south side is shared.
  for (int r = 0; r + 1 < kRows; r += 2)
    for (int q = 1; q + 1 < kColumns; q += 2) {
      const std::int32_t north = b.node(20 + 60 * (q + 1) - 5, 20 + 60 * r + 40);
      const std::int32_t ring = b.line({east[r][q], b.edge(corner[r][q + 1], north), b.edge(north, corner[r][q])});
      text(b.areaFeature(1653, b.area({ring})), q);
    }
  for (int r = 0; r < kRows; ++r)
    for (int q = 0; q < kColumns; q += 2) text(b.pointFeature(1651, corner[r][q]), r);
  for (int k = 0; k < 30; ++k) b.pointFeature(1651, b.node(35 + 31 * k, 45 + 11 * (k % 29)));
  if (links) {
    for (std::size_t k = 0; k + 1 < streets.size(); k += 5)
      ch_AddFeatureLink(streets[k], streets[k + 1], kChLinkPeer, b.chart()->featureTable);
  }
  // Identifiers and an attribute on some nodes and edges.
  ChTopology* topology = &b.chart()->topology;
  for (std::int32_t k = 1; k < topology->tables->edges.count; k += 3) {
    const std::uint8_t id[kChElementIdSize] = {1, static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(k >> 8), 4, 5, 6, 7};
    ch_SetElementId(topology, kChKindEdge, k, id);
    ch_SetElementId(topology, kChKindNode, k, id);
    const std::uint8_t level = static_cast<std::uint8_t>(k % 5);
    ch_SetElementAttr(topology, kChKindEdge, k, kChCompactAttr400, &level, 1);
  }
  if (longEdge) {
    std::vector<_xy_> points;
    for (int k = 1; k < 300; ++k) points.push_back({800 + k / 4, 370 + k % 5});
    b.lineFeature(1652, b.line({b.edge(b.node(800, 370), b.node(900, 380), points)}));
  }
}

// A half is cut from a copy that leaves out what the half deletes: it must
// come out table for table as the half cut from a whole copy, slot numbers,
// row order, user lists and blocks included, for both ways of halving and
// both halves. The second half is cut after the first, with the plan made
// in the first's pass over the rows; the whole copy's plans it afresh.
TEST_F(CellZones, AHalfFromACopyLeavingOutWhatItDeletesIsTheHalfOfAWholeCopy) {
  struct Case {
    const char* name;
    int splitType;
    bool links, longEdge;
  };
  const Case cases[] = {{"by_centre", 1, false, false},      {"by_centre_linked", 1, true, false},
                        {"by_centre_long", 1, false, true},  {"cut", 2, false, false},
                        {"cut_linked", 2, true, false},      {"cut_long_edge", 2, false, true}};
  for (const Case& test : cases) {
    for (const int zone : {1, 2}) {
      SCOPED_TRACE(std::string(test.name) + " zone " + std::to_string(zone));
      _chart_* c = chart(std::string(test.name) + "_town" + std::to_string(zone) + "x.dcf");
      ChartBuilder b(c, paperChart());
      buildTown(b, test.links, test.longEdge);
      ch_ShrinkChart(c);
      ch_NumberFeatures(c->featureTable);
      setExtent(c, 0, 0, 1001, 401);
      const int direction = test.splitType == 2 ? MakeZoneAreas(m_job, c) : 1;
      ASSERT_EQ(direction, 1);
      ASSERT_EQ(ReadyChartForTakeOver(c), 0);
      _chart_* whole = keep(Load_DuplicateChart(c, runtime_test::scratchPath(std::string(test.name) + "_whole" +
                                                                                std::to_string(zone) + "x")
                                                       .c_str(),
                                                DuplicateLists::kTakeOrdered));
      ASSERT_TRUE(whole);
      CellSplitState fromChart{c}, fromWhole{whole};
      if (zone == 2) {
        ASSERT_TRUE(keep(ExtractZone(m_job, fromChart, 1, direction, test.splitType, false, 1, 1)));
        ASSERT_TRUE(fromChart.secondZone);
        ASSERT_EQ(fromChart.secondZone->of, c);
      }
      _chart_* half = keep(ExtractZone(m_job, fromChart, zone, direction, test.splitType, false, 1, zone));
      EXPECT_EQ(fromChart.secondZone ? fromChart.secondZone->of : nullptr, zone == 1 ? c : nullptr);
      ASSERT_TRUE(half);
      // The whole copy is cut as the half was cut from a whole copy before.
      ASSERT_EQ(ExtractZone(m_job, fromWhole, zone, direction, test.splitType, true, 2, zone), whole);
      EXPECT_LT(ch_FeatureCount(half->featureTable), ch_FeatureCount(c->featureTable));
      EXPECT_EQ(everyTable(half), everyTable(whole));
    }
  }
}

// What the copy leaves out: the rows given and the elements and blocks only
// they reach keep their slots, the edges without their points; an edge a
// kept row shares keeps its points, and a long edge left out would leave
// nothing out.
TEST_F(CellZones, ACopyLeavesOutOnlyWhatNoKeptRowReaches) {
  _chart_* c = chart("leaving_out.dcf");
  ChartBuilder b(c, paperChart());
  const std::int32_t a = b.node(0, 0), m = b.node(50, 0), z = b.node(100, 0);
  const std::int32_t shared = b.edge(a, m), own = b.edge(m, z, {{75, 5}});
  const std::int32_t kept = b.lineFeature(1652, b.line({shared}));
  const std::int32_t gone = b.lineFeature(1652, b.line({shared, own}));
  b.setText(gone, 1655, "#gone");
  ASSERT_EQ(ReadyChartForTakeOver(c), 0);
  const chart::model::LeftOut out = chart::model::leftOutWith(*c, {gone}, 3);
  EXPECT_TRUE(out.row(gone) && !out.row(kept));
  EXPECT_TRUE(out.edge(own) && !out.edge(shared) && out.node(z) && !out.node(m) && !out.node(a));
  EXPECT_TRUE(chart::model::leftOutWith(*c, {gone}, 2).empty());
  _chart_* copy = keep(Load_DuplicateChartLeavingOut(c, runtime_test::scratchPath("left_out_copy").c_str(), out));
  ASSERT_TRUE(copy);
  const ChElementTables& t = *copy->topology.tables;
  EXPECT_TRUE(t.edges.records[own].flags & kChElemLive);
  EXPECT_EQ(t.edges.records[own].vertexCount, 0);
  EXPECT_EQ(t.edges.records[shared].vertexCount, 2);
  EXPECT_EQ(copy->featureTable->records[gone].block->list, nullptr);
  EXPECT_NE(copy->featureTable->records[kept].block, nullptr);
  // Deleted and purged, it is the whole copy deleted and purged.
  _chart_* whole = keep(Load_DuplicateChart(c, runtime_test::scratchPath("whole_copy").c_str(), DuplicateLists::kTakeOrdered));
  ASSERT_TRUE(whole);
  for (_chart_* each : {copy, whole}) {
    ch_DeleteFeature(each, gone);
    ch_PurgeUnused(&each->topology);
    ch_ShrinkChart(each);
  }
  EXPECT_EQ(everyTable(copy), everyTable(whole));
}

TEST_F(CellZones, AParkedChartIsTakenOverAndRenamed) {
  _chart_* c = chart("parked.dcf");
  ChartBuilder b(c, paperChart());
  b.pointFeature(1651, b.node(10, 10));
  setExtent(c, 0, 0, 100, 100);
  CellSplitState state{c};
  _chart_* zone = ExtractZone(m_job, state, 1, 1, 0, true, 2, 4);
  ASSERT_EQ(zone, c);
  EXPECT_EQ(state.chart, nullptr);
  EXPECT_EQ(std::string(zone->name), runtime_test::scratchPath("parked024"));
  EXPECT_EQ(RenameChart(zone, "elsewhere"), 1);
  EXPECT_STREQ(zone->name, "elsewhere");
  // The registry refuses a name another chart holds.
  _chart_* other = chart("other.dcf");
  EXPECT_EQ(RenameChart(zone, other->name), 0);
  EXPECT_STREQ(zone->name, "elsewhere");
  // A zone that cannot take its name is not cut under the old one.
  _chart_* held = chart("held.dcf");
  ChartBuilder(held, paperChart()).pointFeature(1651, ChartBuilder(held, paperChart()).node(10, 10));
  setExtent(held, 0, 0, 100, 100);
  chart("held011");
  handOver(held);
  CellSplitState taken{held};
  EXPECT_EQ(ExtractZone(m_job, taken, 2, 1, 0, true, 1, 1), nullptr);
  EXPECT_EQ(taken.chart, nullptr);
}

TEST_F(CellZones, AreaSoundnessAndRingAreas) {
  _chart_* c = chart("rings.dcf");
  const _xy_ square[] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}};
  const std::int32_t area = MakeRingArea(square, &c->topology, 5);
  ASSERT_GT(area, 0);
  ch_CheckArea(&c->topology, area);
  EXPECT_EQ(IsAreaSound(area, &c->topology), 1);
  EXPECT_EQ(MakeRingArea(square, &c->topology, 1), 0);
  const struct {
    ChElementRef ref;
    bool sound;
  } refs[] = {{0x01, true}, {0x00, false}, {0x81, true}, {0x80, false}, {0x85, false}, {0xA1, false}, {0x83, true}};
  for (const auto& r : refs) EXPECT_EQ(RingReferenceSound(r.ref), r.sound) << r.ref;
  // A bow tie is not sound, and the repair rebuilds it into two sound areas.
  ChartBuilder b(c, paperChart());
  const std::int32_t n = b.node(1000, 1000);
  const std::int32_t bowTie = b.edge(n, n, {{2000, 2000}, {2000, 1000}, {1000, 2000}});
  const std::int32_t twisted = b.area({-bowTie});
  b.areaFeature(1653, twisted);
  ch_CheckArea(&c->topology, twisted);
  EXPECT_EQ(IsAreaSound(twisted, &c->topology), 0);
  const std::int32_t features = ch_FeatureCount(c->featureTable);
  RepairAreas(m_job, c);
  // The square carries no object and is purged; the bow tie's halves remain, each with its copy of the object.
  EXPECT_EQ(c->topology.tables->areas.live, 2);
  EXPECT_EQ(ch_FeatureCount(c->featureTable), features + 1);
  for (std::int32_t a = 1; a < c->topology.tables->areas.count; ++a)
    if (c->topology.tables->areas.records[a].flags & kChElemLive) {
      EXPECT_EQ(IsAreaSound(a, &c->topology), 1) << a;
    }
}

// The work a zone's cut counts: ring segments walked, edge sets compared and
// index entries filed.
std::uint64_t cuttingWork() {
  return chart::geometry::detail::ringSegmentsWalked() + chart::geometry::detail::edgeSetComparisons() +
         chart::geometry::detail::indexListEntries();
}

// A square of k x k cells, each with two areas and a road to the next cell
// up and to the right, and one tall area along the left side; the zone
// polygons halve it between two rows of cells, across the roads of every
// column and the tall area. Twice the cells, about twice the work of cutting
// out a zone: only what crosses the zone's border is located against it.
// Locating every area of the zone against the zone's ring, which each road
// crossing the cut lengthens, made it grow as the chart's side times its area.
TEST_F(CellZones, CuttingOutAZoneOfTwiceTheCellsDoesAboutTwiceTheWork) {
  std::uint64_t work[2] = {};
  for (const int k : {20, 28}) {
    // Zone charts are named after the chart less its trailing digits.
    _chart_* c = chart(k == 20 ? "fewer_cells.dcf" : "more_cells.dcf");
    ChartBuilder b(c, paperChart());
    std::vector<std::vector<std::int32_t>> crossings(static_cast<std::size_t>(k));
    for (int r = 0; r < k; ++r)
      for (int q = 0; q < k; ++q) crossings[r].push_back(b.node(1000 * q + 300, 1000 * r + 300));
    for (int r = 0; r < k; ++r)
      for (int q = 0; q + 1 < k; ++q) {
        b.lineFeature(1652, b.line({b.edge(crossings[r][q], crossings[r][q + 1])}));
        b.lineFeature(1652, b.line({b.edge(crossings[q][r], crossings[q + 1][r])}));
      }
    for (int r = 0; r < k; ++r)
      for (int q = 0; q < k; ++q)
        for (const int dx : {0, 300}) {
          const std::int32_t x = 1000 * q + 400 + dx, y = 1000 * r + 400;
          const std::int32_t corner = b.node(x, y);
          b.areaFeature(1653, b.area({-b.edge(corner, corner, {{x + 200, y}, {x + 200, y + 500}, {x, y + 500}})}));
        }
    const std::int32_t corner = b.node(50, 50);
    b.areaFeature(1653, b.area({-b.edge(corner, corner, {{250, 50}, {250, 1000 * k - 50}, {50, 1000 * k - 50}})}));
    setExtent(c, 0, 0, 1000 * k, 1000 * k);
    ASSERT_EQ(MakeZoneAreas(m_job, c), -1) << k;
    CellSplitState state{c};
    const std::uint64_t before = cuttingWork();
    _chart_* lower = keep(ExtractZone(m_job, state, 1, -1, 2, false, 1, 0));
    work[k == 20 ? 0 : 1] = cuttingWork() - before;
    ASSERT_TRUE(lower) << k;
    // The rows below the cut keep their areas and roads whole, the roads up
    // across it and the tall area keep their parts below it, and the zone's
    // repeated polygon stays.
    std::int32_t areas = 0, lines = 0;
    for (std::int32_t row = 0; row < lower->featureTable->rowCount; ++row) {
      const ChFeature& f = lower->featureTable->records[row];
      if (!(f.flags & kChFeatureLive)) continue;
      areas += ch_GetFeatureCode(&f) == 1653;
      lines += ch_GetFeatureCode(&f) == 1652;
    }
    EXPECT_EQ(areas, k * k + 2) << k;
    EXPECT_EQ(lines, k / 2 * (2 * k - 1)) << k;
    EXPECT_LT(lower->topology.ymax, 1000 * k / 2 + 300) << k;
  }
  EXPECT_GT(work[0], 0u);
  EXPECT_LE(work[1], work[0] * 5 / 2) << work[0] << " then " << work[1];
}

// Streets cut at the halvings before end at nodes on the chart's border, and
// so on the border of each zone cut from their side: inside the zone but for
// those nodes, they are kept as they are, and so is the zone's repeated
// polygon, without locating them against the zone. Twice the streets on the
// border, at most about twice the work (they lengthen the zone's ring): the
// repeated polygon's ring located against the zone's grew with its square,
// and cutting the streets again at every level made a deep halving's cuts
// grow with every cut above it.
TEST_F(CellZones, StreetsEndingOnTheZonesBorderAreNotCutAgain) {
  std::uint64_t work[2] = {};
  for (const int streets : {100, 200}) {
    _chart_* c = chart(streets == 100 ? "fewer_ends.dcf" : "more_ends.dcf");
    ChartBuilder b(c, paperChart());
    for (int k = 0; k < 10; ++k)
      b.lineFeature(1652, b.line({b.edge(b.node(900, 50 + 90 * k), b.node(1100, 80 + 90 * k))}));
    std::vector<std::int32_t> ending;
    for (int k = 0; k < streets; ++k) {
      const std::int32_t y = 5 + 990 * k / streets;
      ending.push_back(b.line({b.edge(b.node(0, y), b.node(150, y + 3), {{80, y + 1}})}));
      b.lineFeature(1652, ending.back());
    }
    setExtent(c, 0, 0, 2001, 1001);
    ASSERT_EQ(MakeZoneAreas(m_job, c), 1) << streets;
    CellSplitState state{c};
    const std::uint64_t before = cuttingWork();
    _chart_* left = keep(ExtractZone(m_job, state, 1, 1, 2, false, 1, 0));
    work[streets == 100 ? 0 : 1] = cuttingWork() - before;
    ASSERT_TRUE(left) << streets;
    std::int32_t lines = 0;
    for (std::int32_t row = 0; row < left->featureTable->rowCount; ++row) {
      const ChFeature& f = left->featureTable->records[row];
      lines += (f.flags & kChFeatureLive) && ch_GetFeatureCode(&f) == 1652;
    }
    EXPECT_EQ(lines, 10 + streets) << streets;
    for (const std::int32_t line : ending) EXPECT_EQ(left->topology.tables->lines.records[line].refCount, 1) << streets;
  }
  EXPECT_GT(work[0], 0u);
  EXPECT_LE(work[1], work[0] * 5 / 2) << work[0] << " then " << work[1];
}

// The other zone's polygons share the middle with the zone and lie outside
// it: its cut deletes them without intersecting them with the zone. Twice the
// streets across the middle, about twice the work: each of the other zone's
// rings, which every street crossing the middle lengthens, located against
// the zone's grew with the square of the streets.
TEST_F(CellZones, TheOtherZonesPolygonsGoWithoutBeingCut) {
  std::uint64_t work[2] = {};
  for (const int streets : {150, 300}) {
    _chart_* c = chart(streets == 150 ? "fewer_across.dcf" : "more_across.dcf");
    ChartBuilder b(c, paperChart());
    for (int k = 0; k < streets; ++k) {
      const std::int32_t y = 5 + 990 * k / streets;
      b.lineFeature(1652, b.line({b.edge(b.node(950, y), b.node(1050, y + 2))}));
    }
    setExtent(c, 0, 0, 2001, 1001);
    ASSERT_EQ(MakeZoneAreas(m_job, c), 1) << streets;
    CellSplitState state{c};
    const std::uint64_t before = cuttingWork();
    _chart_* left = keep(ExtractZone(m_job, state, 1, 1, 2, false, 1, 0));
    work[streets == 150 ? 0 : 1] = cuttingWork() - before;
    ASSERT_TRUE(left) << streets;
    // The streets' left halves and the zone's repeated polygon stay.
    EXPECT_EQ(zoneTexts(left), std::vector<std::string>{"0"}) << streets;
    std::int32_t lines = 0;
    for (std::int32_t row = 0; row < left->featureTable->rowCount; ++row) {
      const ChFeature& f = left->featureTable->records[row];
      lines += (f.flags & kChFeatureLive) && ch_GetFeatureCode(&f) == 1652;
    }
    EXPECT_EQ(lines, streets) << streets;
    EXPECT_LE(left->topology.xmax, 1001) << streets;
  }
  EXPECT_GT(work[0], 0u);
  EXPECT_LE(work[1], work[0] * 5 / 2) << work[0] << " then " << work[1];
}

// Repairing a chart's areas lists the edges of each area repaired and the
// parts its splits make, and finds the node at each split point through one
// index of the chart's nodes: twice the bow ties, about twice the work.
// Listing every edge of the chart, or reading every node, for each area
// repaired made it grow with the square of the chart.
TEST_F(CellZones, RepairingTwiceTheBowTiesDoesAboutTwiceTheWork) {
  std::uint64_t work[2] = {};
  for (const int n : {150, 300}) {
    _chart_* c = chart("bow_ties_" + std::to_string(n) + ".dcf");
    ChartBuilder b(c, paperChart());
    for (int k = 0; k < n; ++k) {
      const std::int32_t x = 1000 * (k % 20), y = 1000 * (k / 20);
      const std::int32_t corner = b.node(x, y);
      const std::int32_t bowTie = b.edge(corner, corner, {{x + 500, y + 500}, {x + 500, y}, {x, y + 500}});
      b.areaFeature(1653, b.area({-bowTie}));
    }
    const auto done = [] { return chart::geometry::detail::indexListEntries() + chart::model::nodePositionReads(); };
    const std::uint64_t before = done();
    RepairAreas(m_job, c);
    work[n == 150 ? 0 : 1] = done() - before;
    EXPECT_EQ(c->topology.tables->areas.live, 2 * n) << n;
    EXPECT_EQ(ch_FeatureCount(c->featureTable), 2 * n) << n;
  }
  EXPECT_GT(work[0], 0u);
  EXPECT_LE(work[1], work[0] * 5 / 2) << work[0] << " then " << work[1];
}

TEST_F(CellZones, TheMemberWriterReportsWhatFailed) {
  _chart_* c = chart("member.dcf");
  ChartBuilder b(c, paperChart());
  b.pointFeature(1651, b.node(10, 10));
  const std::string dcf = runtime_test::scratchPath("member.dcf");
  ASSERT_EQ(Load_SaveChartDcf(c, dcf.c_str()), 0);
  EXPECT_EQ(WriteCellMember(m_job, dcf.c_str(), runtime_test::scratchPath("member.qnm").c_str(), 2), 0);
  jChart member;
  ASSERT_EQ(member.Load(runtime_test::scratchPath("member.qnm").c_str()), 0);
  ASSERT_EQ(member.ReferenceCount(), 2u);  // the placeholder and the point
  const ChartReference point = member.Reference(1);
  ASSERT_GT(point.featurePlusOne, 0);
  EXPECT_EQ(member.FeatureClass(static_cast<std::uint32_t>(point.featurePlusOne - 1)), 1651);
  EXPECT_EQ(member.Node(point.element >> 8), (ChartPoint{10, 10}));
  EXPECT_EQ(WriteCellMember(m_job, runtime_test::scratchPath("missing.dcf").c_str(), "/tmp/x.qnm", 2), 1);
  EXPECT_EQ(WriteCellMember(m_job, dcf.c_str(), runtime_test::scratchPath("no/such/folder/m.qnm").c_str(), 2), 3);
}

TEST(ThinByDistance, InnerPointsCloseToTheirSegmentGo) {
  ToolHeap* heap = Tool_HeapCreate(0, 0);
  // (10, 1) and (45, 1) lie 1 from the segment joining their neighbours; (40, 0) lies 4.47 from (30, 10)-(50, 0).
  _xy_ points[] = {{0, 0}, {10, 1}, {20, 0}, {30, 10}, {40, 0}, {45, 1}, {50, 0}};
  ASSERT_EQ(ThinByDistance(heap, 7, points, 2), 5);
  const _xy_ kept[] = {{0, 0}, {20, 0}, {30, 10}, {40, 0}, {50, 0}};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(points[i], kept[i]) << i;
  _xy_ loose[] = {{0, 0}, {10, 1}, {20, 0}};
  EXPECT_EQ(ThinByDistance(heap, 3, loose, 0), 3);
  _xy_ two[] = {{0, 0}, {5, 5}};
  EXPECT_EQ(ThinByDistance(heap, 2, two, 100), 2);
  Tool_HeapDestroy(heap);
}

}  // namespace
