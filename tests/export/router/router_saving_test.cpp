// Router saving pieces: the road types of short type texts, the grid that
// cuts the router into cells with every reference renumbered, the excluded
// roads separated from the router and kept in the sub-router with their
// yard marks, and the marks cleared again.

#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "export/router/router_saving.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "appcore/export_options.h"
#include "chart/model/attr_list.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_users.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "convert/work_chart.h"
#include "export/route_index/feature_attrs.h"
#include "export/router/router_access.h"
#include "platform/bytes/byte_io.h"
#include "tests/export/route_index/router_chart_kit.h"

namespace {

using export_route::FeatureAttrIntOr;
using router_kit::RoadAttrs;

constexpr std::int16_t kCellAttr = 1677;
constexpr std::int16_t kYardRowAttr = 1662;
constexpr std::int16_t kShortTypeAttr = 300;

TEST(RoadTypeCodes, TheTableOfShortTypeTexts) {
  const std::map<std::string, int> table = {
      {"mw", 16}, {"mwl", 3}, {"tu", 19}, {"tul", 3}, {"r1", 20}, {"r1l", 3}, {"r2", 10}, {"r2l", 3}, {"r3", 11},
      {"r3l", 3}, {"bg", 4},  {"un", 4},  {"sv", 5},  {"re", 4},  {"ls", 5},  {"ta", 13}, {"rd", 13}, {"cy", 6},
      {"pd", 14}, {"fw", 14}, {"sp", 14}, {"pt", 14}, {"bw", 14}, {"rw", 14}, {"pp", 15}, {"ct", 15},
      // Anything else: exact, lower-case texts only.
      {"", 0},    {"MW", 0},  {"mw ", 0}, {"m", 0},   {"r4", 0},  {"mwll", 0}};
  for (const auto& [text, type] : table) EXPECT_EQ(RoadTypeCode(text), type) << '"' << text << '"';
}

class RouterSaving : public router_kit::RouterKit {
 protected:
  void SetUp() override {
    RouterKit::SetUp();
    router = routerChart();
  }

  ChFeature* feature(std::int32_t row) { return ch_FeatureAt(router->featureTable, row); }
  bool live(std::int32_t row) { return !ch_IsRowFree(router->featureTable, row); }
  std::int64_t attr(std::int32_t row, std::int16_t code) { return FeatureAttrIntOr(feature(row), code, -1); }
  bool has(std::int32_t row, std::int16_t code) {
    std::uint8_t type = 0;
    const ChAttrList* list = ch_GetFeatureAttrList(feature(row));
    return list != nullptr && ch_FindAttrValue(list, code, &type) != nullptr;
  }
  double real(std::int32_t row, std::int16_t code) {
    std::uint8_t type = 0;
    const std::uint8_t* data = ch_FindAttrValue(ch_GetFeatureAttrList(feature(row)), code, &type);
    return data ? platform::bytes::loadF64le(data) : -1;
  }
  std::vector<ChElementRef> refsOf(std::int32_t row) {
    const std::int32_t line = export_router::LineOf(router, row);
    if (line == 0) return {};
    const std::span<const ChElementRef> refs = export_router::LineRefsOf(router, line);
    return {refs.begin(), refs.end()};
  }
  std::int32_t straight(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    return edge(router, node(router, x0, y0), node(router, x1, y1));
  }
  static chart::model::EdgeTable edgesOf(const _chart_* chart) { return chart::model::Elements(&chart->topology).edges(); }
  chart::model::EdgeTable edges() const { return edgesOf(router); }
  chart::model::NodeTable nodes() const { return chart::model::Elements(&router->topology).nodes(); }
  std::int32_t rowCount() const { return chart::model::FeatureRows(router->featureTable).rowCount(); }
  std::vector<_xy_> pointsOf(std::int32_t e) const {
    const std::span<const _xy_> points = edges()[e].vertices();
    return {points.begin(), points.end()};
  }

  // Free node slots above the router's nodes, as merged junctions leave
  // them in the export's router, which takes freed slots again once loaded:
  // the grid's split points take these before the table grows.
  void leaveFreeNodeSlots(int count) {
    if (count == 0) return;
    router->topology.flags &= ~kConvLoadingTopologyMark;
    std::vector<std::int32_t> made;
    for (int k = 0; k < count; ++k) made.push_back(node(router, 100 + k, 100));
    for (const std::int32_t n : made) ASSERT_EQ(ch_DeleteNode(&router->topology, n), CH_OK);
  }

