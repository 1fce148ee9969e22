// Edge input and the object in edit, driven by event scripts: moves and
// clicks as the editor view sends them (one view pixel is ten chart units,
// the pick tolerance eight pixels), checked by fingerprints of the charts.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>

#include "chart/model/attr_list.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/element_ids.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/index_build.h"
#include "editor/edge_geometry.h"
#include "editor/editor_settings.h"
#include "tests/editor/edge_input_fixture.h"
#include "tests/platform/gdi/support/recording_dc.h"

namespace editor_test {
namespace {

// ---- The main road ----------------------------------------------------------------------------

TEST_F(EdgeInputTest, FourCornersAndTheFirstNodeMakeOneSquareAreaInOneUndoStep) {
  command(551);
  // The fifth click falls on the first node and closes the edge, so no unfinished edge or start
  // node is left over, and the one right click goes straight to accepting the area.
  drawSquare();
  // View pixels times ten give the chart units, so the click at (50, 10) is stored as 500,100. The
  // closed edge begins and ends at the same node, hence one node for four corners, and the first
  // point is printed twice.
  EXPECT_EQ(chartPrint(active()), "nodes 1 edges 1 lines 1 areas 1 | 100,100 500,100 500,500 100,500 100,100");
  EXPECT_EQ(inputState(), "mode 542 object 0 start 0 edge 0 sub 0");
  // Accepting moves the result to the active chart and must leave nothing live in the edit chart,
  // or the next input would start on top of old mirrors.
  EXPECT_EQ(liveCount(edit()->tables->nodes) + liveCount(edit()->tables->edges), 0);
  EXPECT_TRUE(questions.empty());
  EXPECT_GE(input->presentations, 3);  // the chart's drawing follows every change, the accept too
  command(542);  // leave the mode
  // The five clicks and the accept together count as one step, so a single Undo has to empty the
  // chart again.
  EXPECT_EQ(doc->UndoCount(), 1u);
  ASSERT_EQ(doc->Undo(), 1);
  EXPECT_EQ(chartPrint(active()), "nodes 0 edges 0 lines 0 areas 0");
}

TEST_F(EdgeInputTest, TheSameClicksInCreateContourMakeOneClosedContour) {
  // The clicks are those of the area test and only the command differs: 541 stops at the closed
  // line, so the area count stays 0.
  command(541);
  drawSquare();
  EXPECT_EQ(chartPrint(active()), "nodes 1 edges 1 lines 1 areas 0 | 100,100 500,100 500,500 100,500 100,100");
  EXPECT_EQ(inputState(), "mode 542 object 0 start 0 edge 0 sub 0");
}

TEST_F(EdgeInputTest, CreateEdgeFinishesAtANewNodeAndLeavesByRightClick) {
  command(521);
  clickAt(10, 10);
  clickAt(40, 10);
  clickAt(40, 40);
  rightClick(40, 40);  // ends the edge at a new node that continues the drawing
  // The ending right click is on the pixel of the last left click. The print has 400,400 once, so
  // that point must not be added a second time when the edge is finished.
  EXPECT_EQ(chartPrint(active()), "nodes 2 edges 1 lines 0 areas 0 | 100,100 400,100 400,400");
  EXPECT_NE(doc->GetStartNode(), 0);
  rightClick(40, 40);  // drops the start node
  // The object value packs a kind into the low byte and an index above it, so 2 here is a kind
  // with index 0.
  EXPECT_EQ(inputState(), "mode 521 object 2 start 0 edge 0 sub 0");
  rightClick(40, 40);  // neither: the mode is left
  EXPECT_EQ(doc->GetEditMode(), 0);
}

// ---- Snap targets -----------------------------------------------------------------------------------

TEST_F(EdgeInputTest, SnapTargetsFollowTheSquareTestAndTheNodeWinsTies) {
  // The inner point of this edge is vertex 1, between the end nodes at vertices 0 and 2. That is
  // the third number in the expected highlights below, where kind 258 is an edge vertex and kind 1
  // a node.
  const std::int32_t a = node(1000, 1000);
  const std::int32_t b = node(3000, 1000);
  const std::int32_t e = edge(a, b, {{2000, 1000}});
  const std::int32_t lone = node(5000, 5000);
  const std::int32_t connected1 = node(7000, 5000);
  const std::int32_t connected2 = node(8000, 5000);
  edge(connected1, connected2);
  const std::int32_t stacked = node(7000, 5000);  // unconnected, on top of a connected node
  command(521);
  struct Case {
    int x, y;
    std::string expected;
  } cases[] = {
      {200, 100, "258:" + std::to_string(e) + ":1:A "},                                      // a vertex
      {100 + 8, 100 + 8, "1:" + std::to_string(a) + ":0:A "},                                // 8 px both ways
      {100 + 9, 100 + 9, ""},                                                                 // beyond the square
      {500 + 8, 500 - 8, "1:" + std::to_string(lone) + ":0:A "},                             // a node without edges
      {700, 500, "1:" + std::to_string(connected1) + ":0:A "},                               // not the stacked one
      {250, 100 + 7, "258:" + std::to_string(e) + ":1:A 258:" + std::to_string(e) + ":2:A "},  // a segment
      {250, 100 + 8, ""},                                                                     // at the tolerance
  };
  (void)stacked;
  // The two tests treat the limit differently. A node 8 pixels away on both axes is still hit,
  // although it lies about 11.3 pixels off in a straight line, while a segment exactly 8 pixels
  // away is missed and one 7 pixels away is found. A segment hit gives two entries, one for the
  // vertex at either end.
  for (const Case& c : cases) {
    moveTo(c.x, c.y);
    EXPECT_EQ(highlight(), c.expected) << c.x << "," << c.y;
  }
  // A node and a vertex at the same distance: the node.
  const std::int32_t near = node(2000, 1100);
  // The cursor is at (2000, 1050) in chart units, 50 from the edge's vertex at y 1000 and 50 from
  // the new node at y 1100, so distance alone cannot decide.
  moveTo(200, 105);
  EXPECT_EQ(highlight(), "1:" + std::to_string(near) + ":0:A ");
}

TEST_F(EdgeInputTest, VerticesOfProtectedEdgesAreNeverTargetsAndTheirMirrorsCarryTheFlag) {
  const std::int32_t a = node(1000, 1000);
  const std::int32_t b = node(3000, 1000);
  const std::int32_t guarded = edge(a, b, {{2000, 1000}});
  protect(guarded);
  // SetUp built the indexes before this edge and its feature existed, so they are built again
  // before the editor works with them.
  ASSERT_EQ(ch_BuildIndexes(chart), 0);
  command(551);
  // This pixel is exactly on the inner vertex, and the next move is one pixel off the middle of a
  // segment. Both would be hits on an edge without the attribute, as the snap target test shows.
  moveTo(200, 100);
  EXPECT_EQ(highlight(), "");
  moveTo(250, 101);
  EXPECT_EQ(highlight(), "");
  clickAt(100, 100);  // the node itself is a target: it becomes the start node
  const std::int32_t mirror = doc->ImportElement(kChKindEdge, guarded);
  ASSERT_NE(mirror, 0);
  // The flag has to reach the mirrored edge and the mirrors of both its end nodes, because input
  // works on the edit chart and asks there whether an element may be changed.
  for (const auto& [kind, index] : {std::pair{kChKindEdge, mirror}, {kChKindNode, edit()->tables->edges.records[mirror].beginNode},
                                    {kChKindNode, edit()->tables->edges.records[mirror].endNode}}) {
    std::uint8_t flag = 0;
    ASSERT_EQ(ch_GetProtectedFlag(edit(), kind, index, &flag), CH_OK);
    EXPECT_EQ(flag, 1) << kind << " " << index;
  }
}

TEST_F(EdgeInputTest, ClicksOnAVertexOrASegmentSplitTheEdgeMirrorFirst) {
  const std::int32_t a = node(1000, 1000);
  const std::int32_t b = node(3000, 1000);
  const std::int32_t e = edge(a, b, {{2000, 1000}});
  command(551);
  // With the mirror in place before the click, the split has to be carried out in both charts. The
  // two prints below must agree, or the mirror would no longer match its source edge.
  ASSERT_NE(doc->ImportElement(kChKindEdge, e), 0);  // the edge has a mirror
  clickAt(200, 100);                                 // the vertex
  // The clicked vertex turns into a node: it ends the first edge and begins the second, so
  // 2000,1000 is printed in both.
  EXPECT_EQ(chartPrint(active()), "nodes 3 edges 2 lines 0 areas 0 | 1000,1000 2000,1000 | 2000,1000 3000,1000");
  EXPECT_EQ(chartPrint(edit()), "nodes 3 edges 2 lines 0 areas 0 | 1000,1000 2000,1000 | 2000,1000 3000,1000");
  EXPECT_NE(doc->GetStartNode(), 0);
  rightClick(0, 0);  // drop the start node again
  // A segment: the split point is the nearest point of the segment, rounded.
  moveTo(253, 103);
  // The two entries are the vertices at the ends of the segment under the cursor.
  ASSERT_EQ(doc->Selection().Count(), 2);
  // The cursor stands for (2530, 1030). The segment runs level at y 1000, so its nearest point is
  // (2530, 1000), and the new node is expected there and not at the cursor.
  leftClick(253, 103);
  EXPECT_EQ(liveCount(tables()->edges), 3);
  bool found = false;
  for (std::int32_t n = 1; n < tables()->nodes.count; ++n)
    found |= (tables()->nodes.records[n].flags & 1) && tables()->nodes.records[n].x == 2530 &&
             tables()->nodes.records[n].y == 1000;
  EXPECT_TRUE(found) << chartPrint(active());
}

// ---- Sub-modes --------------------------------------------------------------------------------------

TEST(EdgeGeometryTest, AxisSnapTakesTheDiagonalAtExactlySixtyAndThirtyDegrees) {
  // On the diagonal the distance from the origin is kept and the result is cut to whole units:
  // (5000000, 2886751) is about 5773502.5 long, divided by the root of two that is 4082482.8, and
  // both coordinates become 4082482. On an axis the larger coordinate is kept and the other
  // becomes 0. The first two points lie just below the tangents of 60 and 30 degrees and must
  // still count as diagonal.
  struct Case {
    _xy_ point;
    _xy_ expected;
  } cases[] = {
      {{400000000, 692820323}, {565685424, 565685424}},  // |dy/dx| = 1.7320508075
      {{5000000, 2886751}, {4082482, 4082482}},          // |dy/dx| = 0.5773502
      {{100, 174}, {0, 174}},                            // steeper: vertical
      {{100, 57}, {100, 0}},                             // flatter: horizontal
      {{0, -50}, {0, -50}},                              // dx = 0
      {{-100, 100}, {-100, 100}},                        // the diagonal keeps its signs
  };
  for (const Case& c : cases) {
    const _xy_ p = SnapToAxisOrDiagonal({0, 0}, c.point);
    EXPECT_EQ(p.x, c.expected.x) << c.point.x << "," << c.point.y;
    EXPECT_EQ(p.y, c.expected.y) << c.point.x << "," << c.point.y;
  }
}

TEST_F(EdgeInputTest, CirclePointsLieOneDegreeApartAndClampedRunsAreDropped) {
  std::vector<_xy_> points;
  // The null argument asks for the full circle around (5000, 5000), here with radius 3000, which
  // stays inside the chart so that no point is clamped.
  const std::int32_t count = editor::MakeArcPoints({5000, 5000}, {5000 + 3000, 5000}, nullptr, points, chart);
  // Whole degrees apart (a point on a straight run between two others is
  // left out), all the way round.
  ASSERT_GT(count, 300);
  double swept = 0;
  // Starting at index 2 leaves the step from the first point to the second out of the sum, and the
  // slack of 1.5 degrees on the total allows for that.
  for (std::size_t i = 2; i < points.size(); ++i) {
    const double a = std::atan2(points[i].y - 5000.0, points[i].x - 5000.0);
    const double b = std::atan2(points[i - 1].y - 5000.0, points[i - 1].x - 5000.0);
    // The remainder folds the difference into half a turn either way. Without it the step across
    // 180 degrees, from 180 to -179, would count as 359 degrees and not as 1.
    const double degrees = std::abs(std::remainder(a - b, 2 * std::numbers::pi)) * 180 / std::numbers::pi;
    swept += degrees;
    // One chart unit at radius 3000 is about 0.019 degrees, so the tolerance leaves room for
    // points rounded to whole units.
    EXPECT_NEAR(degrees, std::round(degrees), 0.05) << i;
    // A rounded step of 0 degrees would mean the same point twice in a row.
    EXPECT_GE(std::round(degrees), 1) << i;
  }
  EXPECT_NEAR(swept, 360, 1.5);
  // A circle mostly outside the chart: the clamped points on the border
  // collapse into the border's corners and straight runs.
  const std::int32_t clamped = editor::MakeArcPoints({0, 0}, {3000, 0}, nullptr, points, chart);
  // Around the corner (0, 0) only a quarter of the circle lies in the chart, roughly 90 points at
  // one degree. Fewer than 100 in all means that the other three quarters shrink to a handful of
  // border points.
  EXPECT_LT(clamped, 100);
  for (std::size_t i = 1; i < points.size(); ++i)
    EXPECT_FALSE(points[i].x == points[i - 1].x && points[i].y == points[i - 1].y);
}

TEST_F(EdgeInputTest, RectangleIsOneClosedEdgeThroughTheThreeOtherCorners) {
  command(551);
  command(32802);
  clickAt(10, 10);
  // The two clicks are opposite corners, (100, 100) and (400, 300). The missing corners are filled
  // in by going along x first and then back.
  clickAt(40, 30);
  EXPECT_EQ(chartPrint(active()), "nodes 1 edges 1 lines 0 areas 0 | 100,100 400,100 400,300 100,300 100,100");
  EXPECT_NE(doc->GetStartNode(), 0);  // the start node stays
}

TEST_F(EdgeInputTest, RectangleToANodeTargetIsTwoEdges) {
  const std::int32_t far = node(400, 300);
  command(551);
  command(32802);
  clickAt(10, 10);
  clickAt(40, 30);
  (void)far;
  // An existing node has to be the end of an edge and cannot stay an inner vertex, so the outline
  // is cut at (400, 300) into one edge out and one edge back.
  EXPECT_EQ(chartPrint(active()), "nodes 2 edges 2 lines 0 areas 0 | 100,100 400,100 400,300 | 400,300 100,300 100,100");
}

TEST_F(EdgeInputTest, ArcsKeepTheirCentreAndARightClickReturnsToChoosingIt) {
  command(541);
  command(32804);
  clickAt(10, 10);  // the start node
  clickAt(30, 10);  // the centre
  // Sub-mode 8 waits for the centre and 9 for the end of an arc around it. After the arc is drawn
  // the value is still 9, so a further arc can use the same centre.
  EXPECT_EQ(doc->GetEdgeSubMode(), 9);
  clickAt(30, 30);  // a quarter arc
  EXPECT_EQ(doc->GetEdgeSubMode(), 9);
  EXPECT_EQ(liveCount(tables()->edges), 1);
  const std::string before = chartPrint(active());
  // In this sub-mode the right click steps back to choosing the centre. It must not end or remove
  // the arc already drawn, hence the same print before and after.
  rightClick(30, 30);
  EXPECT_EQ(doc->GetEdgeSubMode(), 8);
  EXPECT_EQ(chartPrint(active()), before);
}

// ---- Accepting ------------------------------------------------------------------------------------------

TEST_F(EdgeInputTest, AnAreaThatDoesNotCloseIsRefusedWithItsMessage) {
  command(551);
  clickAt(10, 10);
  clickAt(50, 10);
  clickAt(50, 50);
  rightClick(50, 50);  // the edge ends at a new node
  rightClick(50, 50);  // drop the start node
  rightClick(50, 50);  // accept
  // A refusal asks nothing that needs an answer but must report once, and the object stays in edit
  // so that the user can go on and close it.
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0], "Cannot create any area...\rAssemble correct area or switch off edit mode to cancel");
  EXPECT_TRUE(doc->IsObjectInEdit());
  EXPECT_EQ(liveCount(tables()->areas), 0);
}

