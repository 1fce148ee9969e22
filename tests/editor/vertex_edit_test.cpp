// Create Node, Edit Vertex and Set Node of Edge as a cartographer uses
// them: moves and clicks on the document, checked by prints of the active
// chart, the preview in the edit chart, the highlight and the undo list.

#include <gtest/gtest.h>

#include "chart/model/change_log.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "editor/edit_modes.h"
#include "editor/editor_settings.h"
#include "tests/editor/edge_input_fixture.h"

namespace editor_test {
namespace {

// Drives the node and vertex editing modes by command number (563, 511 and 583) and compares the
// charts after a move with those after the click that commits. A test usually creates nodes and
// edges, builds the indexes, enters a mode, then moves before it clicks, because the hover decides
// what the click acts on. Screen positions are a tenth of chart units, so a click at (601,101)
// means (6010,1010). Previews change mirrors in the edit chart, while the active chart changes at
// the commit. GetPickState() holds the kind in its low byte (1 node, 2 edge) and the mirror's
// index above it.
class VertexEditTest : public EdgeInputTest {
 protected:
  // The point feature on the node (a buoy of the paper-chart dictionary).
  std::int32_t pointFeature(std::int32_t onNode) {
    ChFeature* record = ch_CreateFeature(1651, chart->featureTable, nullptr);
    EXPECT_NE(record, nullptr);
    const ChElementRef geometry = chMakeRef(onNode, kChKindNode);
    EXPECT_EQ(ch_SetFeatureGeometry(record, 1, &geometry, chart), 0);
    // Callers get the table row instead of the record pointer, so they can look the feature up
    // again after an edit through ch_FeatureAt.
    return ch_FeatureRow(chart->featureTable, record);
  }
  std::string edgePrint(const ChTopology* t, std::int32_t e) {
    std::ostringstream out;
    const ChEdgeRecord& r = t->tables->edges.records[e];
    for (std::int32_t v = 0; v < r.vertexCount; ++v) out << (v ? " " : "") << r.vertices[v].x << ',' << r.vertices[v].y;
    return out.str();
  }
  std::string NodeAt(std::int32_t n) {
    const ChNodeRecord& r = tables()->nodes.records[n];
    return std::to_string(r.x) + "," + std::to_string(r.y);
  }
  // The mirror of the picked edge (pick state kind 2).
  std::int32_t pickedMirror() { return static_cast<std::int32_t>(doc->GetPickState() >> 8); }