  _chart_* router = nullptr;
};

TEST_F(RouterSaving, GridsOfAtMostOneInnerCrossingChangeNothing) {
  const std::int32_t a = straight(0, 0, 9000, 9000);
  road(router, {a}, RoadAttrs().type(3));
  ConvUpdateChartBounds(router);
  const std::int32_t edgeSlots = edges().count();
  for (const auto& [columns, rows] : std::vector<std::pair<int, int>>{{2, 2}, {1, 9}, {9, 1}, {0, 4}, {257, 3}, {3, 257}}) {
    EXPECT_EQ(SplitRouterGrid(router, columns, rows), 0) << columns << " x " << rows;
    EXPECT_EQ(edges().count(), edgeSlots) << columns << " x " << rows;
    EXPECT_FALSE(has(0, kCellAttr)) << columns << " x " << rows;
  }
}

TEST_F(RouterSaving, RoadPointsBesideAGridLineGiveWayToTheSplitPoint) {
  // A 3 x 3 grid over (0, 0)-(9001, 9001), column lines at x 3000 and 6001;
  // a unit is 0.01 m. The road's points 0.5 m and 1 m left of the first line
  // and 2 m right of it give way, the one 5 m right of the second stays; the
  // road's own nodes stay.
  const std::int32_t from = node(router, 0, 1000), to = node(router, 8000, 1000);
  road(router, {edge(router, from, to, {{1000, 1010}, {2900, 1020}, {2950, 1000}, {3200, 1000}, {6501, 1000}})},
       RoadAttrs().type(3));
  road(router, {straight(9000, 9000, 9000, 8000)}, RoadAttrs().type(3));
  ConvUpdateChartBounds(router);
  ASSERT_EQ(router->topology.xmax, 9001);
  ASSERT_EQ(SplitRouterGrid(router, 3, 3), 0);

  std::vector<std::vector<_xy_>> pieces;
  for (const std::int32_t e : edges().liveIndices())
    if (edges()[e].box().ymin <= 2000) pieces.push_back(pointsOf(e));
  std::sort(pieces.begin(), pieces.end(), [](const auto& a, const auto& b) { return a.front().x < b.front().x; });
  const std::vector<std::vector<_xy_>> expected = {
      {{0, 1000}, {1000, 1010}, {3000, 1000}}, {{3000, 1000}, {6001, 1000}}, {{6001, 1000}, {6501, 1000}, {8000, 1000}}};
  ASSERT_EQ(pieces.size(), expected.size());
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    ASSERT_EQ(pieces[k].size(), expected[k].size()) << "piece " << k;
    for (std::size_t v = 0; v < pieces[k].size(); ++v) {
      EXPECT_EQ(pieces[k][v].x, expected[k][v].x) << "piece " << k << " point " << v;
      EXPECT_EQ(pieces[k][v].y, expected[k][v].y) << "piece " << k << " point " << v;
    }
  }
}

// A road that crosses a grid line 1.24 m from a junction (a node, which
// stays): its split point moves along the line to the point spacing (3.5 m)
// from the junction, and each piece keeps its cell. The grid is 3 x 3 over
// (0, 0)-(9001, 9001); a unit is 0.01 m. So also where the node table has
// free slots, which the split point's node takes: a split point told by its
// index alone stayed beside the junction there, too close to it.
TEST_F(RouterSaving, SplitPointsBesideAJunctionMoveAlongTheirGridLine) {
  for (const int freeSlots : {0, 12}) {
    SCOPED_TRACE(testing::Message() << freeSlots << " free node slots");
    if (freeSlots != 0) router = routerChart(47.0, 47.0, "router-with-free-slots.dcf");
    const std::int32_t junction = node(router, 2900, 1000);
    const std::int32_t far = node(router, 5000, 1500);
    const std::int32_t crossing = road(router, {edge(router, junction, far)}, RoadAttrs().type(3));
    road(router, {edge(router, node(router, 0, 1000), junction)}, RoadAttrs().type(3));
    road(router, {edge(router, junction, node(router, 2900, 2000))}, RoadAttrs().type(3));
    road(router, {straight(9000, 9000, 9000, 8000)}, RoadAttrs().type(3));
    leaveFreeNodeSlots(freeSlots);
    ConvUpdateChartBounds(router);
    ASSERT_EQ(SplitRouterGrid(router, 3, 3), 0);

    // The road's pieces: from the junction to the split point and on.
    std::vector<std::vector<_xy_>> pieces;
    for (const ChElementRef ref : refsOf(crossing)) pieces.push_back(pointsOf(chRefIndex(ref)));
    for (std::int32_t row = 0; row < rowCount(); ++row) {
      if (!live(row) || row == crossing || attr(row, 17508) != 3) continue;
      for (const ChElementRef ref : refsOf(row)) {
        const std::vector<_xy_> points = pointsOf(chRefIndex(ref));
        if (points.front().x == 3000 || points.back().x == 3000) pieces.push_back(points);
      }
    }
    ASSERT_EQ(pieces.size(), 2u);
    std::sort(pieces.begin(), pieces.end(), [](const auto& a, const auto& b) { return a.front().x < b.front().x; });
    EXPECT_EQ(pieces[0].front().x, 2900);
    EXPECT_EQ(pieces[0].front().y, 1000);
    const _xy_ split = pieces[0].back();
    EXPECT_EQ(split.x, 3000) << "on its grid line";
    EXPECT_EQ(split.y, 1250) << "the nearest place at the spacing from the junction";
    EXPECT_EQ(pieces[1].front().x, split.x);
    EXPECT_EQ(pieces[1].front().y, split.y);
    EXPECT_EQ(pieces[1].back().x, 5000);
  }
}