TEST_F(EdgeInputTest, AStrayEdgeIsAskedAboutAndNoKeepsEverything) {
  command(551);
  drawSquareWithoutAccepting();
  // A stray edge from the square's corner.
  clickAt(50, 50);
  // The click before this one fell on a corner that is an inner vertex of the closed edge. Such a
  // click splits the edge there and makes the corner the start node of the stray edge.
  clickAt(90, 90);
  rightClick(90, 90);
  rightClick(90, 90);
  const std::string before = chartPrint(active());
  // The two right clicks above ended the stray edge and dropped its start node, so the next one is
  // the accept that asks. No must leave both the chart and the object in edit as they were.
  answers = {platform::ui::kIdNo};
  rightClick(90, 90);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0], "Cannot accept highlighted edges...\nAccept area ignoring highlighted edges?");
  EXPECT_EQ(chartPrint(active()), before);
  EXPECT_TRUE(doc->IsObjectInEdit());
  answers = {platform::ui::kIdYes};
  // After No the same right click asks again, and with Yes the square becomes an area although the
  // stray edge is not part of it.
  rightClick(90, 90);
  EXPECT_EQ(liveCount(tables()->areas), 1);
  EXPECT_FALSE(doc->IsObjectInEdit());
}

TEST_F(EdgeInputTest, AnEdgeAlreadyInTheContourIsRemovedAndTheLastRemovalDeletesTheContour) {
  const std::int32_t a = node(1000, 1000);
  const std::int32_t b = node(3000, 1000);
  const std::int32_t e = edge(a, b);
  command(541);
  const std::int32_t mirror = doc->ImportElement(kChKindEdge, e);
  // The index passed is that of the mirror in the edit chart. The result is 1 when the edge was
  // added and -1 when it was taken out.
  EXPECT_EQ(doc->ToggleEdgeInObject(mirror), 1);
  EXPECT_EQ(liveCount(edit()->tables->lines), 1);
  EXPECT_EQ(doc->ToggleEdgeInObject(mirror), -1);
  EXPECT_EQ(liveCount(edit()->tables->lines), 0);
  // The edge is imported anew and the old index is not reused, so the check does not depend on the
  // mirror outliving the removal of its contour.
  EXPECT_EQ(doc->ToggleEdgeInObject(doc->ImportElement(kChKindEdge, e)), 1);  // a new contour
  EXPECT_EQ(liveCount(edit()->tables->lines), 1);
}