  // An edge from (1000,1000) to (4000,1000) with inner vertices at 2000 and 3000.
  std::int32_t straightEdge() {
    const std::int32_t a = node(1000, 1000), b = node(4000, 1000);
    const std::int32_t e = edge(a, b, {{2000, 1000}, {3000, 1000}});
    // Built after the last element is created, as the hover searches that follow in the tests are
    // expected to find these elements.
    EXPECT_EQ(ch_BuildIndexes(chart), 0);
    return e;
  }
  void pickEdgeAt(int x, int y) {
    moveTo(x, y);
    leftClick(x, y);
    // A failing ASSERT leaves only this helper, not the calling test, so later expectations still
    // run; the highlight text is printed to show what was hit instead.
    ASSERT_EQ(doc->GetPickState() & 0xFF, 2u) << highlight();
  }
};

// ---- Edit Vertex: nodes ------------------------------------------------------------------------

TEST_F(VertexEditTest, ANodeDraggedOntoAnotherIsTheMergeTargetAndTheReleaseMerges) {
  // Node a is dragged onto c, which already carries the edge cd. The merge must therefore join two
  // edges at c and also carry over the point feature that sat on a.
  const std::int32_t a = node(1000, 1000), b = node(3000, 1000);
  const std::int32_t c = node(6000, 1000), d = node(6000, 3000);
  const std::int32_t ab = edge(a, b), cd = edge(c, d);
  const std::int32_t buoy = pointFeature(a);
  ASSERT_EQ(ch_BuildIndexes(chart), 0);
  command(563);
  const std::size_t undoBefore = doc->UndoCount();
  moveTo(100, 100);
  EXPECT_EQ(highlight(), "1:" + std::to_string(a) + ":0:A ");
  leftClick(100, 100);
  ASSERT_EQ(doc->GetPickState() & 0xFF, 1u);
  moveTo(400, 300);  // nothing near: the preview node follows, no target
  EXPECT_EQ(highlight(), "");
  moveTo(601, 101);  // within the tolerance of c
  EXPECT_EQ(highlight(), "1:" + std::to_string(c) + ":0:A ");
  leftClick(601, 101);
  EXPECT_FALSE(tables()->nodes.records[a].flags & kChNodeLive);
  EXPECT_EQ(tables()->edges.records[ab].beginNode, c);
  // Only the begin of ab takes c's position; its other end stays at b, so the edge is now
  // (6000,1000) to (3000,1000).
  EXPECT_EQ(edgePrint(active(), ab), "6000,1000 3000,1000");
  EXPECT_EQ(tables()->edges.records[cd].beginNode, c);
  EXPECT_EQ(ch_FeatureAt(chart->featureTable, buoy)->geomRef, chMakeRef(c, kChKindNode));
  EXPECT_EQ(doc->GetPickState(), 0u);
  EXPECT_EQ(doc->GetDragChart(), nullptr);
  // Removing the node, relinking the edge and moving the feature together count as one undo step.
  EXPECT_EQ(doc->UndoCount(), undoBefore + 1);
}

TEST_F(VertexEditTest, ANodeReleasedAwayFromOthersMovesWithItsEdges) {
  const std::int32_t a = node(1000, 1000), b = node(3000, 1000);
  const std::int32_t ab = edge(a, b);
  ASSERT_EQ(ch_BuildIndexes(chart), 0);
  command(563);
  moveTo(100, 100);
  leftClick(100, 100);
  // The release point (120,250) is chart position (1200,2500), far from b, so there is no merge
  // target and the node itself moves. Its edge's first vertex must follow, as the print below
  // shows.
  moveTo(120, 250);
  leftClick(120, 250);
  EXPECT_EQ(edgePrint(active(), ab), "1200,2500 3000,1000");
  EXPECT_TRUE(tables()->nodes.records[a].flags & kChNodeLive);
}

TEST_F(VertexEditTest, NodesAtExactlyTheSamePlaceAreOfferedTogether) {
  const std::int32_t a = node(1000, 1000), b = node(3000, 1000), twin = node(1000, 1000);
  edge(a, b);
  edge(twin, node(1000, 3000));
  ASSERT_EQ(ch_BuildIndexes(chart), 0);
  command(563);
  moveTo(100, 100);
  // The answer has to be queued before the click, because the click itself opens the chooser when
  // two nodes share one place.
  input->choices = {1};
  leftClick(100, 100);
  ASSERT_EQ(input->choosers.size(), 1u);
  EXPECT_EQ(input->choosers[0], "Object to edit");
  ASSERT_EQ(doc->GetPickState() & 0xFF, 1u);
  std::uint32_t source = 0;
  // The pick names a mirror in the edit chart; its source index leads back to the active chart.
  // Either twin is accepted, since the order in which the chooser lists them is not part of the
  // test.
  ch_GetSourceIndex(edit(), kChKindNode, static_cast<std::int32_t>(doc->GetPickState() >> 8), &source);
  EXPECT_TRUE(static_cast<std::int32_t>(source) == a || static_cast<std::int32_t>(source) == twin);
}

// ---- Edit Vertex: vertices of a picked edge -------------------------------------------------

TEST_F(VertexEditTest, HoveringAnInnerVertexPreviewsTheEdgeWithoutItAndARightClickDeletesIt) {
  const std::int32_t e = straightEdge();
  command(563);
  // Chart position (2500,1010) lies midway between the inner vertices at 2000 and 3000, so the
  // click picks the edge and not one of its vertices.
  pickEdgeAt(250, 101);
  moveTo(200, 101);
  // Kind 258 is 0x102: the edge kind 2 in the low byte with a further bit for a vertex. The third
  // field is the vertex index, here 1 for (2000,1000).
  EXPECT_EQ(highlight(), "258:" + std::to_string(e) + ":1:A ");
  EXPECT_EQ(edgePrint(edit(), pickedMirror()), "1000,1000 3000,1000 4000,1000");
  EXPECT_EQ(edgePrint(active(), e), "1000,1000 2000,1000 3000,1000 4000,1000");  // only the preview
  const std::size_t undoBefore = doc->UndoCount();
  rightClick(200, 101);
  EXPECT_EQ(edgePrint(active(), e), "1000,1000 3000,1000 4000,1000");
  EXPECT_EQ(doc->UndoCount(), undoBefore + 1);
}

TEST_F(VertexEditTest, TheFirstAndLastVerticesAreNeverDeletedByARightClick) {
  const std::int32_t e = straightEdge();
  command(563);
  // Both ends are tried in turn. The right click at an end drops the pick without changing the
  // edge, which is why the edge is picked again at the start of each pass.
  for (const int x : {100, 400}) {
    pickEdgeAt(250, 101);
    moveTo(x, 101);  // at an end: the preview inserts a vertex instead
    EXPECT_EQ(highlight(), "");
    rightClick(x, 101);
    EXPECT_EQ(edgePrint(active(), e), "1000,1000 2000,1000 3000,1000 4000,1000") << x;
    EXPECT_EQ(doc->GetPickState(), 0u);
  }
}

TEST_F(VertexEditTest, HoveringElsewherePreviewsANewVertexAndALeftClickCommitsIt) {
  const std::int32_t e = straightEdge();
  command(563);
  pickEdgeAt(250, 101);
  // Chart position (1500,1300) is nearest to the first segment, so the new vertex goes between
  // indexes 0 and 1 of the edge.
  moveTo(150, 130);
  EXPECT_EQ(edgePrint(edit(), pickedMirror()), "1000,1000 1500,1300 2000,1000 3000,1000 4000,1000");
  const std::size_t undoBefore = doc->UndoCount();
  leftClick(150, 130);
  EXPECT_EQ(edgePrint(active(), e), "1000,1000 1500,1300 2000,1000 3000,1000 4000,1000");
  EXPECT_EQ(doc->UndoCount(), undoBefore + 1);
}

// Vertex 1 starts at (2000,1000). A cursor offset of (300,200) snaps to the diagonal and keeps its
// length: about 360.6 divided by the square root of 2 is 254.9, cut to 254. Mere projection onto
// the diagonal would give 250. The flat offset (600,100) keeps just its x part, and the steep one
// (50,500) just its y part.
TEST_F(VertexEditTest, ADraggedVertexFollowsTheCursorOrTheAxesAndDiagonalsInSubModeTwo) {
  struct Case {
    bool diagonal;
    int x, y;
    const char* expected;
  } cases[] = {
      {false, 230, 120, "1000,1000 2300,1200 3000,1000 4000,1000"},
      {true, 230, 120, "1000,1000 2254,1254 3000,1000 4000,1000"},  // 300,200 away: the diagonal
      {true, 260, 110, "1000,1000 2600,1000 3000,1000 4000,1000"},  // flat: horizontal
      {true, 205, 150, "1000,1000 2000,1500 3000,1000 4000,1000"},  // steep: vertical
  };
  for (const Case& c : cases) {
    // Every case needs an untouched chart and document, so the fixture is rebuilt by hand. The
    // order leaves one open SetUp() for the framework's own TearDown() at the end.
    TearDown();
    SetUp();
    const std::int32_t e = straightEdge();
    command(563);
    if (c.diagonal) command(editor::kCmdEdgeDiagonal);
    pickEdgeAt(250, 101);
    moveTo(200, 101);
    leftClick(200, 101);  // dragging starts at the highlighted vertex
    // In this mode the picked vertex is an index into the edge, and -1 once the drag has been
    // committed.
    ASSERT_EQ(doc->GetPickedVertex(), 1);
    moveTo(c.x, c.y);
    const std::size_t undoBefore = doc->UndoCount();
    leftClick(c.x, c.y);
    EXPECT_EQ(doc->UndoCount(), undoBefore + 1);
    EXPECT_EQ(edgePrint(active(), e), c.expected) << c.x << "," << c.y << " diagonal " << c.diagonal;
    EXPECT_EQ(doc->GetPickedVertex(), -1);
  }
}

TEST_F(VertexEditTest, ProtectedElementsAreNeverPickedOrDragged) {
  const std::int32_t e = straightEdge();
  protect(e);
  ASSERT_EQ(ch_BuildIndexes(chart), 0);
  command(563);
  // The three points hit the edge between its vertices, the inner vertex at (2000,1000) and the
  // end node at (1000,1000). Protecting the edge must keep its end node out of reach too.
  for (const auto& [x, y] : {std::pair{250, 101}, {200, 100}, {100, 100}}) {
    moveTo(x, y);
    EXPECT_EQ(highlight(), "") << x << "," << y;
    leftClick(x, y);
    EXPECT_EQ(doc->GetPickState(), 0u);
  }
  EXPECT_EQ(edgePrint(active(), e), "1000,1000 2000,1000 3000,1000 4000,1000");
}

TEST_F(VertexEditTest, AnEngineFailureIsShownStopsTheLogAndKeepsThePick) {
  const std::int32_t a = node(1000, 1000);
  edge(a, node(3000, 1000));
  ASSERT_EQ(ch_BuildIndexes(chart), 0);
  command(563);
  moveTo(100, 100);
  leftClick(100, 100);
  const std::uint32_t picked = doc->GetPickState();
  moveTo(800, 800);
  // The limits shrink only after the move, so the preview is made under the old border and the
  // failure arises at the release: 8000 is beyond the new 5000.
  chart->topology.xmax = 5000;  // the place now lies outside the chart
  chart->topology.ymax = 5000;
  leftClick(800, 800);
  ASSERT_FALSE(questions.empty());
  EXPECT_EQ(questions.back(), "Coordinate is out of chart border");
  // The failed edit leaves no change log running, yet the node remains picked so that the user can
  // release it elsewhere.
  EXPECT_EQ(tables()->changeLogCount, 0);
  EXPECT_EQ(doc->GetPickState(), picked);
  EXPECT_EQ(NodeAt(a), "1000,1000");
}

TEST_F(VertexEditTest, EngineFailuresInCreateNodeAndSetNodeOfEdgeAreShownAndKeepThePick) {
  // Create Node: the cursor node lies where the chart no longer reaches.
  command(511);
  moveTo(80, 80);
  chart->topology.xmax = 500;
  leftClick(80, 80);
  ASSERT_FALSE(questions.empty());
  EXPECT_EQ(questions.back(), "Coordinate is out of chart border");
  EXPECT_EQ(liveCount(tables()->nodes), 0);
  EXPECT_EQ(tables()->changeLogCount, 0);
  EXPECT_EQ(doc->GetEditMode(), 511);
  command(511);
  // The border must be widened again before the next elements are created, as nodes at 1000 and
  // 3000 would lie beyond 500.
  chart->topology.xmax = 10000;
  // Set Node of Edge: the new end node would lie outside.
  const std::int32_t a = node(1000, 1000), b = node(3000, 1000);
  const std::int32_t e = edge(a, b);
  ASSERT_EQ(ch_BuildIndexes(chart), 0);
  command(583);
  moveTo(250, 101);
  leftClick(250, 101);
  const std::uint32_t picked = doc->GetObjectInEdit();
  ASSERT_NE(picked, 0u);
  moveTo(800, 800);
  chart->topology.xmax = 5000;
  chart->topology.ymax = 5000;
  // Dropping the message from the Create Node part lets the size check below prove that the second
  // failure is shown exactly once.
  questions.clear();
  leftClick(800, 800);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0], "Coordinate is out of chart border");
  EXPECT_EQ(doc->GetObjectInEdit(), picked);
  EXPECT_NE(doc->GetDragChart(), nullptr);
  EXPECT_EQ(tables()->edges.records[e].endNode, b);
  EXPECT_EQ(tables()->changeLogCount, 0);
}