// A road that runs out to a tip 0.1 m across a grid line and back: the line
// cuts it twice at one place, one node. The tip's piece, its point gone
// beside the split, would be a loop of two equal points on that node (the
// checker's "too equal points"); the road passes the node without it. The
// grid is 3 x 3 over (0, 0)-(9001, 9001); a unit is 0.01 m.
TEST_F(RouterSaving, ARoadsTipJustAcrossAGridLineLeavesNoEmptyLoop) {
  road(router,
       {edge(router, node(router, 1000, 1500), node(router, 1000, 2500), {{2900, 1500}, {3010, 1505}, {2900, 1510}})},
       RoadAttrs().type(3));
  road(router, {straight(0, 0, 0, 500)}, RoadAttrs().type(3));
  road(router, {straight(9000, 9000, 9000, 8000)}, RoadAttrs().type(3));
  ConvUpdateChartBounds(router);
  ASSERT_EQ(router->topology.xmax, 9001);
  ASSERT_EQ(SplitRouterGrid(router, 3, 3), 0);

  for (const std::int32_t e : edges().liveIndices()) {
    const std::vector<_xy_> points = pointsOf(e);
    for (std::size_t k = 1; k < points.size(); ++k)
      EXPECT_FALSE(points[k].x == points[k - 1].x && points[k].y == points[k - 1].y)
          << "edge " << e << " repeats (" << points[k].x << ", " << points[k].y << ")";
  }
  // The road passes the split node: two edges meet there, one from each side.
  std::vector<std::int32_t> atLine;
  for (const std::int32_t e : edges().liveIndices()) {
    const chart::model::EdgeRow r = edges()[e];
    EXPECT_NE(r.beginNode(), r.endNode()) << "edge " << e << " is a loop";
    for (const std::int32_t n : {r.beginNode(), r.endNode()})
      if (nodes()[n].position().x == 3000 && nodes()[n].position().y > 1400 && nodes()[n].position().y < 1600)
        atLine.push_back(e);
  }
  EXPECT_EQ(atLine.size(), 2u);
}