TEST_F(EdgeInputTest, ADoubleClickRunsAlongEdgesUntilAFork) {
  const std::int32_t a = node(1000, 1000);
  const std::int32_t b = node(2000, 1000);
  const std::int32_t c = node(3000, 1000);
  const std::int32_t d = node(4000, 1000);
  edge(a, b);
  edge(b, c);
  edge(c, d);
  edge(c, node(3000, 2000));  // the fork at c
  command(541);
  clickAt(100, 100);  // the start node at a
  // The run takes a to b and b to c, where there is one way on. At c two edges lead further, to d
  // and to (3000, 2000), so it stops with two edges taken and c as the start node.
  doc->RunAlongEdges();
  EXPECT_EQ(liveCount(edit()->tables->edges), 2);
  std::uint32_t source = 0;
  // The start node is an index in the edit chart. It has to be mapped to its source in the active
  // chart before it can be compared with c.
  ch_GetSourceIndex(edit(), kChKindNode, doc->GetStartNode(), &source);
  EXPECT_EQ(static_cast<std::int32_t>(source), c);
}

TEST_F(EdgeInputTest, AContourOfTwoChainsBecomesTwoLines) {
  command(541);
  for (const int y : {10, 60}) {
    clickAt(10, y);
    clickAt(40, y);
    rightClick(40, y);  // the edge ends at a new node
    rightClick(40, y);  // which is dropped as start node again
  }
  // Both chains are finished and no start node is left, so this click accepts. The chains share no
  // node and cannot form one line, which is why one contour is stored as two.
  rightClick(40, 60);  // accept
  EXPECT_EQ(chartPrint(active()), "nodes 4 edges 2 lines 2 areas 0 | 100,100 400,100 | 100,600 400,600");
  EXPECT_FALSE(doc->IsObjectInEdit());
}