TEST_F(VertexEditTest, SwitchingBackToAddEdgeRestoresThePreviewedEdge) {
  const std::int32_t a = node(1000, 1000), b = node(3000, 1000), c = node(3000, 3000), d = node(1000, 3000);
  std::vector<ChElementRef> refs;
  // The four edges run round the square in order, each starting at the node where the one before
  // ended, so that they can form one closed line and then the ring of the area.
  for (const std::int32_t e : {edge(a, b), edge(b, c), edge(c, d), edge(d, a)}) refs.push_back(chMakeRef(e, 0));
  std::int32_t line = 0, area = 0;
  ASSERT_EQ(ch_CreateLine(active(), &line, 4, refs.data()), CH_OK);
  const ChElementRef ring = chMakeRef(line, 0);
  ASSERT_EQ(ch_CreateArea(active(), &area, 1, &ring), CH_OK);
  ASSERT_EQ(ch_BuildIndexes(chart), 0);
  editor::Settings().fullTopology = true;
  command(542);
  leftClick(200, 200);  // picks the area
  ASSERT_TRUE(doc->IsObjectInEdit());
  command(563);
  moveTo(200, 103);  // a new vertex previewed on the nearest side
  // No click was made since the mode changed: with an area in edit, hovering alone picks its
  // nearest side as an edge.
  ASSERT_EQ(doc->GetPickState() & 0xFF, 2u);
  EXPECT_EQ(edgePrint(edit(), pickedMirror()), "1000,1000 2000,1030 3000,1000");
  // Saved before the command, because leaving the mode resets the pick state and the mirror's
  // index could no longer be read from it.
  const std::int32_t mirror = pickedMirror();
  command(542);
  EXPECT_EQ(doc->GetEditMode(), 542);
  EXPECT_EQ(doc->GetPickState(), 0u);
  EXPECT_EQ(edgePrint(edit(), mirror), "1000,1000 3000,1000");
  editor::Settings().fullTopology = false;
}