// The router's inner points keep the point spacing (3.5 m; a unit is
// 0.01 m): a point closer to the last one kept or to the edge's end goes, a
// run of close points goes down to those the spacing allows, and the nodes
// stay even when they lie closer together.
TEST_F(RouterSaving, InnerPointsKeepTheRouterPointSpacing) {
  const struct {
    const char* name;
    std::vector<_xy_> inner;
    std::vector<_xy_> kept;
  } cases[] = {
      {"a point 0.6 m after the begin node", {{60, 0}, {1000, 0}}, {{1000, 0}}},
      {"a point 1 m before the end node", {{1000, 0}, {1900, 0}}, {{1000, 0}}},
      {"a run 1 m apart", {{400, 0}, {500, 0}, {600, 0}, {700, 0}, {800, 0}, {900, 0}}, {{400, 0}, {800, 0}}},
      {"points 2 m apart across both axes", {{500, 0}, {600, 100}, {1000, 0}}, {{500, 0}, {1000, 0}}},
      {"points at the spacing", {{350, 0}, {700, 0}, {1650, 0}}, {{350, 0}, {700, 0}, {1650, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    const std::int32_t e = edge(router, node(router, 0, 0), node(router, 2000, 0), c.inner);
    road(router, {e}, RoadAttrs().type(3));
    const std::int32_t near = edge(router, node(router, 5000, 0), node(router, 5100, 0));  // two nodes 1 m apart
    road(router, {near}, RoadAttrs().type(3));
    EXPECT_EQ(KeepRouterPointSpacing(router), static_cast<std::int32_t>(c.inner.size() - c.kept.size()));
    const std::vector<_xy_> points = pointsOf(e);
    const std::vector<_xy_> kept(points.begin() + 1, points.end() - 1);
    ASSERT_EQ(kept.size(), c.kept.size());
    for (std::size_t k = 0; k < kept.size(); ++k) {
      EXPECT_EQ(kept[k].x, c.kept[k].x) << k;
      EXPECT_EQ(kept[k].y, c.kept[k].y) << k;
    }
    EXPECT_EQ(edges()[near].vertexCount(), 2);
  }
}

TEST_F(RouterSaving, TheGridCutsRoadsNumbersCellsAndReordersEverything) {
  // A 3 x 3 grid over the extent (0, 0)-(9001, 9001) (its high sides lie
  // outside): column lines at round(9001 / 3) = 3000 and round(18002 / 3) =
  // 6001, row lines likewise.
  const std::int32_t corner = straight(0, 0, 2000, 2000);
  road(router, {straight(9000, 9000, 9000, 100)}, RoadAttrs().type(1).cls(1));  // only in column 2
  const std::int32_t across = road(router, {straight(1000, 8000, 8000, 8000)}, RoadAttrs().type(2).cls(2));
  road(router, {corner}, RoadAttrs().type(3).cls(3));
  const std::int32_t upper = straight(500, 4000, 500, 5000);
  const std::int32_t twoCells = road(router, {straight(500, 1000, 500, 4000), upper}, RoadAttrs().type(4).cls(4));
  ConvUpdateChartBounds(router);
  ASSERT_EQ(router->topology.xmin, 0);
  ASSERT_EQ(router->topology.xmax, 9001);
  ASSERT_EQ(router->topology.ymax, 9001);
  (void)across;
  (void)twoCells;
  ASSERT_EQ(SplitRouterGrid(router, 3, 3), 0);

  // Per road type: the cells of its objects' first edges, in row order.
  std::map<std::int64_t, std::vector<double>> cells;
  std::vector<double> order;
  for (std::int32_t row = 0; row < rowCount(); ++row) {
    if (!live(row)) continue;
    cells[attr(row, 17508)].push_back(real(row, kCellAttr));
    order.push_back(real(row, kCellAttr));
    // Every line reference points at a live edge that lists this object.
    for (const ChElementRef ref : refsOf(row)) {
      const std::vector<std::int32_t> users = export_router::RowsOnEdge(router, chRefIndex(ref));
      EXPECT_NE(std::find(users.begin(), users.end(), row), users.end()) << "row " << row;
    }
  }
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << "objects in cell order";
  const std::map<std::int64_t, std::vector<double>> expected = {
      {1, {2, 1002, 2002}},  // x 9000 lies right of 6001: column 2, rows 0 to 2
      {2, {2000, 2001, 2002}},
      {3, {0}},          // inside the first cell: one object
      {4, {0, 1000}},    // cut at y 3000 into two objects
  };
  EXPECT_EQ(cells, expected);

  // Edges in cell order with their nodes and boxes moved along.
  std::vector<std::int32_t> edgeCells;
  for (std::int32_t e = 1; e < edges().count(); ++e) {
    ASSERT_TRUE(edges()[e].isLive()) << "no dead slot left, edge " << e;
    const ChExtent& box = edges()[e].box();
    edgeCells.push_back((box.xmin >= 6001 ? 2 : box.xmin >= 3000 ? 1 : 0) +
                        1000 * (box.ymin >= 6001 ? 2 : box.ymin >= 3000 ? 1 : 0));
  }
  EXPECT_TRUE(std::is_sorted(edgeCells.begin(), edgeCells.end()));
}

TEST_F(RouterSaving, CopiesOfCutRoadsAreNumberedOnFromTheLargestUserValue) {
  // A 3 x 3 grid (column lines at 3000 and 6001): one road crosses a column
  // line, one both, one none; three copies in all. In a table that numbers
  // its new rows (a router's own does not), numbered and the first row's
  // value then raised above all, each copy takes a value of its own after
  // it, and the roads keep theirs.
  road(router, {straight(9000, 9000, 9000, 8000)}, RoadAttrs().type(1));
  road(router, {straight(1000, 1000, 4000, 1000)}, RoadAttrs().type(2));
  road(router, {straight(1000, 5000, 8000, 5000)}, RoadAttrs().type(3));
  ConvUpdateChartBounds(router);
  ChFeatureTable* table = router->featureTable;
  table->flags &= ~kChTableNoUserValues;
  ASSERT_GT(ch_NumberFeatures(table), 0);
  const std::uint32_t largest = ch_NextUserValue(table) + 100;
  ASSERT_EQ(ch_SetFeatureUserValue(feature(0), table, largest), 0);
  ASSERT_EQ(SplitRouterGrid(router, 3, 3), 0);

  std::multiset<std::uint32_t> values;
  for (const std::int32_t row : export_router::LiveRows(table)) values.insert(ch_GetFeatureUserValue(table, row));
  EXPECT_EQ(values, (std::multiset<std::uint32_t>{2, 3, largest, largest + 1, largest + 2, largest + 3}));
}

TEST_F(RouterSaving, ObjectsAndEdgesOfOneCellKeepTheirOrder) {
  // Cell 2002 comes first, then three short roads and a diagonal in cell 0,
  // neither order nor position sorted: the reordering moves cell 0 ahead
  // and keeps what lies in it as it was.
  road(router, {straight(9000, 9000, 9000, 8000)}, RoadAttrs().type(1));
  for (const auto& [x, type] : std::vector<std::pair<std::int32_t, int>>{{300, 7}, {100, 5}, {200, 6}})
    road(router, {straight(x, 100, x, 200)}, RoadAttrs().type(type));
  road(router, {straight(0, 0, 2000, 2000)}, RoadAttrs().type(3));
  ConvUpdateChartBounds(router);
  ASSERT_EQ(SplitRouterGrid(router, 3, 3), 0);

  std::vector<std::int64_t> types;
  for (std::int32_t row = 0; row < rowCount(); ++row)
    if (live(row)) types.push_back(attr(row, 17508));
  EXPECT_EQ(types, (std::vector<std::int64_t>{7, 5, 6, 3, 1}));
  std::vector<std::int32_t> lowX;
  for (const std::int32_t e : edges().liveIndices()) lowX.push_back(edges()[e].box().xmin);
  EXPECT_EQ(lowX, (std::vector<std::int32_t>{300, 100, 200, 0, 9000}));
}

TEST_F(RouterSaving, WithoutCellMarksTheGridCutsAndOrdersAlike) {
  // The same roads in two charts, one split with cell marks and one without:
  // the same objects, lines and edges in the same order, only the marks differ.
  _chart_* unmarked = routerChart(47.0, 47.0, "unmarked.dcf");
  for (_chart_* chart : {router, unmarked}) {
    const auto line = [&](std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
      return edge(chart, node(chart, x0, y0), node(chart, x1, y1));
    };
    road(chart, {line(9000, 9000, 9000, 100)}, RoadAttrs().type(1).cls(1));
    road(chart, {line(1000, 8000, 8000, 8000)}, RoadAttrs().type(2).cls(2));
    road(chart, {line(0, 0, 2000, 2000)}, RoadAttrs().type(3).cls(3));
    road(chart, {line(500, 1000, 500, 4000), line(500, 4000, 500, 5000)}, RoadAttrs().type(4).cls(4));
    road(chart, {line(100, 8900, 8900, 100)}, RoadAttrs().type(5).dir(export_route::kDirectionAlong));
    ConvUpdateChartBounds(chart);
  }
  ASSERT_EQ(SplitRouterGrid(router, 3, 3), 0);
  ASSERT_EQ(SplitRouterGrid(unmarked, 3, 3, false), 0);

  ASSERT_EQ(chart::model::FeatureRows(unmarked->featureTable).rowCount(), rowCount());
  std::int32_t marked = 0;
  for (std::int32_t row = 0; row < rowCount(); ++row) {
    const ChFeature* a = ch_FeatureAt(router->featureTable, row);
    const ChFeature* b = ch_FeatureAt(unmarked->featureTable, row);
    EXPECT_EQ(ch_IsRowFree(router->featureTable, row), ch_IsRowFree(unmarked->featureTable, row)) << row;
    if (ch_IsRowFree(router->featureTable, row)) continue;
    EXPECT_EQ(FeatureAttrIntOr(a, 17508, -1), FeatureAttrIntOr(b, 17508, -1)) << row;
    EXPECT_EQ(export_router::LineOf(router, row), export_router::LineOf(unmarked, row)) << row;
    std::uint8_t type = 0;
    if (ch_FindAttrValue(ch_GetFeatureAttrList(a), kCellAttr, &type)) ++marked;
    EXPECT_EQ(ch_FindAttrValue(ch_GetFeatureAttrList(b), kCellAttr, &type), nullptr) << row;
  }
  EXPECT_GT(marked, 5);
  const chart::model::EdgeTable one = edges(), other = edgesOf(unmarked);
  ASSERT_EQ(other.count(), one.count());
  for (std::int32_t e = 1; e < one.count(); ++e) {
    const std::span<const _xy_> a = one[e].vertices(), b = other[e].vertices();
    EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end())) << e;
  }
}

TEST_F(RouterSaving, GridLinesOfAnExtentWiderThanTheIntegerRangeStayInside) {
  // 4e9 units wide: the second column line lies 2.67e9 units right of the
  // low side, an offset no int32 holds.
  road(router, {straight(-2000000000, 0, 2000000000, 0)}, RoadAttrs().type(3));
  road(router, {straight(-2000000000, 3000, -2000000000, 6000)}, RoadAttrs().type(3));
  ConvUpdateChartBounds(router);
  const std::int32_t xmin = router->topology.xmin, xmax = router->topology.xmax;
  ASSERT_EQ(SplitRouterGrid(router, 3, 3), 0);
  std::set<std::int32_t> splitAt;
  for (const std::int32_t e : edges().liveIndices()) {
    if (edges()[e].box().ymax != 0) continue;
    for (const _xy_& point : edges()[e].vertices()) splitAt.insert(point.x);
  }
  ASSERT_EQ(splitAt.size(), 4u) << "the road cut by both column lines";
  const std::vector<std::int32_t> xs(splitAt.begin(), splitAt.end());
  const double third = (double(xmax) - xmin) / 3;
  EXPECT_NEAR(xs[1], xmin + third, 1.0);
  EXPECT_NEAR(xs[2], xmin + 2 * third, 1.0);
}

TEST_F(RouterSaving, LongZigZagAndStraightRoadsAreCutIntoOnePieceACell) {
  // A road of 1,000 points zig-zagging 11 m up and down crosses every row
  // line at every step (about 7,000 cuts, each growing the road by an edge);
  // a straight road of 2,500 points along the bottom crosses every column
  // line once.
  std::vector<_xy_> zigZag, straightPoints;
  for (std::int32_t k = 1; k < 999; ++k) zigZag.push_back({k * 1100, 100 + (k % 2) * 1100});
  for (std::int32_t k = 1; k < 2499; ++k) straightPoints.push_back({k * 440, 0});
  road(router, {edge(router, node(router, 0, 100), node(router, 999 * 1100, 100 + 1100), zigZag)},
       RoadAttrs().type(3));
  road(router, {edge(router, node(router, 0, 0), node(router, 2499 * 440, 0), straightPoints)}, RoadAttrs().type(3));
  ConvUpdateChartBounds(router);
  const ChTopology& topology = router->topology;
  const std::int32_t xmin = topology.xmin, ymin = topology.ymin, xmax = topology.xmax, ymax = topology.ymax;
  ASSERT_EQ(SplitRouterGrid(router, 8, 8), 0);

  const auto column = [&](double x) { return static_cast<int>((x - xmin) * 8 / (double(xmax) - xmin)); };
  const auto row = [&](double y) { return static_cast<int>((y - ymin) * 8 / (double(ymax) - ymin)); };
  std::int32_t pieces = 0;
  for (const std::int32_t e : edges().liveIndices()) {
    const ChExtent& box = edges()[e].box();
    ++pieces;
    // Both corners in one cell, allowing for the rounding of the split point.
    const double midX = (double(box.xmin) + box.xmax) / 2, midY = (double(box.ymin) + box.ymax) / 2;
    EXPECT_LE(column(box.xmax - 1) - column(box.xmin + 1), 0) << "edge " << e << " at " << midX << ", " << midY;
    EXPECT_LE(row(box.ymax - 1) - row(box.ymin + 1), 0) << "edge " << e << " at " << midX << ", " << midY;
  }
  EXPECT_GT(pieces, 7 * 950) << "every zig-zag step crosses the seven row lines";
}

TEST_F(RouterSaving, ShortRoadsAcrossAnyOneGridLineAreCutThereAndTheOthersStayWhole) {
  // A 4 x 4 grid over (0, 0)-(9001, 9001): lines at 2250, 4501 and 6751 both
  // ways. Short roads cross each line once (first, middle, last; columns and
  // rows), two lines at a corner, or none; one ends on a line, one runs
  // along a row line.
  const std::vector<std::pair<_xy_, _xy_>> crossing = {
      {{2200, 500}, {2300, 600}},   {{4450, 8000}, {4550, 8000}}, {{6700, 3000}, {6800, 3100}},
      {{500, 2200}, {600, 2300}},   {{8000, 4450}, {8000, 4550}}, {{3000, 6700}, {3100, 6800}},
      {{4450, 6700}, {4550, 6800}}, {{100, 100}, {8900, 8900}}};
  const std::vector<std::pair<_xy_, _xy_>> whole = {
      {{300, 100}, {400, 300}}, {{4600, 4600}, {6700, 6700}}, {{4400, 300}, {4501, 300}}, {{7000, 6751}, {7500, 6751}}};
  for (const auto& [from, to] : crossing) road(router, {straight(from.x, from.y, to.x, to.y)}, RoadAttrs().type(3));
  for (const auto& [from, to] : whole) road(router, {straight(from.x, from.y, to.x, to.y)}, RoadAttrs().type(3));
  road(router, {straight(0, 0, 9000, 0), straight(9000, 0, 9000, 9000)}, RoadAttrs().type(3));
  ConvUpdateChartBounds(router);
  ASSERT_EQ(router->topology.xmax, 9001);
  ASSERT_EQ(SplitRouterGrid(router, 4, 4), 0);

  const std::int32_t lines[] = {2250, 4501, 6751};
  const auto straddles = [&](std::int32_t low, std::int32_t high) {
    return std::any_of(std::begin(lines), std::end(lines), [&](std::int32_t at) { return low < at && at < high; });
  };
  std::multiset<std::pair<std::int32_t, std::int32_t>> lowCorners;
  for (const std::int32_t e : edges().liveIndices()) {
    const ChExtent& box = edges()[e].box();
    EXPECT_FALSE(straddles(box.xmin, box.xmax) || straddles(box.ymin, box.ymax))
        << "edge " << e << " from " << box.xmin << ", " << box.ymin << " to " << box.xmax << ", " << box.ymax;
    lowCorners.insert({box.xmin, box.ymin});
  }
  for (const auto& [from, to] : whole)
    EXPECT_EQ(lowCorners.count({std::min(from.x, to.x), std::min(from.y, to.y)}), 1u) << from.x << ", " << from.y;
}

TEST_F(RouterSaving, RowsOnAnEdgeAreAllItsUsersHoweverMany) {
  // An edge under 70 roads (more than the stack buffer holds) and one under two.
  const std::int32_t busy = straight(0, 0, 1000, 0), quiet = straight(0, 100, 1000, 100);
  for (int k = 0; k < 70; ++k) road(router, {busy}, RoadAttrs().type(3));
  road(router, {quiet}, RoadAttrs().type(4));
  road(router, {quiet, busy}, RoadAttrs().type(5));
  for (const auto& [edge, count] : {std::pair{busy, 71u}, std::pair{quiet, 2u}}) {
    std::vector<std::int32_t> all;
    if (std::uint32_t* users = ch_GetElementFeatures(router, kChKindEdge, edge)) {
      all.assign(users + 1, users + 1 + users[0]);
      Tool_HeapFree(Tool_ProcessHeap(), users);
    }
    EXPECT_EQ(all.size(), count) << edge;
    EXPECT_EQ(export_router::RowsOnEdge(router, edge), all) << edge;
  }
}

TEST_F(RouterSaving, NoPassageLinesLengthenedByTheGridKeepTheirTurn) {
  // Two roads meet at (4000, 4000) and a No Passage line forbids the turn;
  // the column line at 3000 cuts the first road's edge. With free node
  // slots the split point's node takes one of them, below the old count.
  for (const int freeSlots : {0, 12}) {
    SCOPED_TRACE(testing::Message() << freeSlots << " free node slots");
    if (freeSlots != 0) router = routerChart(47.0, 47.0, "router-with-free-slots.dcf");
    const std::int32_t meet = node(router, 4000, 4000);
    const std::int32_t west = edge(router, node(router, 1000, 4000), meet);
    const std::int32_t north = edge(router, meet, node(router, 4000, 8000));
    road(router, {west}, RoadAttrs().type(3));
    road(router, {north}, RoadAttrs().type(3));
    noPassage(router, west, north);
    straight(0, 0, 9000, 9000);
    road(router, {edges().count() - 1}, RoadAttrs().type(5));
    leaveFreeNodeSlots(freeSlots);
    ConvUpdateChartBounds(router);
    ASSERT_EQ(SplitRouterGrid(router, 3, 3), 0);
    bool found = false;
    for (std::int32_t row = 0; row < rowCount(); ++row) {
      if (!live(row) || attr(row, 1651) != 4) continue;
      found = true;
      const std::vector<ChElementRef> refs = refsOf(row);
      ASSERT_EQ(refs.size(), 2u) << "the part of the line around the turn";
      const chart::model::EdgeRow first = edges()[chRefIndex(refs[0])];
      const std::int32_t farNode = (refs[0] & kChRefReversed) ? first.beginNode() : first.endNode();
      const _xy_ at = nodes()[farNode].position();
      EXPECT_EQ(std::make_pair(at.x, at.y), std::make_pair(4000, 4000)) << "the first reference reaches the junction";
    }
    EXPECT_TRUE(found);
  }
}

class ExcludedRoadsTest : public RouterSaving {
 protected:
  // A main road (type 3) from (0, 0) to (1000, 0); excluded roads are of type
  // 14 unless told.
  void SetUp() override {
    RouterSaving::SetUp();
    origin = node(router, 0, 0);
    junction = node(router, 1000, 0);
    mainEdge = edge(router, origin, junction);
    mainRoad = road(router, {mainEdge}, RoadAttrs().type(3));
  }

  std::int32_t excludedRoad(std::vector<std::int32_t> edges, int type = kExcluded) {
    return road(router, edges, RoadAttrs().type(type));
  }
  int separate(std::uint32_t options) {
    return SeparateExcludedRoads(m_job, {2, 0x100 | kExcluded, 8}, router, 1252, options);
  }
  std::vector<std::int32_t> liveRows() { return export_router::LiveRows(router->featureTable); }

  static constexpr int kExcluded = 14;
  std::int32_t origin = 0, junction = 0, mainEdge = 0, mainRoad = 0;
};

TEST_F(ExcludedRoadsTest, TheRouterDropsThemButKeepsYardPassages) {
  // A named excluded road of two edges from the junction: cut into two
  // single-edge objects, both deleted, its name lost once.
  const std::int32_t far = node(router, 3000, 0);
  const std::int32_t middle = node(router, 2000, 0);
  const std::int32_t named = excludedRoad({edge(router, junction, middle), edge(router, middle, far)});
  builder(router).setText(named, 102, "Yard Lane");
  builder(router).setText(named, 148, "#");
  builder(router).setText(named, kShortTypeAttr, "pd");
  // A yard passage: its edge is shared with a No Passage line that goes on to
  // the main road.
  const std::int32_t gate = node(router, 0, 1000);
  const std::int32_t yard = edge(router, gate, origin);
  const std::int32_t passage = excludedRoad({yard});
  noPassage(router, yard, mainEdge);
  // An excluded road reachable from the passage only through another No
  // Passage line: promoted in a second round.
  const std::int32_t back = edge(router, node(router, 0, 2000), gate);
  const std::int32_t secondPassage = excludedRoad({back});
  noPassage(router, back, yard);

  EXPECT_EQ(separate(export_options::kExcludeRoadClasses), 2);
  EXPECT_TRUE(live(mainRoad));
  EXPECT_TRUE(live(passage));
  EXPECT_TRUE(live(secondPassage));
  EXPECT_EQ(attr(passage, 17508), kExcluded) << "the type given back";
  EXPECT_EQ(attr(secondPassage, 17508), kExcluded);
  EXPECT_FALSE(live(named));
  EXPECT_EQ(ch_FeatureCount(router->featureTable), 5);
  EXPECT_EQ(printed(), std::vector<std::string>{
                           "* warning: 1 excluded roads lost for address search (e.g. Yard Lane)"});
  for (const std::int32_t row : liveRows()) EXPECT_FALSE(has(row, kShortTypeAttr)) << row;
}

TEST_F(ExcludedRoadsTest, TheSubRouterKeepsThemWithYardMarks) {
  const std::int32_t east = node(router, 2000, 0), west = node(router, -1000, 0);
  // Begin node at the junction, end node free: the end touches no main road.
  const std::int32_t fromJunction = excludedRoad({edge(router, junction, east)});
  // End node at the origin: the begin node touches none.
  const std::int32_t toOrigin = excludedRoad({edge(router, west, origin)});
  // Both ends on main roads.
  const std::int32_t left = node(router, 0, 500), right = node(router, 1000, 500);
  road(router, {edge(router, origin, left)}, RoadAttrs().type(3));
  road(router, {edge(router, junction, right)}, RoadAttrs());  // no type: a main road too
  const std::int32_t both = excludedRoad({edge(router, left, right)});
  // Far from every main road.
  const std::int32_t alone = excludedRoad({edge(router, node(router, 5000, 5000), node(router, 6000, 5000))});
  // A yard passage (promoted): leaves the sub-router.
  const std::int32_t yard = edge(router, node(router, 0, -1000), origin);
  const std::int32_t passage = excludedRoad({yard});
  const std::int32_t np = noPassage(router, yard, mainEdge);
  // Type 8 with a short type text, one known, one not.
  const std::int32_t known = excludedRoad({edge(router, node(router, 7000, 0), node(router, 8000, 0))}, 8);
  builder(router).setText(known, kShortTypeAttr, "mwl");
  const std::int32_t unknown = excludedRoad({edge(router, node(router, 7000, 100), node(router, 8000, 100))}, 8);
  builder(router).setText(unknown, kShortTypeAttr, "zz");

  EXPECT_GT(separate(0), 0);
  EXPECT_FALSE(live(mainRoad));
  EXPECT_FALSE(live(passage)) << "a yard passage belongs to the router";
  EXPECT_TRUE(live(np));
  struct Expect {
    const char* label;
    std::int32_t row;
    std::int64_t mark;
  } cases[] = {
      {"end node free", fromJunction, 20111103 - 1},
      {"begin node free", toOrigin, 20111103 - 2},
      {"both on main roads", both, 20111103},
      {"far from main roads", alone, -1},
  };
  for (const Expect& c : cases) {
    ASSERT_TRUE(live(c.row)) << c.label;
    EXPECT_EQ(attr(c.row, 147), c.mark) << c.label;
    EXPECT_EQ(has(c.row, kYardRowAttr), c.mark >= 0) << c.label;
    if (c.mark >= 0) {
      EXPECT_EQ(real(c.row, kYardRowAttr), c.row) << c.label;
    }
  }
  EXPECT_EQ(attr(known, 17508), 3) << "mwl";
  EXPECT_EQ(attr(unknown, 17508), 8) << "an unknown text leaves type 8";
  for (const std::int32_t row : liveRows()) EXPECT_FALSE(has(row, kShortTypeAttr)) << row;
  EXPECT_EQ(liveRows(), (std::vector<std::int32_t>{fromJunction, toOrigin, both, alone, np, known, unknown}));

  // The marks cleared: 147 and 1662 with the street name and tag; objects
  // without a mark keep theirs.
  builder(router).setText(fromJunction, 102, "Kept?");
  builder(router).setText(fromJunction, 148, "#");
  builder(router).setText(alone, 102, "Alone");
  ClearYardMarks(router);
  for (const std::int16_t code : {147, 1662, 102, 148}) EXPECT_FALSE(has(fromJunction, code)) << code;
  EXPECT_FALSE(has(toOrigin, 147));
  EXPECT_TRUE(has(alone, 102));
}

// The work of separating excluded roads (rows the router's table walks)
// grows with the roads: a walk of the whole table for each road split off
// or deleted made the main job's router saving grow with the square of
// the map.
TEST_F(RouterSaving, SeparatingExcludedRoadsGrowsWithTheRoads) {
  const auto rowsVisited = [&](std::int32_t roads) {
    _chart_* chart = routerChart(47.0, 47.0, roads == 1500 ? "small.dcf" : "large.dcf");
    for (std::int32_t k = 0; k < roads; ++k) {
      const std::int32_t y = 1000 * (k % 50), x = 3000 * (k / 50);
      const std::int32_t a = node(chart, x, y), b = node(chart, x + 1000, y), c = node(chart, x + 2000, y);
      road(chart, {edge(chart, a, b)}, RoadAttrs().type(3));
      road(chart, {edge(chart, b, c), edge(chart, c, node(chart, x + 2000, y + 500))}, RoadAttrs().type(14));
    }
    const std::uint64_t before = chart->featureTable->rowsVisited;
    EXPECT_EQ(SeparateExcludedRoads(m_job, {14}, chart, 1252, export_options::kExcludeRoadClasses), 2 * roads);
    EXPECT_EQ(ch_FeatureCount(chart->featureTable), roads);
    return static_cast<double>(chart->featureTable->rowsVisited - before);
  };
  const double small = rowsVisited(1500), large = rowsVisited(3000);
  EXPECT_LE(large, 2.5 * small) << small << " rows walked for 1500 excluded roads, " << large << " for 3000";
}

}  // namespace