TEST_F(EdgeInputTest, AnAreaWithAGapShowsAndHighlightsTheFreeEnd) {
  command(551);
  clickAt(10, 10);
  clickAt(40, 10);
  rightClick(40, 10);  // a node at (400, 100) continues the drawing
  clickAt(40, 40);
  rightClick(40, 40);  // a node at (400, 400)
  rightClick(40, 40);
  rightClick(40, 40);  // accept
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0],
            "Cannot create any area (gap in the center of pane)...\rAssemble correct area or switch off edit mode to cancel");
  // The highlight points the user to the gap. The node at (400, 100) joins both edges, so only
  // (100, 100) and (400, 400) are free ends, and either of them is accepted here.
  ASSERT_EQ(doc->Selection().Count(), 1);
  const auto& gap = doc->Selection().At(0);
  EXPECT_EQ(gap.kind, 1);
  const ChNodeRecord& node = tables()->nodes.records[gap.index];
  EXPECT_TRUE((node.x == 400 && node.y == 400) || (node.x == 100 && node.y == 100)) << node.x << "," << node.y;
  EXPECT_TRUE(doc->IsObjectInEdit());
  EXPECT_EQ(liveCount(tables()->areas), 0);
}

TEST_F(EdgeInputTest, TheRightButtonAddsTheEdgeUnderTheCursorWithTheSetting) {
  const std::int32_t a = node(1000, 1000);
  const std::int32_t b = node(3000, 1000);
  edge(a, b, {{2000, 1000}});
  editor::Settings().addEdgeByRButton = true;
  command(541);
  moveTo(200, 100);
  ASSERT_EQ(highlight().substr(0, 4), "258:");
  // With the setting on and an edge under the cursor, the right click adds that edge instead of
  // accepting or leaving the mode.
  rightClick(200, 100);
  EXPECT_EQ(liveCount(edit()->tables->lines), 1);
  EXPECT_EQ(liveCount(edit()->tables->edges), 1);
  std::uint32_t source = 0;
  ch_GetSourceIndex(edit(), kChKindNode, doc->GetStartNode(), &source);
  EXPECT_EQ(static_cast<std::int32_t>(source), b);  // the drawing goes on at the far end
}