TEST_F(VertexEditTest, RightClickWithNothingPickedLeavesTheMode) {
  command(563);
  rightClick(100, 100);
  EXPECT_EQ(doc->GetEditMode(), 0);
}

// ---- Create Node --------------------------------------------------------------------------------

TEST_F(VertexEditTest, CreateNodeOnAHighlightedVertexSplitsTheEdgeThere) {
  const std::int32_t e = straightEdge();
  command(511);
  // Chart position (2010,1010) is close enough to inner vertex 1, so the click uses that vertex
  // and splits the edge at exactly (2000,1000), not at the cursor.
  moveTo(201, 101);
  EXPECT_EQ(highlight(), "258:" + std::to_string(e) + ":1:A ");
  leftClick(201, 101);
  EXPECT_EQ(chartPrint(active()),
            "nodes 3 edges 2 lines 0 areas 0 | 1000,1000 2000,1000 | 2000,1000 3000,1000 4000,1000");
  EXPECT_EQ(doc->GetEditMode(), 511);
  moveTo(700, 700);  // nowhere near: a free node at the cursor
  leftClick(700, 700);
  // The split left three nodes, the two ends and the former vertex, and the free node makes four.
  EXPECT_EQ(liveCount(tables()->nodes), 4);
  rightClick(700, 700);
  EXPECT_EQ(doc->GetEditMode(), 0);
}

