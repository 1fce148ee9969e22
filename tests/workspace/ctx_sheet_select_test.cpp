// The document's selection and its element tests, through test views.

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "chart/geometry/spatial_search.h"
#include "chart/model/cross_refs.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/index_build.h"
#include "chart/model/element_edit.h"
#include "support/tool/tool_heap.h"
#include "tests/platform/gdi/support/recording_dc.h"
#include "chart/model/topology.h"
#include "support/geodesy/geographic_grid.h"
#include "tests/workspace/workspace_fixture.h"
#include "workspace/ctx_sheet_doc.h"

namespace {

using workspace_test::TestSheetView;
using workspace_test::WorkspaceTest;

// A document with one chart of two nodes joined by an edge of three vertices.
class SelectionTest : public WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    ASSERT_EQ(m_document.CreateDefaultView(), 1);
    GeodProjection projection;
    Geod_InitNoProjection(0, 0, 1000, 1, 1000, 1, 50000, 1, "W84", &projection);
    m_chart = Load_OpenChart("elements", &projection, 0, workspace_test::freesChartContentOnClose());
    ASSERT_EQ(ch_InitEmptyTopology(&m_chart->topology, 0, 0, 4, 4, 4, 4, 0), 0);
    ChTopology* topology = &m_chart->topology;
    ASSERT_EQ(ch_CreateNode(topology, &m_nodeA, {10000, 59000}), 0);
    ASSERT_EQ(ch_CreateNode(topology, &m_nodeB, {10100, 59100}), 0);
    const _xy_ middle{10050, 59020};
    ASSERT_EQ(ch_CreateEdge(topology, &m_edge, m_nodeA, m_nodeB, 1, &middle, nullptr), 0);
    ASSERT_EQ(m_document.AddChart(m_chart, nullptr), 1);
    m_document.SetActiveChart(m_chart);
    m_view.SetDocument(&m_document);
  }
  void TearDown() override {
    m_view.SetDocument(nullptr);
    m_document.ShutdownContexts();
    WorkspaceTest::TearDown();
  }

  CtxSheetDoc m_document;
  TestSheetView m_view;
  _chart_* m_chart = nullptr;
  std::int32_t m_nodeA = 0, m_nodeB = 0, m_edge = 0;
};