TEST_F(EdgeInputTest, SeveralEdgesAtTheStartNodeAreOfferedInTheSelectEdgeChooser) {
  const std::int32_t c = node(5000, 5000);
  edge(c, node(6000, 5000));
  edge(c, node(5000, 6000));
  edge(c, node(4000, 5000));
  command(541);
  clickAt(500, 500);  // the start node on c
  // Four pixels off on both axes is still on the start node and also within the tolerance of the
  // edges, so all three edges meeting there are offered.
  moveTo(504, 504);
  ASSERT_EQ(doc->Selection().Count(), 3) << highlight();
  // The answer is a position in the offered list, counted from 0. The fixture takes it from the
  // queue when more than one entry is offered.
  input->choices = {1};
  leftClick(504, 504);
  EXPECT_EQ(input->choosers, std::vector<std::string>{"Select Edge"});
  EXPECT_EQ(liveCount(edit()->tables->lines), 1);
}

TEST_F(EdgeInputTest, CoincidentConnectedNodesAreMergedIntoTheTarget) {
  const std::int32_t a = node(1000, 1000);
  edge(a, node(2000, 1000));
  const std::int32_t twin = node(1000, 1000);
  const std::int32_t other = edge(twin, node(1000, 2000));
  command(541);
  EXPECT_EQ(doc->MergeCoincidentNodes(a), 1);
  // The twin is removed from the active chart itself, without an accept, so the edge that began at
  // it must be moved to the surviving node, and the document must count as modified.
  EXPECT_FALSE(tables()->nodes.records[twin].flags & kChNodeLive);
  EXPECT_EQ(tables()->edges.records[other].beginNode, a);
  EXPECT_TRUE(doc->IsModified());
}