TEST_F(VertexEditTest, PlacingAPointObjectThatHasGeometryMakesACopyAtEachClick) {
  const std::int32_t buoy = pointFeature(node(500, 500));
  ASSERT_EQ(ch_BuildIndexes(chart), 0);
  command(511);
  // An object in edit is packed as row + 1 above an 8-bit kind, so row 0 still gives a value other
  // than zero. The decoding further down shifts by 8 and subtracts 1 again.
  doc->SetObjectInEdit((static_cast<std::uint32_t>(buoy) + 1) << 8 | kChObjectFeature);
  const std::int32_t features = ch_FeatureCount(chart->featureTable);
  for (const int x : {300, 400}) {
    moveTo(x, 300);
    leftClick(x, 300);
  }
  EXPECT_EQ(ch_FeatureCount(chart->featureTable), features + 2);
  // After a click the object in edit is the newest copy, so this is the one placed by the second
  // click, at (4000,3000).
  const std::int32_t last = static_cast<std::int32_t>(doc->GetObjectInEdit() >> 8) - 1;
  ASSERT_NE(last, buoy);
  EXPECT_FALSE(*ch_GetFeatureId(chart->featureTable, last) == *ch_GetFeatureId(chart->featureTable, buoy));
  const ChFeature* copy = ch_FeatureAt(chart->featureTable, last);
  EXPECT_EQ(NodeAt(chRefIndex(copy->geomRef)), "4000,3000");
  EXPECT_EQ(ch_FeatureAt(chart->featureTable, buoy)->geomRef & 0x0F, kChKindNode);  // the source keeps its own
}

