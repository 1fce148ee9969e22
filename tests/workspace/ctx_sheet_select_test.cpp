// The document's selection and its element tests, through test views.

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "chart/model/element_edit.h"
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
    m_chart = Load_OpenChart("elements", &projection, 0, nullptr);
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

}  // namespace