TEST_F(EdgeInputTest, ZeroLengthEdgesLeaveAPickedArea) {
  const std::int32_t a = node(1000, 1000);
  const std::int32_t b = node(3000, 1000);
  // Two nodes at the same place give an edge between them with no length. It sits in the ring
  // between the first and the last edge.
  const std::int32_t b2 = node(3000, 1000);
  const std::int32_t first = edge(a, b, {{2000, 2000}});
  const std::int32_t zero = edge(b, b2);
  const std::int32_t last = edge(b2, a, {{2000, 0}});
  const ChElementRef refs[] = {chMakeRef(first, 0), chMakeRef(zero, 0), chMakeRef(last, 0)};
  std::int32_t line = 0, area = 0;
  ASSERT_EQ(ch_CreateLine(active(), &line, 3, refs), CH_OK);
  const ChElementRef ring = chMakeRef(line, 0);
  ASSERT_EQ(ch_CreateArea(active(), &area, 1, &ring), CH_OK);
  doc->DropZeroLengthEdges(area);
  EXPECT_EQ(tables()->lines.records[line].refCount, 2);
  EXPECT_FALSE(tables()->edges.records[zero].flags & kChElemLive);
  // Dropping the middle edge would leave the ring open between b and b2, so the last edge is moved
  // from b2 to b.
  EXPECT_EQ(tables()->edges.records[last].beginNode, b);
}

TEST_F(EdgeInputTest, TheArcBandTurnsAroundTheCentreFromTheStartNode) {
  command(541);
  clickAt(10, 10);
  command(32804);
  moveTo(30, 10);
  doc->Selection().MoveBand({30, 10});
  {
    kwtest::gdi::RecordingDC dc(100, 100);
    doc->Selection().DrawBand(dc.dc());
    EXPECT_EQ(dc.named("Ellipse").size(), 1u);  // choosing the centre: a circle around the cursor
  }
  leftClick(30, 10);
  // The left click fixed the centre, and from here on the band is an arc and no longer a circle.
  ASSERT_EQ(doc->GetEdgeSubMode(), 9);
  moveTo(30, 30);
  doc->Selection().MoveBand({30, 30});
  kwtest::gdi::RecordingDC dc(100, 100);
  doc->Selection().DrawBand(dc.dc());
  const auto arcs = dc.named("Polyline");
  // A quarter turn in steps of one degree has about 90 points, so more than 80 tells a real arc
  // from a coarse outline. The one pixel of slack on the radius is for rounding.
  ASSERT_EQ(arcs.size(), 1u);
  // A quarter turn around (30, 10) from (10, 10) towards (30, 30): 20 pixels out all along.
  EXPECT_GT(arcs[0].points.size(), 80u);
  for (const auto& p : arcs[0].points) EXPECT_NEAR(std::hypot(p.x - 30.0, p.y - 10.0), 20, 1) << p.x << "," << p.y;
}

TEST_F(EdgeInputTest, PickingAmongSeveralObjectsAsksWithTheObjectChooser) {
  const std::int32_t e = edge(node(1000, 1000), node(3000, 1000));
  const ChElementRef ref = chMakeRef(e, 0);
  std::int32_t first = 0, second = 0;
  // Both lines use the same edge, so a click on it finds two objects and has to ask which one is
  // meant.
  ASSERT_EQ(ch_CreateLine(active(), &first, 1, &ref), CH_OK);
  ASSERT_EQ(ch_CreateLine(active(), &second, 1, &ref), CH_OK);
  editor::Settings().fullTopology = true;  // contours nothing uses may be picked
  command(542);
  // The answer -1 cancels the chooser, and nothing may be put in edit then.
  input->choices = {-1};
  leftClick(200, 100);
  EXPECT_EQ(input->choosers, std::vector<std::string>{"Object to edit"});
  EXPECT_FALSE(doc->IsObjectInEdit());  // cancelled
  input->choices = {0};
  leftClick(200, 100);
  EXPECT_EQ(doc->GetObjectInEdit() & 0xFF, 4u);
  const auto line = static_cast<std::int32_t>(doc->GetObjectInEdit() >> 8);
  // Which line comes first in the chooser is not part of the rule, so either is accepted. The
  // picked one must have its mirror in the edit chart.
  EXPECT_TRUE(line == first || line == second);
  EXPECT_NE(doc->FindMirror(kChKindLine, line), 0);
}