// ---- Set Node of Edge ---------------------------------------------------------------------------

TEST_F(VertexEditTest, SetNodeOfEdgeMovesTheNearerEndOntoTheNodeClicked) {
  const std::int32_t a = node(1000, 1000), b = node(3000, 1000), target = node(3000, 3000);
  const std::int32_t ab = edge(a, b);
  const std::int32_t other = edge(b, node(5000, 1000));
  ASSERT_EQ(ch_BuildIndexes(chart), 0);
  command(583);
  moveTo(250, 101);
  // The hover at x 2500 is nearer to b at 3000 than to a at 1000, so b is highlighted along with
  // the edge as the end that would move.
  EXPECT_EQ(highlight(), "2:" + std::to_string(ab) + ":0:A 1:" + std::to_string(b) + ":0:A ");
  leftClick(250, 101);
  EXPECT_EQ(doc->GetPickedVertex(), -1);  // the end node moves
  moveTo(301, 299);
  EXPECT_EQ(highlight(), "1:" + std::to_string(target) + ":0:A ");
  // The preview moved the mirror's end alone: the other edge's mirror stayed.
  const std::size_t undoBefore = doc->UndoCount();
  leftClick(301, 299);
  EXPECT_EQ(tables()->edges.records[ab].endNode, target);
  // The other edge also starts at b. Only the picked edge is relinked, so b has to remain its
  // begin node.
  EXPECT_EQ(tables()->edges.records[other].beginNode, b);
  EXPECT_EQ(doc->GetObjectInEdit(), 0u);
  EXPECT_EQ(doc->GetDragChart(), nullptr);
  EXPECT_EQ(doc->UndoCount(), undoBefore + 1);
}

// Here GetPickedVertex() tells which end moves: 1 the begin, -1 the end. The exact middle of an
// open edge counts as the end. In a closed edge both ends share a node, so the clicked segment
// decides: (1500,1010) lies on the first one, (1010,1500) on the last. With no inner vertices
// there is nothing to choose by, and the result is the end.
TEST_F(VertexEditTest, SetNodeOfEdgeChoosesTheEndByTheClick) {
  struct Case {
    const char* what;
    bool closed;
    int vertices;  // inner vertices of the closed edge
    int x, y;
    int expected;
  } cases[] = {
      {"open, near the begin", false, 0, 150, 101, 1},
      {"open, near the end", false, 0, 250, 101, -1},
      {"open, at the middle", false, 0, 200, 101, -1},
      {"closed, two vertices", true, 0, 100, 101, -1},
      {"closed, near the first segment", true, 2, 150, 101, 1},
      {"closed, near the last segment", true, 2, 101, 150, -1},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    const std::int32_t a = node(1000, 1000);
    std::int32_t e = 0;
    if (!c.closed) {
      e = edge(a, node(3000, 1000));
    } else if (c.vertices == 0) {
      e = edge(a, a);
    } else {
      e = edge(a, a, {{2000, 1000}, {1000, 2000}});
    }
    ASSERT_NE(e, 0) << c.what;
    ASSERT_EQ(ch_BuildIndexes(chart), 0);
    command(583);
    moveTo(c.x, c.y);
    leftClick(c.x, c.y);
    EXPECT_EQ(doc->GetPickedVertex(), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace editor_test