TEST_F(SelectionTest, ElementsExistWhileTheirRecordsLive) {
  const struct {
    int type, index, sub;
    int exists;
  } cases[] = {
      {kElemNode, 1, 0, 1},          {kElemNode, 0, 0, 0},          {kElemNode, 3, 0, 0},
      {kElemEdge, 1, 0, 1},          {kElemConnectedEdge, 1, 0, 1}, {kElemEdge3D, 1, 0, 1},
      {kElemEdge, 2, 0, 0},          {kElemEdgeVertex, 1, 0, 1},    {kElemEdgeVertex, 1, 2, 1},
      {kElemEdgeVertex, 1, 3, 0},    {kElemEdgeVertex, 1, -1, 0},   {kElemContour, 1, 0, 0},
      {kElemArea, 1, 0, 0},          {kElemFeature, 0, 0, 0},       {kElemFeatureObject, 0, 0, 0},
      {16, 1, 0, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(m_document.ElementExists(c.type, c.index, c.sub, nullptr), c.exists) << c.type << " " << c.index;
  // A dead record is gone.
  m_chart->topology.tables->nodes.records[m_nodeB].flags &= ~kChNodeLive;
  EXPECT_EQ(m_document.ElementExists(kElemNode, m_nodeB, 0, m_chart), 0);
  m_chart->topology.tables->nodes.records[m_nodeB].flags |= kChNodeLive;
  EXPECT_EQ(m_document.ElementExists(kElemNode, m_nodeB, 0, nullptr), 1);
  m_document.SetActiveChart(nullptr);
  EXPECT_EQ(m_document.ElementExists(kElemNode, m_nodeB, 0, nullptr), 0);  // no chart at hand
}

TEST_F(SelectionTest, TheSelectionIsSearchedFromItsLastEntry) {
  EXPECT_EQ(m_document.AddSelection(kElemNode, m_nodeA, 0, nullptr, nullptr), 0);
  EXPECT_EQ(m_document.AddSelection(kElemEdge, m_edge, 0, nullptr, nullptr), 1);
  EXPECT_EQ(m_document.AddSelection(kElemNode, m_nodeA, 0, nullptr, m_chart), 2);
  EXPECT_EQ(m_document.FindSelection(kElemNode, m_nodeA, 0, &m_chart->topology, m_chart), 2);
  EXPECT_EQ(m_document.FindSelection(kElemEdge, m_edge, 0, nullptr, nullptr), 1);
  EXPECT_EQ(m_document.FindSelection(kElemEdge, m_edge, 1, nullptr, nullptr), -1);
  EXPECT_EQ(m_document.GetSelection(1).topology, &m_chart->topology);  // the chart's own by default
  EXPECT_EQ(m_document.GetSelection(1).chart, m_chart);
  m_document.RemoveSelectionMatching(kElemNode, m_nodeA, 0, nullptr, nullptr);
  ASSERT_EQ(m_document.GetSelectionCount(), 2);
  EXPECT_EQ(m_document.GetSelection(0).type, kElemNode);
  EXPECT_EQ(m_document.GetSelection(1).type, kElemEdge);
}

TEST_F(SelectionTest, RemovingSelectionsSortsIgnoresStrayIndicesAndRepaintsOnce) {
  m_document.SetInvertingHighlights(0);
  for (int vertex = 0; vertex < 4; ++vertex) m_document.AddSelection(kElemEdgeVertex, m_edge, vertex, nullptr, nullptr);
  m_view.repaints = 0;
  const int indices[] = {3, 0, 9, 0};
  m_document.RemoveSelections(4, indices);
  ASSERT_EQ(m_document.GetSelectionCount(), 2);
  EXPECT_EQ(m_document.GetSelection(0).subIndex, 1);
  EXPECT_EQ(m_document.GetSelection(1).subIndex, 2);
  EXPECT_EQ(m_view.repaints, 1);
  m_document.ClearSelection(1);
  EXPECT_EQ(m_document.GetSelectionCount(), 0);
  EXPECT_EQ(m_view.repaints, 2);
  m_document.ClearSelection(1);  // nothing to clear: no repaint
  EXPECT_EQ(m_view.repaints, 2);
}

TEST_F(SelectionTest, InInvertingModeSelectionChangesNeverRepaint) {
  m_document.AddSelection(kElemNode, m_nodeA, 0, nullptr, nullptr);
  m_document.AddSelection(kElemEdge, m_edge, 0, nullptr, nullptr);
  m_view.repaints = 0;
  m_document.RemoveSelection(0);
  m_document.ClearSelection(1);
  EXPECT_EQ(m_document.GetSelectionCount(), 0);
  EXPECT_EQ(m_view.repaints, 0);
}

TEST_F(SelectionTest, SelectionEntriesOfARemovedChartGo) {
  m_document.AddSelection(kElemNode, m_nodeA, 0, nullptr, nullptr);
  ASSERT_EQ(m_document.RemoveChart(m_chart), 1);
  EXPECT_EQ(m_document.GetSelectionCount(), 0);
}

TEST_F(SelectionTest, ShowElementCentresPointsAndZoomsToLines) {
  const auto centreShows = [&](int x, int y) {
    _xy_ chartPoint{x, y};
    m_document.PushChartTransform(m_chart);
    _xy_ view;
    const int converted = m_document.ProjectPointInt(chartPoint, view);
    m_document.PopChartTransform();
    return converted && std::abs(view.x - 200) <= 1 && std::abs(view.y - 150) <= 1;
  };
  EXPECT_NE(m_document.ShowElement(kElemNode, m_nodeB, 0, nullptr), 0);
  EXPECT_TRUE(centreShows(10100, 59100));
  EXPECT_NE(m_document.ShowElement(kElemEdgeVertex, m_edge, 1, nullptr), 0);
  EXPECT_TRUE(centreShows(10050, 59020));
  const double scale = m_document.GetScale();
  EXPECT_NE(m_document.ShowElement(kElemEdge, m_edge, 0, nullptr), 0);
  EXPECT_NE(m_document.GetScale(), scale);  // zoomed to the edge's box
  EXPECT_EQ(m_document.ShowElement(kElemNode, 7, 0, nullptr), 0);
  EXPECT_EQ(m_document.ShowElement(kElemArea, 1, 0, nullptr), 0);

  // An edge of one unit is centred on, not zoomed to.
  std::int32_t a = 0, b = 0, tiny = 0;
  ASSERT_EQ(ch_CreateNode(&m_chart->topology, &a, {10500, 59500}), 0);
  ASSERT_EQ(ch_CreateNode(&m_chart->topology, &b, {10501, 59501}), 0);
  ASSERT_EQ(ch_CreateEdge(&m_chart->topology, &tiny, a, b, 0, nullptr, nullptr), 0);
  const double before = m_document.GetScale();
  EXPECT_NE(m_document.ShowElement(kElemEdge, tiny, 0, nullptr), 0);
  EXPECT_DOUBLE_EQ(m_document.GetScale(), before);
  EXPECT_TRUE(centreShows(10500, 59500));
}

// Places the chart point at the view pixel, the scale kept.
void placeAt(CtxSheetDoc& document, _chart_* chart, _xy_ chartPoint, int x, int y) {
  document.PushChartTransform(chart);
  _xy_ view;
  document.ChartToView(&chartPoint, &view, 1);
  document.PopChartTransform();
  GeodGeoPoint geo;
  ASSERT_EQ(document.ViewToGeo(view, geo), 1);
  document.SetScale(0, &geo, x, y);
}

TEST_F(SelectionTest, ANodeIsVisibleOnlyWellInsideTheClientArea) {
  const struct {
    int x, y;
    bool visible;
  } cases[] = {
      {200, 150, true}, {1, 150, false},  {6, 150, true},   {398, 150, false}, {394, 150, true},
      {200, -1, true},  {200, -6, false}, {200, 299, false}, {200, 294, true},
  };
  for (const auto& c : cases) {
    placeAt(m_document, m_chart, {10000, 59000}, c.x, c.y);
    EXPECT_EQ(m_view.IsElementVisible(kElemNode, m_nodeA, 0, nullptr), c.visible) << c.x << "," << c.y;
    EXPECT_EQ(m_document.IsElementVisibleInAnyView(kElemNode, m_nodeA, 0, nullptr), c.visible ? 1 : 0);
  }
  // An edge shows when one of its vertices does; a dead node never.
  placeAt(m_document, m_chart, {10000, 59000}, -500, 150);
  EXPECT_FALSE(m_view.IsElementVisible(kElemNode, m_nodeA, 0, nullptr));
  EXPECT_EQ(m_view.IsElementVisible(kElemEdge, m_edge, 0, nullptr),
            m_view.IsElementVisible(kElemNode, m_nodeB, 0, nullptr) ||
                m_view.IsElementVisible(kElemEdgeVertex, m_edge, 1, nullptr));
  placeAt(m_document, m_chart, {10000, 59000}, 200, 150);
  m_chart->topology.tables->nodes.records[m_nodeA].flags &= ~kChNodeLive;
  EXPECT_FALSE(m_view.IsElementVisible(kElemNode, m_nodeA, 0, nullptr));
  m_chart->topology.tables->nodes.records[m_nodeA].flags |= kChNodeLive;
}

TEST_F(SelectionTest, EnsureElementVisibleMovesOnlyWhenNoViewShowsTheElement) {
  const auto viewPoint = [&] {
    m_document.PushChartTransform(m_chart);
    _xy_ view;
    const _xy_ node{10000, 59000};
    m_document.ChartToView(&node, &view, 1);
    m_document.PopChartTransform();
    return view;
  };
  placeAt(m_document, m_chart, {10000, 59000}, 200, 150);
  EXPECT_EQ(m_document.EnsureElementVisible(kElemNode, m_nodeA, 0, nullptr), 0);
  placeAt(m_document, m_chart, {10000, 59000}, 398, 150);  // hidden near the right edge
  EXPECT_NE(m_document.EnsureElementVisible(kElemNode, m_nodeA, 0, nullptr), 0);
  EXPECT_NEAR(viewPoint().x, 200, 1);
  placeAt(m_document, m_chart, {10000, 59000}, 5000, -3000);  // far outside
  EXPECT_NE(m_document.EnsureElementVisible(kElemNode, m_nodeA, 0, nullptr), 0);
  EXPECT_NEAR(viewPoint().x, 200, 1);
  EXPECT_NEAR(viewPoint().y, 150, 1);
  // A second, wider view that shows it: nothing moves.
  TestSheetView wide({0, 0, 900, 300});
  wide.SetDocument(&m_document);
  placeAt(m_document, m_chart, {10000, 59000}, 600, 150);
  EXPECT_EQ(m_document.EnsureElementVisible(kElemNode, m_nodeA, 0, nullptr), 0);
  EXPECT_NEAR(viewPoint().x, 600, 1);
  wide.SetDocument(nullptr);
  // A missing element moves nothing.
  EXPECT_EQ(m_document.EnsureElementVisible(kElemNode, 42, 0, nullptr), 0);
}

TEST_F(SelectionTest, ElementsAtAPointComeByKindEachKindLastFoundFirst) {
  // A third node beside node A, within the pick distance.
  std::int32_t nodeC = 0;
  ASSERT_EQ(ch_CreateNode(&m_chart->topology, &nodeC, {10001, 59000}), 0);
  std::vector<std::uint32_t> found{0xABCD};  // results are appended
  const int added = m_document.FindElementsAtPoint(m_chart, {10000, 59000}, found);
  ASSERT_GE(added, 3);
  ASSERT_EQ(found.size(), static_cast<std::size_t>(added) + 1);
  EXPECT_EQ(found[0], 0xABCDu);
  // The nodes first, in the reverse of the engine's order, then the edge.
  m_document.PushChartTransform(m_chart);
  const std::int32_t tolerance = m_document.GetPickTolerance({10000, 59000});
  m_document.PopChartTransform();
  std::uint32_t* nodes = ch_FindAtPoint(&m_chart->topology, kElemNode, {10000, 59000}, tolerance);
  ASSERT_NE(nodes, nullptr);
  ASSERT_EQ(nodes[0], 2u);
  EXPECT_EQ(found[1], nodes[2] << 8 | kElemNode);
  EXPECT_EQ(found[2], nodes[1] << 8 | kElemNode);
  Tool_HeapFree(Tool_ProcessHeap(), nodes);
  EXPECT_EQ(found[3], static_cast<std::uint32_t>(m_edge) << 8 | kElemConnectedEdge);
  // A rectangle around node B finds it and the edge ending there.
  std::vector<std::uint32_t> inRect;
  EXPECT_EQ(m_document.FindElementsInRect(m_chart, {10090, 59090, 10110, 59110}, 0, inRect), 2);
  EXPECT_EQ(inRect, (std::vector<std::uint32_t>{static_cast<std::uint32_t>(m_nodeB) << 8 | kElemNode,
                                                static_cast<std::uint32_t>(m_edge) << 8 | kElemConnectedEdge}));
  // Nothing at an empty place.
  std::vector<std::uint32_t> none;
  EXPECT_EQ(m_document.FindElementsAtPoint(m_chart, {20000, 20000}, none), 0);
  EXPECT_TRUE(none.empty());
}

TEST_F(SelectionTest, FeaturesOfTheFoundElementsAreCollectedOnce) {
  ChTopology* topology = &m_chart->topology;
  std::vector<std::uint32_t> out;
  const std::uint32_t refs[] = {static_cast<std::uint32_t>(m_edge) << 8 | kElemEdge};
  // Without element-to-feature lists nothing is collected.
  EXPECT_EQ(m_document.CollectFeatures(m_chart, 1, refs, out), 0);
  ASSERT_EQ(ch_BuildIndexes(m_chart), 0);
  std::int32_t other = 0;
  const _xy_ bend{10050, 59080};
  ASSERT_EQ(ch_CreateEdge(topology, &other, m_nodeA, m_nodeB, 1, &bend, nullptr), 0);
  // Feature 7 uses both edges, feature 9 node A.
  ASSERT_EQ(ch_AddFeatureUser(topology, kElemEdge, m_edge, 7), 0);
  ASSERT_EQ(ch_AddFeatureUser(topology, kElemEdge, other, 7), 0);
  ASSERT_EQ(ch_AddFeatureUser(topology, kElemNode, m_nodeA, 9), 0);
  const std::uint32_t both[] = {static_cast<std::uint32_t>(m_edge) << 8 | kElemConnectedEdge,
                                static_cast<std::uint32_t>(other) << 8 | kElemEdge,
                                static_cast<std::uint32_t>(m_nodeA) << 8 | kElemNode,
                                static_cast<std::uint32_t>(m_nodeA) << 8 | 16};  // a kind of no users: skipped
  EXPECT_EQ(m_document.CollectFeatures(m_chart, 4, both, out), 2);
  EXPECT_EQ(out, (std::vector<std::uint32_t>{7u << 8, 9u << 8}));
  // At node A: the node (feature 9) and the edges (feature 7) give both features.
  std::vector<std::uint32_t> objects;
  EXPECT_EQ(m_document.FindObjectsAtPoint(m_chart, {10000, 59000}, objects), 2);
  EXPECT_EQ(objects, (std::vector<std::uint32_t>{9u << 8, 7u << 8}));
}

// A document whose chart coordinates are view pixels, so drawing is checked where it lands.
class PixelDocument : public CtxSheetDoc {
 public:
  void ChartToView(const _xy_* points, _xy_* out, int count) override { std::copy(points, points + count, out); }
};

TEST_F(SelectionTest, EdgeLinesLeaveOutSegmentsThatCannotShow) {
  PixelDocument document;
  ASSERT_EQ(document.CreateDefaultView(), 1);
  _chart_* chart = Load_OpenChart("pixels", m_chart->projection, 0, workspace_test::freesChartContentOnClose());
  ASSERT_EQ(ch_InitEmptyTopology(&chart->topology, 0, 0, 4, 4, 4, 4, 0), 0);
  std::int32_t a = 0, b = 0, edge = 0;
  ASSERT_EQ(ch_CreateNode(&chart->topology, &a, {10, 10}), 0);
  ASSERT_EQ(ch_CreateNode(&chart->topology, &b, {100, 600}), 0);
  const _xy_ inner[5] = {{10, 10}, {50, 10}, {-20, -30}, {-40, 100}, {100, -500}};
  ASSERT_EQ(ch_CreateEdge(&chart->topology, &edge, a, b, 5, inner, nullptr), 0);
  ASSERT_EQ(document.AddChart(chart, nullptr), 1);
  const ChEdgeRecord& record = chart->topology.tables->edges.records[edge];
  ASSERT_EQ(record.vertexCount, 7);

  kwtest::gdi::RecordingDC recording(256, 256);
  document.DrawEdgeLine(recording.dc(), edge, chart);
  const auto lines = recording.named("Polyline");
  ASSERT_EQ(lines.size(), 4u) << ::testing::PrintToString(recording.lines());
  const auto segment = [](const kwtest::gdi::RecordedPrimitive& p) {
    return std::vector<std::pair<int, int>>{{p.points[0].x, p.points[0].y}, {p.points[1].x, p.points[1].y}};
  };
  // (10,10)-(10,10) is empty; (-20,-30)-(-40,100) lies left of the clip box.
  EXPECT_EQ(segment(lines[0]), (std::vector<std::pair<int, int>>{{10, 10}, {50, 10}}));
  EXPECT_EQ(segment(lines[1]), (std::vector<std::pair<int, int>>{{50, 10}, {-20, -30}}));
  EXPECT_EQ(segment(lines[2]), (std::vector<std::pair<int, int>>{{-40, 100}, {100, -500}}));
  // The vertical segment is cut at the clip box.
  EXPECT_EQ(lines[3].points[0].x, 100);
  EXPECT_EQ(lines[3].points[1].x, 100);
  EXPECT_GE(std::min(lines[3].points[0].y, lines[3].points[1].y), -1);
  EXPECT_LE(std::max(lines[3].points[0].y, lines[3].points[1].y), 257);
  // An edge whose box misses the clip box draws nothing.
  recording.clear();
  std::int32_t c = 0, d = 0, away = 0;
  ASSERT_EQ(ch_CreateNode(&chart->topology, &c, {400, 400}), 0);
  ASSERT_EQ(ch_CreateNode(&chart->topology, &d, {500, 450}), 0);
  ASSERT_EQ(ch_CreateEdge(&chart->topology, &away, c, d, 0, nullptr, nullptr), 0);
  document.DrawEdgeLine(recording.dc(), away, chart);
  EXPECT_TRUE(recording.primitives().empty());
  document.ShutdownContexts();
}

TEST_F(SelectionTest, AHighlightedAreaLeavesItsHoleOpenAndComesOffWhenDrawnAgain) {
  QImage image(200, 200, QImage::Format_RGB32);
  image.fill(QColor(40, 90, 160));
  const QImage before = image.copy();
  platform::gdi::HDC dc = platform::gdi::createImageDC(image);
  // An outer ring and a hole inside it, one polygon each.
  const platform::gdi::POINT points[] = {{20, 20}, {180, 20}, {180, 180}, {20, 180},
                                         {70, 70}, {130, 70}, {130, 130}, {70, 130}};
  const int counts[] = {4, 4};
  m_document.FillPolygons(dc, points, counts, 2);
  const auto changedIn = [&](const QRect& area) {
    int changed = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) changed += image.pixel(x, y) != before.pixel(x, y);
    return changed;
  };
  EXPECT_GT(changedIn(QRect(25, 25, 40, 40)), 0);  // the ring is patterned
  EXPECT_LT(changedIn(QRect(25, 25, 40, 40)), 40 * 40);  // but not covered
  EXPECT_EQ(changedIn(QRect(75, 75, 50, 50)), 0);  // the hole stays open
  EXPECT_EQ(changedIn(QRect(185, 185, 10, 10)), 0);
  // Inverted pattern pixels are the picture's complement.
  for (int y = 25; y < 65; ++y)
    for (int x = 25; x < 65; ++x) {
      if (image.pixel(x, y) != before.pixel(x, y)) {
        ASSERT_EQ(image.pixel(x, y) & 0xFFFFFF, ~before.pixel(x, y) & 0xFFFFFF);
      }
    }
  m_document.FillPolygons(dc, points, counts, 2);
  EXPECT_EQ(image, before);
  // Without inverting the pattern is black over the picture.
  m_document.SetInvertingHighlights(0);
  m_document.FillPolygons(dc, points, counts, 1);
  bool sawBlack = false;
  for (int x = 20; x < 60; ++x) sawBlack |= (image.pixel(x, 30) & 0xFFFFFF) == 0;
  EXPECT_TRUE(sawBlack);
  platform::gdi::DeleteDC(dc);
}

}  // namespace