TEST_F(EdgeInputTest, AFeaturesSecondChainGoesToACloneWithANewIdentifier) {
  const std::int32_t e = edge(node(1000, 1000), node(3000, 1000));
  const ChElementRef ref = chMakeRef(e, 0);
  std::int32_t line = 0;
  ASSERT_EQ(ch_CreateLine(active(), &line, 1, &ref), CH_OK);
  ChFeature* record = ch_CreateFeature(1652, chart->featureTable, nullptr);
  ASSERT_NE(record, nullptr);
  const std::int32_t row = ch_FeatureRow(chart->featureTable, record);
  const ChElementRef geometry = chMakeRef(line, kChKindLine);
  ASSERT_EQ(ch_SetFeatureGeometry(record, 1, &geometry, chart), 0);
  ASSERT_EQ(ch_BuildIndexes(chart), 0);
  command(542);
  leftClick(200, 100);  // picks the line feature
  // A feature is held as its row plus one, above the kind 0x40, so row 0 gives 0x140 and cannot be
  // mistaken for an object with index 0.
  ASSERT_EQ(doc->GetObjectInEdit(), static_cast<std::uint32_t>(row + 1) << 8 | 0x40);
  clickAt(10, 60);  // a second chain away from the first
  clickAt(40, 60);
  rightClick(40, 60);
  rightClick(40, 60);
  rightClick(40, 60);  // accept
  EXPECT_FALSE(doc->IsObjectInEdit());
  ASSERT_EQ(ch_FeatureCount(chart->featureTable), 2);
  std::int32_t clone = -1;
  // The clone is found as the used row that is not the original's, since its position in the table
  // is not fixed by this test.
  for (std::int32_t r = 0; r < chart->featureTable->rowCount; ++r)
    if (r != row && !ch_IsRowFree(chart->featureTable, r)) clone = r;
  ASSERT_GE(clone, 0);
  const ChFeature* original = ch_FeatureAt(chart->featureTable, row);
  const ChFeature* copy = ch_FeatureAt(chart->featureTable, clone);
  // The original feature keeps the line it had. The new chain, drawn at pixel row 60 and so at y
  // 600, goes to the copy with a line of its own.
  EXPECT_EQ(chRefIndex(original->geomRef), line);
  const std::int32_t second = chRefIndex(copy->geomRef);
  ASSERT_NE(second, line);
  const ChLineRecord& secondLine = tables()->lines.records[second];
  ASSERT_EQ(secondLine.refCount, 1);
  EXPECT_EQ(tables()->edges.records[chRefIndex(secondLine.refs[0])].vertices[0].y, 600);
  const ChFeatureId& a = chart->featureTable->ids[row];
  const ChFeatureId& b = chart->featureTable->ids[clone];
  // The three parts form the identifier together, so it is enough that one of them differs.
  EXPECT_FALSE(a.agency == b.agency && a.number == b.number && a.subdivision == b.subdivision);
}

TEST_F(EdgeInputTest, AnAreaPickedAndAcceptedUnchangedStaysAsItWas) {
  const std::int32_t a = node(1000, 1000), b = node(3000, 1000), c = node(3000, 3000), d = node(1000, 3000);
  const std::int32_t edges[] = {edge(a, b), edge(b, c), edge(c, d), edge(d, a)};
  std::vector<ChElementRef> refs;
  for (const std::int32_t e : edges) refs.push_back(chMakeRef(e, 0));
  std::int32_t line = 0, area = 0;
  ASSERT_EQ(ch_CreateLine(active(), &line, 4, refs.data()), CH_OK);
  const ChElementRef ring = chMakeRef(line, 0);
  ASSERT_EQ(ch_CreateArea(active(), &area, 1, &ring), CH_OK);
  ASSERT_EQ(ch_BuildIndexes(chart), 0);
  editor::Settings().fullTopology = true;
  command(542);
  // The click is at (2000, 2000), far beyond the tolerance from all four edges, so the area is
  // found by its inside and not by its outline.
  leftClick(200, 200);  // inside the area
  ASSERT_EQ(doc->GetObjectInEdit(), static_cast<std::uint32_t>(area) << 8 | kChKindArea);
  EXPECT_EQ(liveCount(edit()->tables->edges), 4);
  const std::string before = chartPrint(active());
  // Picking leaves no unfinished edge and no start node, so the first right click already accepts.
  // It must write the area back without new edges or a second ring.
  rightClick(200, 200);  // accept as it is
  EXPECT_TRUE(questions.empty());
  EXPECT_EQ(chartPrint(active()), before);
  EXPECT_FALSE(doc->IsObjectInEdit());
  EXPECT_EQ(tables()->areas.records[area].refCount, 1);
}

TEST_F(EdgeInputTest, InputWhoseEdgeWasEmptiedAwayStartsAfresh) {
  command(551);
  clickAt(10, 10);
  clickAt(40, 10);
  ASSERT_NE(doc->GetEdgeInProgress(), 0);
  // The edge in progress is an index into the edit chart. Once that chart is emptied the index
  // refers to nothing and has to be given up before the next move or click uses it.
  doc->PrepareEditChart(chart);  // the edit chart emptied under the input
  moveTo(40, 40);
  clickAt(40, 40);  // a new first point, no crash
  // A first click makes a start node, and the edge in progress comes with the second, as in the
  // two clicks at the beginning of this test.
  EXPECT_EQ(doc->GetEdgeInProgress(), 0);
  EXPECT_NE(doc->GetStartNode(), 0);
}

