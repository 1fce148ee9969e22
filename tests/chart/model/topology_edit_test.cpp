/*
 * Exercises edits of a chart topology: changing vertices, deleting, cleaning, connecting and
 * duplicating elements, and adding or removing area rings. Nodes, edges, lines and areas refer to
 * one another by index and keep lists of their users, so the tests check the neighbours of an
 * edited element as well as its result code. Elements are built from the bottom up, nodes before
 * edges, edges before lines and areas, because the later calls take the indices of the earlier
 * ones. Where depths exist they must stay in step with the vertices.
 */
#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/topology_edit.h"

#include <gtest/gtest.h>

#include <vector>

#include "chart/model/cross_refs.h"
#include "chart/model/element_ids.h"
#include "chart/model/ring_status.h"
#include "tests/chart/model/edit_fixture.h"

namespace {

using Points = std::vector<_xy_>;

class TopologyEditTest : public chart::test::EditFixture {
 protected:
  bool live(std::uint32_t kind, std::int32_t index) { return chart::model::isLiveElement(&topo, kind, index); }
  // Copies one depth for each vertex, the vertices at the end nodes included, so it can be
  // compared side by side with the edge's points.
  std::vector<std::int32_t> depths(std::int32_t e) {
    const ChEdgeRecord& record = t().edges.records[e];
    const std::int32_t* z = chEdgeDepths(record);
    return {z, z + record.vertexCount};
  }
  // The count passed on covers the inner points only, while z also needs a depth for both end
  // nodes. One inner point therefore goes with three depths, as in {1, 2, 3}.
  std::int32_t edge3D(std::int32_t begin, std::int32_t end, const Points& inner, const std::vector<std::int32_t>& z) {
    std::int32_t index = 0;
    EXPECT_EQ(ch_CreateEdge(&topo, &index, begin, end, static_cast<std::int32_t>(inner.size()), inner.data(), z.data()),
              CH_OK);
    return index;
  }
  // A point set has no end nodes, so points and z must have the same length.
  std::int32_t pointSet(const Points& points, const std::vector<std::int32_t>& z) {
    std::int32_t index = 0;
    EXPECT_EQ(ch_CreateEdge3D(&topo, &index, static_cast<std::int32_t>(points.size()), points.data(), z.data()), CH_OK);
    return index;
  }
};

// ---- Vertices --------------------------------------------------------------------

TEST_F(TopologyEditTest, InsertVertexIntoASegment) {
  const std::int32_t a = node(0, 0), b = node(10, 0);
  const std::int32_t e = edge(a, b, {{5, 0}});
  // The position names the segment after that vertex: position 1 lies between (5,0) and (10,0),
  // and the new point becomes vertex 2.
  EXPECT_EQ(ch_InsertVertex(&topo, e, 1, {7, 1}), CH_OK);
  EXPECT_EQ(vertices(e), (Points{{0, 0}, {5, 0}, {7, 1}, {10, 0}}));
  EXPECT_EQ(ch_InsertVertex(&topo, e, 0, {1, 1}), CH_OK);
  // Five vertices make four segments, at positions 0 to 3. Position 4 is the last vertex with no
  // segment behind it, and is therefore refused below.
  EXPECT_EQ(vertices(e), (Points{{0, 0}, {1, 1}, {5, 0}, {7, 1}, {10, 0}}));
  // An insertion inside the edge leaves its end nodes alone, so the node still lists the edge
  // exactly once.
  EXPECT_EQ(users(kChKindNode, a), std::vector<std::uint32_t>{static_cast<std::uint32_t>(e)});
  // Positions outside the edge are refused, not written past its vertices.
  for (const std::int32_t bad : {-1, 4, 100}) EXPECT_EQ(ch_InsertVertex(&topo, e, bad, {2, 2}), CH_BAD_INDEX) << bad;
  EXPECT_EQ(ch_InsertVertex(&topo, 99, 0, {2, 2}), CH_BAD_INDEX);
  // A free end is an ordinary vertex and stays.
  const std::int32_t free = edge(0, 0, {{0, 5}, {10, 5}});
  // Node 0 means no node, so the two given points are the whole edge and position 0 lies between
  // them.
  EXPECT_EQ(ch_InsertVertex(&topo, free, 0, {5, 6}), CH_OK);
  EXPECT_EQ(vertices(free), (Points{{0, 5}, {5, 6}, {10, 5}}));
}

TEST_F(TopologyEditTest, InsertVertexGivesDepthZero) {
  const std::int32_t a = node(0, 0), b = node(10, 0);
  const std::int32_t e = edge3D(a, b, {{5, 0}}, {1, 2, 3});
  EXPECT_EQ(ch_InsertVertex(&topo, e, 0, {2, 2}), CH_OK);
  EXPECT_EQ(vertices(e), (Points{{0, 0}, {2, 2}, {5, 0}, {10, 0}}));
  // The depths behind the new vertex move up by one. Without that shift the 2 measured at (5,0)
  // would end up on the inserted point.
  EXPECT_EQ(depths(e), (std::vector<std::int32_t>{1, 0, 2, 3}));
}

TEST_F(TopologyEditTest, DeleteVertexKeepsNodesAndDepthsInStep) {
  const std::int32_t a = node(0, 0), b = node(10, 0);
  const std::int32_t e = edge(a, b, {{3, 0}, {6, 0}});
  EXPECT_EQ(ch_DeleteVertex(&topo, e, 1), CH_OK);
  EXPECT_EQ(vertices(e), (Points{{0, 0}, {6, 0}, {10, 0}}));
  // After the first deletion three vertices are left. 0 and 2 belong to the end nodes and cannot
  // be deleted here; -1 and 3 are out of range.
  for (const std::int32_t bad : {0, 2, -1, 3}) EXPECT_EQ(ch_DeleteVertex(&topo, e, bad), CH_BAD_INDEX) << bad;
  const std::int32_t soundings = pointSet({{1, 1}, {2, 2}, {3, 3}}, {10, 20, 30});
  // Without end nodes the first vertex is an ordinary one, so the position refused for a normal
  // edge is accepted here.
  EXPECT_EQ(ch_DeleteVertex(&topo, soundings, 0), CH_OK);
  EXPECT_EQ(vertices(soundings), (Points{{2, 2}, {3, 3}}));
  EXPECT_EQ(depths(soundings), (std::vector<std::int32_t>{20, 30}));
  const std::int32_t deep = edge3D(a, b, {{5, 5}}, {1, 2, 3});
  EXPECT_EQ(ch_DeleteVertex(&topo, deep, 0), CH_BAD_INDEX);  // the begin node's vertex
  EXPECT_EQ(ch_DeleteVertex(&topo, deep, 1), CH_OK);
  EXPECT_EQ(vertices(deep), (Points{{0, 0}, {10, 0}}));
  // The depth 2 leaves together with its vertex, and the end node keeps its 3.
  EXPECT_EQ(depths(deep), (std::vector<std::int32_t>{1, 3}));
}

TEST_F(TopologyEditTest, MoveVertexMovesNodesWithTheirEdges) {
  const std::int32_t a = node(0, 0), b = node(10, 0), c = node(10, 10);
  const std::int32_t ab = edge(a, b, {{5, 0}});
  const std::int32_t bc = edge(b, c);
  const _xy_ moved{12, 1};
  // Vertex 2 of ab is the end node b. Moving it must also move the first vertex of bc, which
  // shares that node, or the two edges would come apart.
  EXPECT_EQ(ch_MoveVertex(&topo, kChKindEdge, ab, 2, &moved, nullptr), CH_OK);
  EXPECT_EQ(vertices(ab), (Points{{0, 0}, {5, 0}, {12, 1}}));
  EXPECT_EQ(vertices(bc), (Points{{12, 1}, {10, 10}}));
  const _xy_ inner{5, -2};
  EXPECT_EQ(ch_MoveVertex(&topo, kChKindEdge, ab, 1, &inner, nullptr), CH_OK);
  EXPECT_EQ(vertices(ab), (Points{{0, 0}, {5, -2}, {12, 1}}));
  // With neither a point nor a depth the call succeeds and changes nothing.
  EXPECT_EQ(ch_MoveVertex(&topo, kChKindEdge, ab, 1, nullptr, nullptr), CH_OK);
  EXPECT_EQ(vertices(ab)[1], inner);
  const _xy_ nodeMoved{0, 3};
  // For a node the position is 0, and the edge that begins there follows.
  EXPECT_EQ(ch_MoveVertex(&topo, kChKindNode, a, 0, &nodeMoved, nullptr), CH_OK);
  EXPECT_EQ(vertices(ab)[0], nodeMoved);
  // The edge has vertices 0 to 2, so 3 is the first position past its end.
  EXPECT_EQ(ch_MoveVertex(&topo, kChKindEdge, ab, 3, &inner, nullptr), CH_BAD_INDEX);
  EXPECT_EQ(ch_MoveVertex(&topo, kChKindEdge, ab, -1, &inner, nullptr), CH_BAD_INDEX);
  // A point set replaces point and depth of one vertex; null keeps either.
  const std::int32_t soundings = pointSet({{1, 1}, {2, 2}}, {10, 20});
  const std::int32_t depth = 25;
  EXPECT_EQ(ch_MoveVertex(&topo, kChKind3DEdge, soundings, 1, nullptr, &depth), CH_OK);
  EXPECT_EQ(vertices(soundings), (Points{{1, 1}, {2, 2}}));
  EXPECT_EQ(depths(soundings), (std::vector<std::int32_t>{10, 25}));
  // The depth at a node is rewritten after the node moved.
  const std::int32_t deep = edge3D(b, c, {}, {4, 5});
  const _xy_ end{11, 11};
  // With no inner points, vertex 1 is the end node c. The new point and the new depth must both
  // arrive, and the begin vertex shows (12,1) because b was moved earlier in this test.
  EXPECT_EQ(ch_MoveVertex(&topo, kChKindEdge, deep, 1, &end, &depth), CH_OK);
  EXPECT_EQ(vertices(deep), (Points{{12, 1}, {11, 11}}));
  EXPECT_EQ(depths(deep), (std::vector<std::int32_t>{4, 25}));
}

// ---- Deletion ---------------------------------------------------------------------

TEST_F(TopologyEditTest, DeleteElementCascadesByMask) {
  // One row for each cascade mask, with the result and the elements that must outlive the call.
  // The rows run in the same topology, but each builds its own elements, so an earlier deletion
  // does not disturb a later row.
  struct Case {
    const char* name;
    std::uint32_t mask;
    int result;
    bool lineLive, edgeLive, sharedNodeLive, endNodeLive;
  } cases[] = {
      {"used by a line", 0, CH_IN_USE, true, true, true, true},
      {"its lines first", kChCascadeLines, CH_OK, false, false, true, true},
      {"lines and unused nodes", kChCascadeLines | kChCascadeNodes, CH_OK, false, false, true, false},
  };
  for (const auto& c : cases) {
    const std::int32_t shared = node(0, 0), end = node(10, 0), other = node(0, 10);
    const std::int32_t e = edge(shared, end);
    // This second edge keeps the shared node in use. A node cascade may therefore take only the
    // far end, which no other edge uses.
    edge(shared, other);
    const std::int32_t l = line({chMakeRef(e, 0)});
    // In the first row the refusal must leave all four elements live, since the line still refers
    // to the edge.
    EXPECT_EQ(ch_DeleteElement(&topo, kChKindEdge, e, c.mask), c.result) << c.name;
    EXPECT_EQ(live(kChKindLine, l), c.lineLive) << c.name;
    EXPECT_EQ(live(kChKindEdge, e), c.edgeLive) << c.name;
    EXPECT_EQ(live(kChKindNode, shared), c.sharedNodeLive) << c.name;
    EXPECT_EQ(live(kChKindNode, end), c.endNodeLive) << c.name;
  }
}

TEST_F(TopologyEditTest, DeleteElementRefusals) {
  const std::int32_t a = node(0, 0), b = node(10, 0);
  const std::int32_t e = edge(a, b);
  EXPECT_EQ(ch_DeleteElement(&topo, kChKindNode, a, 0), CH_IN_USE);
  // 0x20 is not accepted as an element kind, and this is reported before the edge is touched.
  EXPECT_EQ(ch_DeleteElement(&topo, 0x20, e, 0), CH_WRONG_KIND);
  ASSERT_EQ(ch_AddFeatureUser(&topo, kChKindEdge, e, 3), CH_OK);
  // The mask reaches lines, not features, so the feature that uses the edge still blocks its
  // deletion.
  EXPECT_EQ(ch_DeleteElement(&topo, kChKindEdge, e, kChCascadeLines), CH_IN_USE);
  // The refusal carries upwards: the node cannot go while an edge it depends on is held by a
  // feature. Once that user is removed, the same call deletes both.
  EXPECT_EQ(ch_DeleteElement(&topo, kChKindNode, a, kChCascadeEdges), CH_IN_USE);
  EXPECT_TRUE(live(kChKindNode, a));
  ASSERT_EQ(ch_RemoveFeatureUser(&topo, kChKindEdge, e, 3), CH_OK);
  EXPECT_EQ(ch_DeleteElement(&topo, kChKindNode, a, kChCascadeEdges), CH_OK);
  EXPECT_FALSE(live(kChKindEdge, e));
  EXPECT_FALSE(live(kChKindNode, a));
  // Deleting what is gone does nothing.
  EXPECT_EQ(ch_DeleteElement(&topo, kChKindNode, a, 0), CH_OK);
  // An index past the table counts as already gone here, whereas the vertex calls answer
  // CH_BAD_INDEX.
  EXPECT_EQ(ch_DeleteElement(&topo, kChKindArea, 99, 0), CH_OK);
}

TEST_F(TopologyEditTest, DeleteElementTakesLongUserLists) {
  const std::int32_t hub = node(0, 0);
  std::vector<std::int32_t> spokes;
  // Each spoke ends in a node of its own, so the hub collects 300 users and the cascade has to
  // work through a long list.
  for (std::int32_t i = 1; i <= 300; ++i) spokes.push_back(edge(hub, node(i, 1000)));
  EXPECT_EQ(ch_DeleteElement(&topo, kChKindNode, hub, kChCascadeEdges), CH_OK);
  EXPECT_FALSE(live(kChKindNode, hub));
  for (const std::int32_t spoke : spokes) EXPECT_FALSE(live(kChKindEdge, spoke));
  // The live counter must agree with the records; the spokes are the only edges in this test.
  EXPECT_EQ(t().edges.live, 0);
}

TEST_F(TopologyEditTest, DeleteAreaWithItsRings) {
  const std::int32_t a = node(0, 0), b = node(10, 0), c = node(20, 0);
  const std::int32_t loop = edge(a, a, {{5, 0}, {5, 5}});
  const std::int32_t south = edge(b, c), north = edge(c, b, {{15, 5}});
  const std::int32_t ring = line({chMakeRef(south, 0), chMakeRef(north, 0)});
  // The area has one ring that is a single edge and one that is a line of two edges, so a mask can
  // act on them differently.
  const std::int32_t plot = area({chMakeRef(loop, kChKindEdge), chMakeRef(ring, 0)});
  // Only the edge bit is set: the edge ring goes with the area, but the line ring stays, and with
  // it the edges it uses.
  EXPECT_EQ(ch_DeleteElement(&topo, kChKindArea, plot, kChCascadeEdges), CH_OK);
  EXPECT_FALSE(live(kChKindArea, plot));
  EXPECT_FALSE(live(kChKindEdge, loop));
  EXPECT_TRUE(live(kChKindLine, ring));
  const std::int32_t again = area({chMakeRef(ring, 0)});
  // With all three bits the deletion runs from area to line, from line to edges and from edges to
  // their nodes.
  EXPECT_EQ(ch_DeleteElement(&topo, kChKindArea, again, kChCascadeLines | kChCascadeEdges | kChCascadeNodes), CH_OK);
  EXPECT_FALSE(live(kChKindLine, ring));
  EXPECT_FALSE(live(kChKindEdge, south));
  EXPECT_FALSE(live(kChKindNode, c));
  EXPECT_TRUE(live(kChKindNode, a));  // the edge that used it went without nodes
}

TEST_F(TopologyEditTest, PurgeAndMarkedDeletion) {
  const std::int32_t lonely = node(0, 0), used = node(5, 5), featured = node(9, 9);
  const std::int32_t a = node(10, 0), b = node(20, 0);
  const std::int32_t kept = edge(a, b);
  const std::int32_t held = line({chMakeRef(kept, 0)});
  // A feature user alone keeps an element from being purged. The node holds one directly, while
  // the edge is protected through the line that uses it.
  ASSERT_EQ(ch_AddFeatureUser(&topo, kChKindNode, featured, 0), CH_OK);
  ASSERT_EQ(ch_AddFeatureUser(&topo, kChKindLine, held, 1), CH_OK);
  const std::int32_t spare = edge(used, node(6, 6));
  // Nodes have to be judged after edges: the node at (5,5) becomes unused only once the spare
  // edge, which has no user, is gone.
  EXPECT_EQ(ch_PurgeUnused(&topo), CH_OK);
  EXPECT_FALSE(live(kChKindNode, lonely));
  EXPECT_FALSE(live(kChKindEdge, spare));
  EXPECT_FALSE(live(kChKindNode, used));
  EXPECT_TRUE(live(kChKindNode, featured));
  EXPECT_TRUE(live(kChKindEdge, kept));
  EXPECT_TRUE(live(kChKindNode, a));
  // Marked records go unless still in use.
  t().edges.records[kept].flags |= kChElemMarked;
  // Unlike the marked edge, this node has no user, so the mark is enough to delete it.
  const std::int32_t marked = node(30, 30);
  t().nodes.records[marked].flags |= kChNodeMarked;
  EXPECT_EQ(ch_DeleteMarked(&topo), CH_OK);
  EXPECT_TRUE(live(kChKindEdge, kept));
  EXPECT_FALSE(live(kChKindNode, marked));
}

// ---- Cleaning and end nodes ----------------------------------------------------------

TEST_F(TopologyEditTest, CleanEdgePoints) {
  // Each row gives the points before and after cleaning, and whether vertices on a straight run
  // are dropped as well as repeats.
  struct Case {
    const char* name;
    Points points;
    int collinear;
    Points expected;
  } cases[] = {
      {"three equal points", {{1, 1}, {1, 1}, {1, 1}}, 0, {{1, 1}, {1, 1}}},
      {"repeats", {{0, 0}, {0, 0}, {5, 0}, {5, 0}, {5, 5}}, 0, {{0, 0}, {5, 0}, {5, 5}}},
      {"collinear kept without the switch", {{0, 0}, {5, 0}, {10, 0}, {10, 5}}, 0, {{0, 0}, {5, 0}, {10, 0}, {10, 5}}},
      {"collinear dropped", {{0, 0}, {3, 0}, {5, 0}, {10, 0}, {10, 5}}, 1, {{0, 0}, {10, 0}, {10, 5}}},
      {"a turn back stays", {{0, 0}, {10, 0}, {5, 0}}, 1, {{0, 0}, {10, 0}, {5, 0}}},
      {"two points", {{0, 0}, {0, 0}}, 1, {{0, 0}, {0, 0}}},
  };
  for (const auto& c : cases) {
    // The edge has no end nodes, so the points of the row are exactly its vertices.
    const std::int32_t e = edge(0, 0, c.points);
    // Creating the edge also counts as a change. The log and the modification count are taken
    // afresh here so that only the cleaning is measured.
    restartLog();
    const std::uint32_t modifications = t().modifications;
    EXPECT_EQ(ch_CleanEdgePoints(&topo, e, c.collinear), CH_OK) << c.name;
    EXPECT_EQ(vertices(e), c.expected) << c.name;
    // In these rows an effect always shows as a lower vertex count. Three equal points shrink to
    // two, but two equal points stay, because an edge keeps at least two. A call that drops
    // nothing must leave neither a log entry nor a new modification count.
    const bool changed = c.points.size() != c.expected.size();
    EXPECT_EQ(t().modifications != modifications, changed) << c.name;
    EXPECT_EQ(!changeLog().empty(), changed) << c.name;
  }
  // The set has a repeated point, yet cleaning refuses it by kind.
  const std::int32_t soundings = pointSet({{1, 1}, {1, 1}, {2, 2}}, {1, 2, 3});
  EXPECT_EQ(ch_CleanEdgePoints(&topo, soundings, 1), CH_WRONG_KIND);
  EXPECT_EQ(ch_CleanEdgePoints(&topo, 99, 1), CH_BAD_INDEX);
}

TEST_F(TopologyEditTest, CleanEdgePointsMovesDepthsWithTheirPoints) {
  const std::int32_t a = node(0, 0), b = node(10, 0);
  // The vertices are (0,0), (0,0), (5,0), (5,0), (10,0). The repeats go first, then (5,0) as a
  // point on the straight line, which leaves the two ends with depths 1 and 5.
  const std::int32_t e = edge3D(a, b, {{0, 0}, {5, 0}, {5, 0}}, {1, 2, 3, 4, 5});
  EXPECT_EQ(ch_CleanEdgePoints(&topo, e, 1), CH_OK);
  EXPECT_EQ(vertices(e), (Points{{0, 0}, {10, 0}}));
  EXPECT_EQ(depths(e), (std::vector<std::int32_t>{1, 5}));
}

TEST_F(TopologyEditTest, ConnectEdgeEndsFindsOrMakesNodes) {
  const std::int32_t existing = node(0, 0);
  // The first end lies on an existing node and must be joined to it. No node lies at (5,5), so one
  // has to be made there.
  const std::int32_t free = edge(0, 0, {{0, 0}, {5, 5}});
  // An edge of a single vertex has to be given a second one, so that it has a begin and an end.
  const std::int32_t single = edge(0, 0, {{7, 7}});
  EXPECT_EQ(ch_ConnectEdgeEnds(&topo), CH_OK);
  const ChEdgeRecord& record = t().edges.records[free];
  EXPECT_EQ(record.beginNode, existing);
  ASSERT_NE(record.endNode, 0);
  EXPECT_EQ(t().nodes.records[record.endNode].x, 5);
  // Joining an edge also turns the node into a connected one, both in its record identifier and in
  // its flags.
  EXPECT_EQ(t().nodes.idAttrs[existing].id[0], kChRecordConnectedNode);
  EXPECT_EQ(users(kChKindNode, existing), std::vector<std::uint32_t>{static_cast<std::uint32_t>(free)});
  EXPECT_TRUE(t().nodes.records[existing].flags & kChNodeConnected);
  const ChEdgeRecord& widened = t().edges.records[single];
  EXPECT_EQ(vertices(single), (Points{{7, 7}, {7, 7}}));
  EXPECT_EQ(widened.beginNode, widened.endNode);
  // The same node serves both ends, and the edge is listed once for each end.
  EXPECT_EQ(users(kChKindNode, widened.beginNode).size(), 2u);
}

// ---- Duplication ------------------------------------------------------------------------

TEST_F(TopologyEditTest, DuplicateEdges) {
  const std::int32_t a = node(0, 0), b = node(10, 0);
  const std::int32_t open = edge(a, b, {{5, 5}});
  // Without copy bits the duplicate shares the end nodes; only the edge itself is new.
  const std::int32_t sameNodes = ch_DuplicateEdge(&topo, open, 0);
  ASSERT_NE(sameNodes, 0);
  EXPECT_EQ(vertices(sameNodes), vertices(open));
  EXPECT_EQ(t().edges.records[sameNodes].beginNode, a);
  const std::int32_t newNodes = ch_DuplicateEdge(&topo, open, kChCopyNodes);
  ASSERT_NE(newNodes, 0);
  EXPECT_NE(t().edges.records[newNodes].beginNode, a);
  EXPECT_EQ(vertices(newNodes), vertices(open));
  // An open edge is not marked closed; a closed ring keeps its orientation.
  EXPECT_FALSE(t().edges.records[sameNodes].flags & kChElemClosedRing);
  const std::int32_t loop = edge(a, a, {{0, 10}, {10, 10}});  // clockwise
  // Closing the ring sets the state the copy has to carry over: both the closed bit and the
  // orientation bit are checked below.
  ASSERT_EQ(ch_SetEdgeClosed(&topo, loop, 1), CH_OK);
  const std::int32_t loopCopy = ch_DuplicateEdge(&topo, loop, kChCopyNodes);
  ASSERT_NE(loopCopy, 0);
  const ChEdgeRecord& copied = t().edges.records[loopCopy];
  // Both ends of the loop meet in one node. The copy must get one new node for both, or the ring
  // would fall apart at its seam.
  EXPECT_EQ(copied.beginNode, copied.endNode);
  EXPECT_EQ(copied.flags & (kChElemClosedRing | kChElemOrientation), kChElemClosedRing | kChElemOrientation);
  const std::int32_t soundings = pointSet({{1, 1}, {2, 2}}, {3, 4});
  const std::int32_t soundingsCopy = ch_DuplicateEdge(&topo, soundings, 0);
  EXPECT_EQ(vertices(soundingsCopy), vertices(soundings));
  EXPECT_EQ(depths(soundingsCopy), depths(soundings));
  // Index 0 is the failure result, so callers must test for it before using the new edge.
  EXPECT_EQ(ch_DuplicateEdge(&topo, 99, 0), 0);
}

TEST_F(TopologyEditTest, DuplicateLinesAndAreas) {
  const std::int32_t a = node(0, 0), b = node(10, 0);
  const std::int32_t south = edge(a, b), north = edge(b, a, {{5, 5}});
  // The extra bit 0x40 belongs to the reference, not to the edge. It must survive whether the copy
  // shares its edges or gets new ones.
  const std::int32_t ring = line({chMakeRef(south, 0x40), chMakeRef(north, 0)});
  const std::int32_t loop = edge(a, a, {{-5, 0}, {-5, -5}});
  const std::int32_t plot = area({chMakeRef(ring, 0), chMakeRef(loop, kChKindEdge)});
  const std::int32_t sharedEdges = ch_DuplicateLine(&topo, ring, 0);
  ASSERT_NE(sharedEdges, 0);
  EXPECT_EQ(t().lines.records[sharedEdges].refs[0], chMakeRef(south, 0x40));
  const std::int32_t ownEdges = ch_DuplicateLine(&topo, ring, kChCopyEdges);
  ASSERT_NE(ownEdges, 0);
  const ChElementRef first = t().lines.records[ownEdges].refs[0];
  EXPECT_NE(chRefIndex(first), south);
  EXPECT_EQ(chRefBits(first), 0x40u);
  // Counted after the line copies above, so that their new edges do not disturb the comparisons
  // below.
  const std::int32_t edgesBefore = t().edges.live;
  const std::int32_t ringsCopied = ch_DuplicateArea(&topo, plot, kChCopyRings);
  ASSERT_NE(ringsCopied, 0);
  const ChAreaRecord& copied = t().areas.records[ringsCopied];
  EXPECT_NE(chRefIndex(copied.refs[0]), ring);
  EXPECT_EQ(chRefIndex(copied.refs[1]), loop);  // edge rings only with bit 2 as well
  EXPECT_EQ(t().edges.live, edgesBefore);      // the line ring's edges are shared
  const std::int32_t everything = ch_DuplicateArea(&topo, plot, kChCopyRings | kChCopyEdges);
  ASSERT_NE(everything, 0);
  EXPECT_NE(chRefIndex(t().areas.records[everything].refs[1]), loop);
  // Both bits together copy south and north from the line ring and the loop from the edge ring,
  // three edges in all.
  EXPECT_EQ(t().edges.live, edgesBefore + 3);
}

// ---- Area rings --------------------------------------------------------------------------

TEST_F(TopologyEditTest, AddAndRemoveAreaRings) {
  const std::int32_t a = node(0, 0), b = node(5, 5), c = node(7, 7);
  const std::int32_t outer = edge(a, a, {{20, 0}, {20, 20}, {0, 20}});
  const std::int32_t hole = edge(b, b, {{5, 8}, {8, 8}, {8, 5}});
  const std::int32_t h1 = edge(c, c, {{7, 9}, {9, 9}});
  const std::int32_t holeLine = line({chMakeRef(h1, 0)});
  const std::int32_t plot = area({chMakeRef(outer, kChKindEdge)});
  EXPECT_EQ(ch_AddAreaRing(&topo, plot, kChKindEdge, hole), CH_OK);
  EXPECT_EQ(ch_AddAreaRing(&topo, plot, kChKindLine, holeLine), CH_OK);
  const ChAreaRecord& record = t().areas.records[plot];
  ASSERT_EQ(record.refCount, 3);
  // The stored reference has the valid bit added, so it is not equal to the one built from kind
  // and index alone.
  EXPECT_EQ(record.refs[1], chMakeRef(hole, kChKindEdge) | kChRingValid);
  EXPECT_EQ(chRefIndex(record.refs[2]), holeLine);
  // The area is entered with its kind in the edge's user list, but as a bare index in the line's.
  EXPECT_EQ(users(kChKindEdge, hole), std::vector<std::uint32_t>{chMakeRef(plot, kChKindArea)});
  EXPECT_EQ(users(kChKindLine, holeLine), std::vector<std::uint32_t>{static_cast<std::uint32_t>(plot)});
  EXPECT_EQ(ch_AddAreaRing(&topo, plot, kChKindEdge, 99), CH_BAD_INDEX);
  EXPECT_EQ(ch_AddAreaRing(&topo, 99, kChKindEdge, hole), CH_BAD_INDEX);

  // With kind 0 the last argument is a position in the area's ring list; with a kind it is the
  // index of the ring element.
  EXPECT_EQ(ch_RemoveAreaRing(&topo, plot, 0, 0), CH_BAD_INDEX);  // never the outer ring
  EXPECT_EQ(ch_RemoveAreaRing(&topo, plot, kChKindEdge, outer), CH_BAD_INDEX);
  EXPECT_EQ(ch_RemoveAreaRing(&topo, plot, kChKindLine, hole), CH_BAD_INDEX);  // kinds must match
  EXPECT_EQ(ch_RemoveAreaRing(&topo, plot, kChKindEdge, hole), CH_OK);
  EXPECT_TRUE(users(kChKindEdge, hole).empty());
  // Removing the hole moved the line ring from position 2 to position 1, so this call takes the
  // line ring.
  EXPECT_EQ(ch_RemoveAreaRing(&topo, plot, 0, 1), CH_OK);
  EXPECT_EQ(t().areas.records[plot].refCount, 1);
  // Only the outer ring is left, which is answered as an empty list and not as a bad position.
  EXPECT_EQ(ch_RemoveAreaRing(&topo, plot, 0, 1), CH_EMPTY_LIST);
}

TEST_F(TopologyEditTest, AddAreaRingOnATrackedChartIsAnAreaEdit) {
  const std::int32_t a = node(0, 0), b = node(5, 5);
  const std::int32_t outer = edge(a, a, {{20, 0}, {20, 20}, {0, 20}});
  const std::int32_t hole = edge(b, b, {{5, 8}, {8, 8}, {8, 5}});
  const std::int32_t plot = area({chMakeRef(outer, kChKindEdge)});
  // Read back from the record, because a stored reference may carry bits that were not in the one
  // passed in.
  const ChElementRef outerRing = t().areas.records[plot].refs[0];
  // Tracking starts after the set-up, so the journal holds only the ring edit.
  track();
  EXPECT_EQ(ch_AddAreaRing(&topo, plot, kChKindEdge, hole), CH_OK);
  // The entry holds the area's index and its whole new ring list: a count of 2, then both
  // references. The hole appears without the valid bit that the stored reference gets.
  const std::vector<std::uint8_t> expected = chart::test::PayloadBytes()
                                                 .u8(3)
                                                 .u8(8)
                                                 .i32(plot)
                                                 .i32(2)
                                                 .i32(static_cast<std::int32_t>(outerRing))
                                                 .i32(static_cast<std::int32_t>(chMakeRef(hole, kChKindEdge)))
                                                 .get();
  EXPECT_EQ(journal(), expected);
}

}  // namespace