TEST_F(EdgeInputTest, AMoveThatRebuildsTheHighlightRepaintsOnce) {
  const std::int32_t e = edge(node(1000, 1000), node(3000, 1000), {{2000, 1000}});
  (void)e;
  command(551);
  clickAt(10, 10);
  moveTo(50, 50);
  // The counter is reset after the setup moves, so that it covers the one move below, where
  // several highlight entries change together with the band.
  input->redraws = 0;
  moveTo(250, 101);  // the segment: the highlight is rebuilt with its band
  EXPECT_EQ(doc->Selection().Count(), 3) << highlight();
  EXPECT_EQ(input->redraws, 1);
}

// ---- Failures and messages ----------------------------------------------------------------------------

TEST(EdgeGeometryTest, ChartErrorsShowTheirTexts) {
  std::vector<std::string> shown;
  // The lambda refers to the local list, so the earlier presenter has to be put back before the
  // list goes out of scope.
  const auto previous = platform::ui::setMessageBoxPresenter([&](const platform::ui::MessageBoxRequest& request) {
    shown.push_back(request.text);
    return platform::ui::kIdOk;
  });
  // Five codes give four texts: 0 means success and shows nothing. The code is handed back
  // unchanged, so a caller can report and return it in one step.
  for (int code : {0, 3, 11, 12, 13}) EXPECT_EQ(editor::ShowChartError(code), code);
  platform::ui::setMessageBoxPresenter(previous);
  EXPECT_EQ(shown, (std::vector<std::string>{"Internal error, cannot complet operation", "Coordinate is out of chart border",
                                             "Object is not found", "Unknown error code 13"}));
}

TEST_F(EdgeInputTest, APointOutsideTheChartIsClampedOnlyAfterYes) {
  _xy_ p{12000, -5};
  answers = {platform::ui::kIdNo};
  EXPECT_FALSE(editor::ConfirmPointInChart(chart, p, "vertex"));
  answers = {platform::ui::kIdYes};
  EXPECT_TRUE(editor::ConfirmPointInChart(chart, p, "vertex"));
  EXPECT_EQ(questions.back(), "Coordinate is out of chart... Set vertex on chart border?");
  // The point is changed in place and per axis: 12000 is cut to the upper limit 9999 and -5 is
  // raised to 0.
  EXPECT_EQ(p.x, 9999);
  EXPECT_EQ(p.y, 0);
}

TEST_F(EdgeInputTest, AFailedEngineStepLeavesTheInputStateAsItWas) {
  const std::int32_t target = node(300, 300);
  command(551);
  clickAt(10, 10);
  clickAt(50, 10);
  ASSERT_NE(doc->GetEdgeInProgress(), 0);
  // The active node the edge begins at is gone: finishing it at the target fails.
  std::uint32_t source = 0;
  // The edge in progress lives in the edit chart, so its begin node is mapped to the source node
  // before that one is deleted from the active chart.
  ch_GetSourceIndex(edit(), kChKindNode, edit()->tables->edges.records[doc->GetEdgeInProgress()].beginNode, &source);
  ASSERT_EQ(ch_DeleteNode(active(), static_cast<std::int32_t>(source)), CH_OK);
  const std::string before = inputState();
  moveTo(30, 30);
  ASSERT_EQ(highlight().find("1:" + std::to_string(target)), highlight().find("1:"));
  leftClick(30, 30);
  // The edge in progress and its start must survive the failure, so that the user can go on or
  // cancel. The failure is reported by one message.
  EXPECT_EQ(inputState(), before);
  EXPECT_EQ(questions, std::vector<std::string>{"No node"});
  EXPECT_EQ(active()->tables->changeLogCount, 0);  // the log is off again
}

// ---- The band -------------------------------------------------------------------------------------------

TEST_F(EdgeInputTest, TheBandIsDrawnFromItsStateInEachSubMode) {
  command(551);
  clickAt(10, 10);
  struct Case {
    int command;
    const char* primitive;
  } cases[] = {{0, "Polyline"}, {32802, "Polyline"}, {32803, "Ellipse"}};
  for (const Case& c : cases) {
    // The sub-mode command is sent before the drawing and again at the end of the round to switch
    // it off, so the next case does not start inside the previous sub-mode. Command 0 stands for
    // the plain straight band.
    if (c.command) command(c.command);
    moveTo(30, 20);
    doc->Selection().MoveBand({30, 20});
    kwtest::gdi::RecordingDC dc(100, 100);
    doc->Selection().DrawBand(dc.dc());
    const auto drawn = dc.named(c.primitive);
    ASSERT_EQ(drawn.size(), 1u) << c.command;
    EXPECT_NE(drawn[0].describe().find("pen=solid/1/0x00000000"), std::string::npos) << drawn[0].describe();
    if (c.command == 0) {
      // The band works in view pixels and runs from the cursor back to the start node at (10, 10).
      EXPECT_EQ(drawn[0].points, (std::vector<platform::gdi::POINT>{{30, 20}, {10, 10}}));
    }
    if (c.command) command(c.command);
  }
}

}  // namespace
}  // namespace editor_test
