#include "chart/algorithms/edge_splitting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "chart/geometry/edge_crossing.h"
#include "chart/geometry/ring_view.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/edit_recorders.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_tables.h"
#include "chart/model/feature_links.h"
#include "support/tool/host_callbacks.h"
#include "tests/chart/algorithms/algorithm_fixture.h"
#include "tests/chart/limited_heap_topology.h"
#include "tests/chart/user_lists_snapshot.h"

namespace {

using Points = std::vector<_xy_>;
using chart::test::AlgorithmFixture;

class SplitTest : public chart::test::AlgorithmFixture {
 public:
  std::int32_t polylineOf(const Points& points) { return polyline(points); }

 protected:
  // An edge between new nodes at its first and last point (one node when they coincide).
  std::int32_t polyline(const Points& points, const std::vector<std::int32_t>& z = {}) {
    const std::int32_t a = makeNode(points.front());
    const std::int32_t b = points.front() == points.back() ? a : makeNode(points.back());
    const Points inner(points.begin() + 1, points.end() - 1);
    std::int32_t index = 0;
    EXPECT_EQ(ch_CreateEdge(topo(), &index, a, b, static_cast<std::int32_t>(inner.size()), inner.data(),
                            z.empty() ? nullptr : z.data()),
              CH_OK);
    return index;
  }
};

const Points kFive = {{0, 0}, {10, 0}, {20, 5}, {30, 0}, {40, 0}};

TEST_F(SplitTest, AtAnInnerVertex) {
  const std::int32_t e = polyline(kFive);
  const std::int32_t part = ch_SplitEdgeAt(chart, nullptr, e, 2, nullptr);
  ASSERT_NE(part, 0);
  EXPECT_EQ(vertices(e), (Points{{0, 0}, {10, 0}, {20, 5}}));
  EXPECT_EQ(vertices(part), (Points{{20, 5}, {30, 0}, {40, 0}}));
  EXPECT_EQ(t().edges.records[e].endNode, t().edges.records[part].beginNode);
  for (const std::int32_t bad : {0, 4, -1}) EXPECT_EQ(ch_SplitEdgeAt(chart, nullptr, e, bad, nullptr), 0) << bad;
}

TEST_F(SplitTest, AtAPointOfASegment) {
  const std::int32_t e = polyline(kFive);
  const _xy_ inside{25, 2};  // not on the segment, but a split takes the point given
  const std::int32_t part = ch_SplitEdgeAt(chart, nullptr, e, 2, &inside);
  ASSERT_NE(part, 0);
  EXPECT_EQ(vertices(e), (Points{{0, 0}, {10, 0}, {20, 5}, {25, 2}}));
  EXPECT_EQ(vertices(part), (Points{{25, 2}, {30, 0}, {40, 0}}));
  // A point equal to the segment's end: that vertex is left out, the node takes its place.
  const std::int32_t f = polyline(kFive);
  const _xy_ atV3{30, 0};
  const std::int32_t second = ch_SplitEdgeAt(chart, nullptr, f, 2, &atV3);
  EXPECT_EQ(vertices(second), (Points{{30, 0}, {40, 0}}));
  EXPECT_EQ(vertices(f).back(), atV3);
}

TEST_F(SplitTest, DepthsOfA3DEdge) {
  const std::int32_t e = polyline({{0, 0}, {10, 0}, {20, 0}}, {0, 100, 200});
  const _xy_ p{13, 0};
  const std::int32_t part = ch_SplitEdgeAt(chart, nullptr, e, 1, &p);
  ASSERT_NE(part, 0);
  const ChEdgeRecord& first = t().edges.records[e];
  const ChEdgeRecord& second = t().edges.records[part];
  EXPECT_EQ(std::vector<std::int32_t>(chEdgeDepths(first), chEdgeDepths(first) + first.vertexCount),
            (std::vector<std::int32_t>{0, 100, 130}));
  EXPECT_EQ(std::vector<std::int32_t>(chEdgeDepths(second), chEdgeDepths(second) + second.vertexCount),
            (std::vector<std::int32_t>{130, 200}));
}

// A split is all or nothing: on an element heap that runs out part way (a
// ballast leaves ever more bytes free), every failed split leaves the
// topology as it was, without a node made for it, until one succeeds.
TEST(SplitWithoutMemory, AFailedSplitLeavesNoNodeBehind) {
  chart::test::LimitedHeapTopology limited(1 << 20, kChHasCrossRefs);
  ChTopology& topo = limited.topology;
  std::int32_t a = 0, b = 0, edge = 0;
  ASSERT_EQ(ch_CreateNode(&topo, &a, {0, 0}), CH_OK);
  ASSERT_EQ(ch_CreateNode(&topo, &b, {4000, 0}), CH_OK);
  // A 3D edge takes the general edits, which copy its points first.
  Points inner;
  std::vector<std::int32_t> depths{0};
  for (int i = 1; i < 399; ++i) {
    inner.push_back({10 * i, i % 7});
    depths.push_back(i);
  }
  depths.push_back(399);
  ASSERT_EQ(ch_CreateEdge(&topo, &edge, a, b, static_cast<std::int32_t>(inner.size()), inner.data(), depths.data()),
            CH_OK);
  ASSERT_TRUE(topo.tables->edges.records[edge].flags & kChEdge3D);
  const ChElementTables& t = *topo.tables;
  int failures = 0;
  std::int32_t part = 0;
  for (std::size_t slack = 0; slack < 65536 && part == 0; slack += 64) {
    const std::int32_t nodes = t.nodes.live, edges = t.edges.live;
    void* ballast = limited.ballast(slack);
    ASSERT_NE(ballast, nullptr);
    part = ch_SplitEdgeCore(nullptr, &topo, edge, 200, nullptr, kChSplitNewNode);
    Tool_HeapFree(topo.elementHeap, ballast);
    if (part != 0) break;
    ++failures;
    EXPECT_EQ(t.nodes.live, nodes) << "a failed split with " << slack << " bytes free";
    EXPECT_EQ(t.edges.live, edges);
    EXPECT_EQ(t.edges.records[edge].vertexCount, 400);
  }
  EXPECT_GT(failures, 0) << "the heap never ran out";
  ASSERT_NE(part, 0);
  EXPECT_EQ(t.nodes.live, 3);
  EXPECT_EQ(t.edges.records[edge].vertexCount + t.edges.records[part].vertexCount, 401);
}

// The live elements of a topology with their points, references and user
// lists: what a split taken back must leave as it found it. Slots, the
// modification count and the order of the user lists aside: every edit of a
// line, the split's own included, lists the line last again on its edges.
std::vector<std::vector<std::int64_t>> LiveElements(const ChElementTables& t) {
  std::vector<std::vector<std::int64_t>> rows;
  const auto users = [](std::vector<std::int64_t>& row, const ChCrossRef& refs) {
    row.push_back(-1);
    std::vector<std::int64_t> sorted(refs.elementUsers, refs.elementUsers + refs.elementUserCount);
    std::sort(sorted.begin(), sorted.end());
    row.insert(row.end(), sorted.begin(), sorted.end());
  };
  for (std::int32_t i = 1; i < t.nodes.count; ++i) {
    if (!(t.nodes.records[i].flags & kChNodeLive)) continue;
    std::vector<std::int64_t> row{1, i, t.nodes.records[i].flags, t.nodes.records[i].x, t.nodes.records[i].y};
    users(row, t.nodes.crossRefs[i]);
    rows.push_back(row);
  }
  for (std::int32_t i = 1; i < t.edges.count; ++i) {
    const ChEdgeRecord& e = t.edges.records[i];
    if (!(e.flags & kChElemLive)) continue;
    std::vector<std::int64_t> row{2, i, e.flags, e.beginNode, e.endNode};
    for (std::int32_t k = 0; k < e.vertexCount; ++k) row.insert(row.end(), {e.vertices[k].x, e.vertices[k].y});
    if (e.flags & kChEdge3D) row.insert(row.end(), chEdgeDepths(e), chEdgeDepths(e) + e.vertexCount);
    users(row, t.edges.crossRefs[i]);
    rows.push_back(row);
  }
  for (std::int32_t i = 1; i < t.lines.count; ++i) {
    const ChLineRecord& l = t.lines.records[i];
    if (!(l.flags & kChElemLive)) continue;
    std::vector<std::int64_t> row{4, i, l.flags};
    row.insert(row.end(), l.refs, l.refs + l.refCount);
    users(row, t.lines.crossRefs[i]);
    rows.push_back(row);
  }
  for (std::int32_t i = 1; i < t.areas.count; ++i) {
    const ChAreaRecord& a = t.areas.records[i];
    if (!(a.flags & kChElemLive)) continue;
    std::vector<std::int64_t> row{8, i, a.flags};
    row.insert(row.end(), a.refs, a.refs + a.refCount);
    rows.push_back(row);
  }
  return rows;
}

// A closed 2D ring of 400 vertices on two lines (once backwards) and an
// area, on an element heap of its own: a split of it takes the general
// edits and changes three containers after its second part exists.
class RingInContainers : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ch_CreateNode(&topo, &node, {1000, 0}), CH_OK);
    Points inner;
    for (int i = 1; i < 399; ++i)
      inner.push_back({static_cast<std::int32_t>(std::lround(1000 * std::cos(i * 2 * M_PI / 399))),
                       static_cast<std::int32_t>(std::lround(1000 * std::sin(i * 2 * M_PI / 399)))});
    ASSERT_EQ(ch_CreateEdge(&topo, &ring, node, node, static_cast<std::int32_t>(inner.size()), inner.data(), nullptr),
              CH_OK);
    const ChElementRef onLine[] = {chMakeRef(ring, 0)}, reversed[] = {chMakeRef(ring, kChRefReversed)};
    const ChElementRef rings[] = {chMakeRef(ring, kChKindEdge)};
    ASSERT_EQ(ch_CreateLine(&topo, &forwards, 1, onLine), CH_OK);
    ASSERT_EQ(ch_CreateLine(&topo, &backwards, 1, reversed), CH_OK);
    ASSERT_EQ(ch_CreateArea(&topo, &plot, 1, rings), CH_OK);
  }

  std::vector<ChElementRef> refsOf(std::int32_t line) const {
    const ChLineRecord& l = t.lines.records[line];
    return {l.refs, l.refs + l.refCount};
  }
  // A split that succeeded: the second part on both lines, the area on the
  // line of both parts.
  void expectSplitInContainers(std::int32_t part) const {
    EXPECT_EQ(refsOf(forwards), (std::vector<ChElementRef>{chMakeRef(ring, 0), chMakeRef(part, 0)}));
    EXPECT_EQ(refsOf(backwards),
              (std::vector<ChElementRef>{chMakeRef(part, kChRefReversed), chMakeRef(ring, kChRefReversed)}));
    const ChElementRef areaRing = t.areas.records[plot].refs[0];
    ASSERT_FALSE(areaRing & kChKindEdge);
    EXPECT_EQ(refsOf(chRefIndex(areaRing)), (std::vector<ChElementRef>{chMakeRef(ring, 0), chMakeRef(part, 0)}));
  }

  chart::test::LimitedHeapTopology limited{1 << 20, kChHasCrossRefs};
  ChTopology& topo = limited.topology;
  const ChElementTables& t = *topo.tables;
  std::int32_t node = 0, ring = 0, forwards = 0, backwards = 0, plot = 0;
};

// The lines and areas holding an edge are updated after its second part
// exists. When that update runs out of memory part way, the split is taken
// back whole: the edge is one again, on every line and ring it was, with no
// second part, node or line of both parts left over.
TEST_F(RingInContainers, AContainerUpdateOutOfMemoryTakesTheSplitBack) {
  int failures = 0;
  std::int32_t part = 0;
  for (std::size_t slack = 0; slack < 65536 && part == 0; slack += 8) {
    const auto before = LiveElements(t);
    void* ballast = limited.ballast(slack);
    ASSERT_NE(ballast, nullptr);
    part = ch_SplitEdgeCore(nullptr, &topo, ring, 200, nullptr, kChSplitNewNode);
    Tool_HeapFree(topo.elementHeap, ballast);
    if (part != 0) break;
    ++failures;
    ASSERT_EQ(LiveElements(t), before) << "a failed split with " << slack << " bytes free";
  }
  EXPECT_GT(failures, 0) << "the heap never ran out";
  ASSERT_NE(part, 0);
  expectSplitInContainers(part);
}

// An update recorder that cannot write the second line's instruction fails
// that edit with the line changed: the split is taken back all the same.
int g_lineEditsAfter = 0;

TEST_F(RingInContainers, AContainerEditItsRecorderRefusesTakesTheSplitBack) {
  chart::model::EditRecorders recorders{};
  recorders.lineEdited = [](ChTopology*, std::int32_t, chart::model::EditPhase phase) {
    return phase == chart::model::EditPhase::After && ++g_lineEditsAfter == 2 ? 1 : 0;
  };
  const chart::model::EditRecorders* previous = chart::model::setEditRecorders(&recorders);
  topo.tracking = static_cast<ChTrackingRecord*>(Tool_HeapCalloc(topo.elementHeap, 1, sizeof(ChTrackingRecord)));
  topo.flags |= kChTopoRecordUpdates;
  const auto before = LiveElements(t);
  g_lineEditsAfter = 0;
  EXPECT_EQ(ch_SplitEdgeCore(nullptr, &topo, ring, 200, nullptr, kChSplitNewNode), 0);
  EXPECT_GE(g_lineEditsAfter, 2);
  EXPECT_EQ(LiveElements(t), before);
  chart::model::setEditRecorders(previous);
  const std::int32_t part = ch_SplitEdgeCore(nullptr, &topo, ring, 200, nullptr, kChSplitNewNode);
  ASSERT_NE(part, 0);
  expectSplitInContainers(part);
}

TEST_F(SplitTest, ContainersFollowTheSplit) {
  const std::int32_t ring = polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});  // counter-clockwise
  const std::int32_t plot = [&] {
    std::int32_t a = 0;
    const ChElementRef rings[] = {chMakeRef(ring, kChKindEdge)};
    EXPECT_EQ(ch_CreateArea(topo(), &a, 1, rings), CH_OK);
    return a;
  }();
  const std::int32_t forwards = polyline(kFive), backwards = polyline({{0, 50}, {10, 50}, {20, 50}});
  const std::int32_t l = makeLine({chMakeRef(forwards, 0x40), chMakeRef(backwards, kChRefReversed)});
  const std::int32_t ringPart = ch_SplitEdgeAt(chart, nullptr, ring, 2, nullptr);
  const ChElementRef areaRing = t().areas.records[plot].refs[0];
  ASSERT_FALSE(areaRing & kChKindEdge);
  EXPECT_EQ(lineRefs(chRefIndex(areaRing)), (std::vector<ChElementRef>{chMakeRef(ring, 0), chMakeRef(ringPart, 0)}));
  EXPECT_EQ(t().lines.records[chRefIndex(areaRing)].flags & (kChElemClosedRing | kChElemOrientation),
            kChElemClosedRing | kChElemOrientation);
  const std::int32_t forwardPart = ch_SplitEdgeAt(chart, nullptr, forwards, 2, nullptr);
  const std::int32_t backwardPart = ch_SplitEdgeAt(chart, nullptr, backwards, 1, nullptr);
  EXPECT_EQ(lineRefs(l), (std::vector<ChElementRef>{chMakeRef(forwards, 0x40), chMakeRef(forwardPart, 0x40),
                                                    chMakeRef(backwardPart, kChRefReversed),
                                                    chMakeRef(backwards, kChRefReversed)}));
}

TEST_F(SplitTest, FeaturesMoveOntoTheLineOfBothParts) {
  const std::int32_t e = polyline(kFive);
  const std::int32_t row = feature(chart::test::kContour);
  const ChElementRef ref = chMakeRef(e, kChKindEdge);
  ASSERT_EQ(ch_SetFeatureGeometry(at(row), 1, &ref, chart), 0);
  const std::int32_t part = ch_SplitEdgeAt(chart, nullptr, e, 2, nullptr);
  const ChElementRef* geometry = ch_GetFeatureGeomRef(at(row));
  ASSERT_NE(geometry, nullptr);
  EXPECT_EQ(chRefBits(*geometry) & 0x0F, kChKindLine);
  EXPECT_EQ(lineRefs(chRefIndex(*geometry)), (std::vector<ChElementRef>{chMakeRef(e, 0), chMakeRef(part, 0)}));
}

// A chart with the shapes a split meets, split once: unwatched, where most
// splits take one step, or under an element callback, which makes every
// split take the general edits.
class SplitScene : public AlgorithmFixture {
 public:
  void TestBody() override {}
  using AlgorithmFixture::featureOn;
  using AlgorithmFixture::makeArea;
  using AlgorithmFixture::makeEdge;
  using AlgorithmFixture::makeLine;
  using AlgorithmFixture::makeNode;
  using AlgorithmFixture::t;

  struct Shape {
    const char* name;
    // Builds the shape; returns the edge to split at vertex 2, or in segment
    // 1 at the point given.
    std::int32_t (*build)(SplitScene& scene);
    _xy_ at = kChNullPoint;
  };

  std::vector<std::vector<std::uint32_t>> splitAndSnapshot(const Shape& shape, bool watched) {
    const std::int32_t edge = shape.build(*this);
    const ChTopologyCallback previous = watched ? ch_SetTopologyCallback(ignoreChange) : nullptr;
    const bool atPoint = !ch_IsNullPoint(shape.at);
    EXPECT_NE(ch_SplitEdgeAt(chart, nullptr, edge, atPoint ? 1 : 2, atPoint ? &shape.at : nullptr), 0);
    if (watched) ch_SetTopologyCallback(previous);
    std::vector<std::vector<std::uint32_t>> all = chart_test::UserListsSnapshot(t());
    for (const std::vector<std::int64_t>& row : chart_test::RecordsSnapshot(t()))
      all.emplace_back(row.begin(), row.end());
    return all;
  }

  // An edge between nodes of its own.
  std::int32_t edge(const Points& points) {
    const Points inner(points.begin() + 1, points.end() - 1);
    return makeEdge(makeNode(points.front()), makeNode(points.back()), inner);
  }
  std::int32_t road(std::int32_t y) { return edge({{0, y}, {10, y}, {20, y}, {30, y}}); }

 private:
  static void ignoreChange(ChTopology*, std::uint32_t, std::int32_t, int) {}
};

TEST(SplitInOneStep, LeavesTheChartTheGeneralEditsLeave) {
  const SplitScene::Shape shapes[] = {
      {"an edge on no line", [](SplitScene& s) { return s.road(0); }},
      {"the middle of a road",
       [](SplitScene& s) {
         const std::int32_t e = s.road(0);
         s.makeLine({chMakeRef(s.road(10), 0), chMakeRef(e, 0x40), chMakeRef(s.road(20), 0)});
         return e;
       }},
      // The point lies off the road, whose box grows.
      {"the middle of a road, split off its box",
       [](SplitScene& s) {
         const std::int32_t e = s.road(0);
         s.makeLine({chMakeRef(s.road(10), 0), chMakeRef(e, 0), chMakeRef(s.road(20), 0)});
         return e;
       },
       {15, -5}},
      {"a road that runs the edge backwards",
       [](SplitScene& s) {
         const std::int32_t e = s.road(0);
         s.makeLine({chMakeRef(e, kChRefReversed), chMakeRef(s.road(10), 0)});
         return e;
       }},
      {"a split point at a node with edges, an end with others",
       [](SplitScene& s) {
         const std::int32_t a = s.makeNode({0, 0}), b = s.makeNode({30, 0}), c = s.makeNode({20, 0});
         s.makeEdge(c, s.makeNode({20, 10}));
         s.makeEdge(b, s.makeNode({40, 0}));
         const std::int32_t e = s.makeEdge(a, b, {{10, 0}, {20, 0}});
         s.makeEdge(b, s.makeNode({30, 10}));
         s.makeLine({chMakeRef(e, 0)});
         return e;
       }},
      {"a feature on the edge itself",
       [](SplitScene& s) {
         const std::int32_t e = s.road(0);
         s.makeLine({chMakeRef(e, 0)});
         s.featureOn(chart::test::kContour, chMakeRef(e, kChKindEdge));
         return e;
       }},
      // These take the general edits in both runs.
      {"an edge on two roads",
       [](SplitScene& s) {
         const std::int32_t e = s.road(0);
         s.makeLine({chMakeRef(e, 0)});
         s.makeLine({chMakeRef(s.road(10), 0), chMakeRef(e, 0)});
         return e;
       }},
      {"a road with an edge that is on another road too",
       [](SplitScene& s) {
         const std::int32_t e = s.road(0), shared = s.road(10);
         s.makeLine({chMakeRef(e, 0), chMakeRef(shared, 0)});
         s.makeLine({chMakeRef(shared, 0)});
         return e;
       }},
      {"a road around an area",
       [](SplitScene& s) {
         const std::int32_t e = s.edge({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});
         const std::int32_t area = s.makeArea({chMakeRef(s.makeLine({chMakeRef(e, 0)}), 0)});
         // A checked area shows whether the split made it be checked again.
         s.t().areas.records[area].flags |= kChElemChecked;
         return e;
       }},
      {"the ring of an area",
       [](SplitScene& s) {
         const std::int32_t a = s.makeNode({0, 0});
         const std::int32_t e = s.makeEdge(a, a, {{10, 0}, {10, 10}, {0, 10}});
         s.makeArea({chMakeRef(e, kChKindEdge)});
         return e;
       }},
  };
  for (const SplitScene::Shape& shape : shapes) {
    SplitScene unwatched, watched;
    EXPECT_EQ(unwatched.splitAndSnapshot(shape, false), watched.splitAndSnapshot(shape, true)) << shape.name;
  }
}

// A long line split by many edges in one run, as the router grid is: edges
// that cross it at one point must meet at one node (the second split finds
// the node the first one made, also in a freed slot), and an edge ending on
// the line gives the line its own node.
TEST_F(SplitTest, ManyEdgesCrossingOneLineShareTheNodesAtTheirCrossings) {
  for (int k = 0; k < 6; ++k) ASSERT_EQ(ch_DeleteNode(topo(), makeNode({5000 + k, 5000})), CH_OK);  // freed slots
  const std::int32_t gridLine = polyline({{0, 0}, {2000, 0}});
  std::vector<std::int32_t> roads;
  for (std::int32_t x = 10; x < 2000; x += 20) {
    roads.push_back(polyline({{x - 5, -10}, {x + 5, 10}}));
    roads.push_back(polyline({{x + 5, -10}, {x - 5, 10}}));  // crosses the line at the same point
  }
  const std::int32_t endingRoad = polyline({{1001, -30}, {1001, 0}});
  roads.push_back(endingRoad);
  const std::int32_t endNode = t().edges.records[endingRoad].endNode;
  ch_SplitEdgesAtCrossings(chart, static_cast<std::int32_t>(roads.size()), roads.data(), 1, &gridLine);

  std::map<std::pair<std::int32_t, std::int32_t>, std::int32_t> nodesAt;
  for (std::int32_t n = 1; n < t().nodes.count; ++n)
    if (live(kChKindNode, n)) ++nodesAt[{t().nodes.records[n].x, t().nodes.records[n].y}];
  for (const auto& [point, count] : nodesAt) EXPECT_EQ(count, 1) << point.first << "," << point.second;
  std::int32_t onLine = 0;
  for (std::int32_t e = 1; e < t().edges.count; ++e) {
    if (!live(kChKindEdge, e) || t().edges.records[e].box.ymin != 0 || t().edges.records[e].box.ymax != 0) continue;
    ++onLine;
    const ChEdgeRecord& piece = t().edges.records[e];
    if (vertices(e).front() == _xy_{1001, 0}) {
      EXPECT_EQ(piece.beginNode, endNode);
    }
  }
  EXPECT_EQ(onLine, 100 + 1 + 1);  // 100 crossings, the road's end, and one more piece than cuts
  EXPECT_EQ(t().edges.live, 1 + 201 + 101 + 200);
}

// A strip of map a thousand times wider than tall, as a row of regions side
// by side is, under a grid of lines: every road crosses every long line and
// a few short roads cross the cross lines. Roads come in a scattered order,
// so the long lines lose parts at both ends of what is left of them. Every
// crossing is split, and no road part is left crossing a line part.
TEST_F(SplitTest, EveryCrossingOfAWideStripIsSplitWhateverTheOrderOfTheRoads) {
  constexpr std::int32_t kWidth = 100000, kRoads = 500, kLongLines = 4;
  std::vector<std::int32_t> lines;
  for (std::int32_t k = 1; k <= kLongLines; ++k) lines.push_back(polyline({{0, 20 * k}, {kWidth, 20 * k}}));
  std::vector<std::int32_t> roads, shortRoads;
  for (const std::int32_t x : {25000, 50000, 75000}) {
    lines.push_back(polyline({{x, 0}, {x, 100}}));
    shortRoads.push_back(polyline({{x - 10, 10}, {x + 10, 10}}));
  }
  for (std::int32_t k = 0; k < kRoads; ++k) {
    const std::int32_t x = (k * 211 % kRoads) * (kWidth / kRoads) + 7;  // 211 and 500 share no factor
    roads.push_back(polyline({{x, 5}, {x + 3, 95}}));
  }
  roads.insert(roads.end(), shortRoads.begin(), shortRoads.end());
  const std::int32_t before = t().edges.count;
  ch_SplitEdgesAtCrossings(chart, static_cast<std::int32_t>(roads.size()), roads.data(),
                           static_cast<std::int32_t>(lines.size()), lines.data());

  // Parts of the lines lie on y = 20..80 or x = 25000, 50000, 75000; the rest are road parts.
  std::vector<std::int32_t> lineParts, roadParts;
  for (std::int32_t e = 1; e < t().edges.count; ++e) {
    if (!live(kChKindEdge, e)) continue;
    const ChExtent& box = t().edges.records[e].box;
    const bool alongLine = (box.ymin == box.ymax && box.ymin % 20 == 0) || (box.xmin == box.xmax && box.xmin % 25000 == 0);
    (alongLine ? lineParts : roadParts).push_back(e);
  }
  EXPECT_EQ(lineParts.size(), std::size_t{kLongLines * (kRoads + 1) + 3 * 2});
  EXPECT_EQ(roadParts.size(), std::size_t{kRoads * (kLongLines + 1) + 3 * 2});
  EXPECT_EQ(t().edges.count - before, static_cast<std::int32_t>(lineParts.size() + roadParts.size()) -
                                          static_cast<std::int32_t>(lines.size() + roads.size()));
  std::int32_t stillCrossing = 0;
  for (const std::int32_t road : roadParts)
    for (const std::int32_t line : lineParts) {
      if (!chart::geometry::detail::extentsOverlap(t().edges.records[road].box, t().edges.records[line].box)) continue;
      std::int32_t p1 = 0, p2 = 0;
      _xy_ q1{}, q2{};
      stillCrossing += ch_FindEdgeCrossing(topo(), road, line, &p1, &p2, &q1, &q2);
    }
  EXPECT_EQ(stillCrossing, 0);
}

// A pair found apart is looked at again in the next pass once an edge of it
// changed: the rounded point where the second road splits the line bends the
// line's first part onto the first road's end, which the straight line missed.
TEST_F(SplitTest, APairFoundApartIsSearchedAgainAfterOneOfItsEdgesWasSplit) {
  const std::int32_t line = polyline({{0, 0}, {12, 5}});
  const std::int32_t missing = polyline({{3, 1}, {4, -5}});  // its end lies below the line
  const std::int32_t crossing = polyline({{5, -10}, {6, 10}});  // meets the line at (5.6, 2.3)
  const std::int32_t roads[] = {missing, crossing};
  ch_SplitEdgesAtCrossings(chart, 2, roads, 1, &line);
  EXPECT_EQ(vertices(line), (Points{{0, 0}, {3, 1}}));
  EXPECT_EQ(vertices(missing), (Points{{3, 1}, {4, -5}}));
  EXPECT_EQ(t().edges.live, 3 + 3);  // the line in three parts, the crossing road in two
}

// The same with the lists' roles swapped: the line changes in its own turn,
// after its pair with the first road was found apart, and that pair is
// searched again as well.
TEST_F(SplitTest, AnEdgeSplitInItsOwnTurnSearchesAgainThePairsItFoundApart) {
  const std::int32_t line = polyline({{0, 0}, {12, 5}});
  const std::int32_t missing = polyline({{3, 1}, {4, -5}});
  const std::int32_t crossing = polyline({{5, -10}, {6, 10}});
  const std::int32_t roads[] = {missing, crossing};
  ch_SplitEdgesAtCrossings(chart, 1, &line, 2, roads);
  EXPECT_EQ(vertices(line), (Points{{0, 0}, {3, 1}}));
  EXPECT_EQ(vertices(missing), (Points{{3, 1}, {4, -5}}));
  EXPECT_EQ(t().edges.live, 3 + 3);
}

TEST_F(SplitTest, PairsSetsAndLists) {
  // A zigzag crossing a straight edge twice.
  const std::int32_t straight = polyline({{0, 0}, {40, 0}});
  const std::int32_t zigzag = polyline({{0, 10}, {10, -10}, {30, -10}, {40, 10}});
  std::vector<std::int32_t> out1(16), out2(16);
  std::int32_t added1 = 0, added2 = 0;
  // The first crossing splits both; the second lies between the new parts,
  // which a pair does not look at again.
  EXPECT_EQ(ch_SplitEdgePairAtCrossings(chart, &added2, &added1, straight, zigzag, out1.data(), out2.data()), 2);
  EXPECT_EQ(added1, 1);
  EXPECT_EQ(added2, 1);
  const std::int32_t firstSide[] = {straight, out1[0]}, secondSide[] = {zigzag, out2[0]};
  ch_SplitEdgesAtCrossings(chart, 2, firstSide, 2, secondSide);
  EXPECT_EQ(vertices(out1[0]).back(), (_xy_{35, 0}));  // each edge split twice in all
  // A grid of two horizontal and two vertical edges: four crossings, eight new parts.
  const std::int32_t h1 = polyline({{0, 100}, {30, 100}}), h2 = polyline({{0, 120}, {30, 120}});
  const std::int32_t v1 = polyline({{10, 90}, {10, 130}}), v2 = polyline({{20, 90}, {20, 130}});
  const std::int32_t before = t().edges.live;
  const std::int32_t horizontal[] = {h1, h2}, vertical[] = {v1, v2};
  EXPECT_EQ(ch_SplitEdgeSetsAtCrossings(chart, 2, horizontal, 2, vertical), CH_OK);
  EXPECT_EQ(t().edges.live, before + 8);

  // Within one list, and with FullSplit nothing is left to split.
  const std::int32_t d1 = polyline({{100, 0}, {120, 20}}), d2 = polyline({{100, 20}, {120, 0}});
  const std::int32_t both[] = {d1, d2};
  EXPECT_EQ(ch_SplitEdgeListAtCrossings(chart, 2, both), CH_OK);
  EXPECT_EQ(vertices(d1).back(), (_xy_{110, 10}));
  const std::int32_t afterLists = t().edges.live;
  EXPECT_EQ(ch_FullSplit(chart), kChSplitDone);
  EXPECT_EQ(t().edges.live, afterLists);
  // A crossing left over is found by the full split.
  const std::int32_t e1 = polyline({{200, 0}, {220, 20}}), e2 = polyline({{200, 20}, {220, 0}});
  EXPECT_EQ(ch_FullSplit(chart), 0);
  EXPECT_EQ(vertices(e1).back(), (_xy_{210, 10}));
  EXPECT_EQ(vertices(e2).back(), (_xy_{210, 10}));
}

// Two sets of edges, each edge of the first crossing one of the second: the
// pairs looked at grow with the edges, not with their product. Testing every
// pair made a cut's noted edges against its area's ring, both as many as the
// cut's crossings, grow with their square.
TEST_F(SplitTest, EdgeSetsLookOnlyAtThePairsNearEachOther) {
  std::uint64_t work[2] = {};
  for (const int n : {200, 400}) {
    std::vector<std::int32_t> across, along;
    for (int k = 0; k < n; ++k) {
      const std::int32_t y = 1000 * (n / 200);  // each size on its own row
      along.push_back(polyline({{10 * k, y}, {10 * k + 8, y}}));
      across.push_back(polyline({{10 * k + 4, y - 5}, {10 * k + 4, y + 5}}));
    }
    const std::int32_t before = t().edges.live;
    const std::uint64_t met = chart::algorithms::edgeSetPairsMet();
    ASSERT_EQ(ch_SplitEdgeSetsAtCrossings(chart, n, across.data(), n, along.data()), CH_OK);
    work[n == 200 ? 0 : 1] = chart::algorithms::edgeSetPairsMet() - met;
    EXPECT_EQ(t().edges.live - before, 2 * n) << n;
    for (int k = 0; k < n; k += 37)
      EXPECT_EQ(vertices(along[static_cast<std::size_t>(k)]).back(), (_xy_{10 * k + 4, 1000 * (n / 200)})) << k;
  }
  EXPECT_GT(work[0], 0u);
  EXPECT_LE(work[1], work[0] * 5 / 2) << work[0] << " then " << work[1];
}

// What the host's progress hooks were told, in order: "begin <caption>",
// "step" and "end".
std::vector<std::string> g_progress;
int noteBegin(const char* caption, int) { return g_progress.push_back(std::string("begin ") + caption), 0; }
int noteStep() { return g_progress.push_back("step"), 0; }
int noteEnd() { return g_progress.push_back("end"), 0; }

// The whole-chart split runs long on a large chart: it shows each pass, an
// edge a step, and ends its progress; splitting given edges shows nothing.
TEST_F(SplitTest, TheWholeChartSplitShowsItsPasses) {
  const std::int32_t a = polyline({{0, 0}, {20, 20}}), b = polyline({{0, 20}, {20, 0}});
  g_progress.clear();
  Tool_SetHostCallbacks(nullptr, noteBegin, nullptr, noteStep, noteEnd);
  const std::int32_t both[] = {a, b};
  EXPECT_EQ(ch_SplitEdgeListAtCrossings(chart, 2, both), CH_OK);
  EXPECT_TRUE(g_progress.empty());
  const std::int32_t c = polyline({{100, 0}, {120, 20}});
  polyline({{100, 20}, {120, 0}});
  EXPECT_EQ(ch_FullSplit(chart), 0);
  Tool_SetHostCallbacks(nullptr, nullptr, nullptr, nullptr, nullptr);
  const std::int32_t edges = 6;  // the first pair split in two each, and the second pair
  ASSERT_GE(g_progress.size(), 2u + 2 * edges);
  EXPECT_EQ(g_progress.front(), "begin Self-crossings of " + std::to_string(edges) + " edges");
  EXPECT_EQ(std::count(g_progress.begin(), g_progress.begin() + 1 + edges, "step"), edges);
  EXPECT_EQ(g_progress[1 + edges], "begin Crossings of " + std::to_string(edges) + " edges");
  EXPECT_EQ(g_progress.back(), "end");
  EXPECT_EQ(vertices(c).back(), (_xy_{110, 10})) << "the split itself as before";
}

// Every pair of live connected edges, and every edge with itself: contacts
// a whole-chart split must leave none of.
std::int32_t contactsLeft(ChTopology* topology) {
  const ChElementTables& tables = *topology->tables;
  std::vector<std::int32_t> edges;
  for (std::int32_t e = 1; e < tables.edges.count; ++e)
    if ((tables.edges.records[e].flags & kChElemLive) && (tables.edges.records[e].flags & kChEdgeConnected))
      edges.push_back(e);
  std::int32_t left = 0;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    std::int32_t pos = 0;
    _xy_ pt{};
    left += ch_FindEdgeSelfCrossing(topology, edges[i], &pos, &pt) == 2;
    for (std::size_t j = i + 1; j < edges.size(); ++j) {
      std::int32_t p1 = 0, p2 = 0;
      _xy_ q1{}, q2{};
      left += ch_FindEdgeCrossing(topology, edges[i], edges[j], &p1, &p2, &q1, &q2);
    }
  }
  return left;
}

// A road left twice on the same nodes (as an export gives its chart back)
// and a path beside it at a small angle, crossing both copies twice. Each
// crossing rounded to a whole point moves the segments split there, which
// moved the copy's crossing with the path a unit further on: split there
// again, it walked along the copies a unit at a time. A segment end within
// the coordinate resolution of the other segment is where they meet.
TEST_F(SplitTest, ACrossingBesideANodeIsSplitAtTheNodeAndSettles) {
  const std::int32_t from = makeNode({100915, 965045}), to = makeNode({100802, 965296});
  const std::int32_t road = makeEdge(from, to, {{100822, 965175}}), copy = makeEdge(from, to, {{100822, 965175}});
  polyline({{100923, 964977}, {100403, 966146}});
  ChSplitWork work;
  EXPECT_EQ(ch_FullSplitCounted(chart, &work), kChSplitDone);
  EXPECT_EQ(contactsLeft(topo()), 0);
  // The path in three parts; each copy in four: the copies share their
  // middle vertex, which becomes a node once the crossings split them.
  EXPECT_EQ(t().edges.live, 3 + 2 * 4);
  EXPECT_LE(work.splits, 8);
  EXPECT_EQ(t().edges.records[road].endNode, t().edges.records[copy].endNode);
}

// A city block of roads: five across, five along (25 crossings), one road
// doubled, a diagonal through the grid and a road that loops over itself;
// blocks side by side make a strip of town.
void cityBlocks(SplitTest& test, std::int32_t blocks, std::vector<std::int32_t>* edges) {
  for (std::int32_t b = 0; b < blocks; ++b) {
    const std::int32_t x0 = b * 1000;
    const auto add = [&](const std::vector<_xy_>& points) { edges->push_back(test.polylineOf(points)); };
    for (std::int32_t k = 1; k <= 5; ++k) {
      add({{x0 + 5, k * 160 + (b % 7)}, {x0 + 995, k * 160 + 3}});
      add({{x0 + k * 160 + 1, 5}, {x0 + k * 160 + (b % 5), 995}});
    }
    add({{x0 + 5, 160 + (b % 7)}, {x0 + 995, 163}});
    add({{x0 + 20, 40}, {x0 + 970, 960}});
    add({{x0 + 100, 900}, {x0 + 400, 900}, {x0 + 400, 700}, {x0 + 250, 700}, {x0 + 250, 950}});
  }
}

// The whole-chart split finds candidate pairs through a grid: twice the
// chart costs about twice the work, not four times (as searching every
// pair did), and a copy of a road or a loop adds only its own crossings.
TEST_F(SplitTest, TheWorkOfAWholeChartSplitGrowsWithTheChart) {
  const auto workFor = [&](std::int32_t blocks) {
    // The chart emptied first, so that each count is of its own blocks.
    for (std::int32_t e = 1; e < t().edges.count; ++e)
      if (live(kChKindEdge, e)) {
        EXPECT_EQ(ch_DeleteEdge(topo(), e), CH_OK);
      }
    for (std::int32_t n = 1; n < t().nodes.count; ++n)
      if (live(kChKindNode, n)) {
        EXPECT_EQ(ch_DeleteNode(topo(), n), CH_OK);
      }
    std::vector<std::int32_t> edges;
    cityBlocks(*this, blocks, &edges);
    ChSplitWork work;
    EXPECT_EQ(ch_FullSplitCounted(chart, &work), kChSplitDone);
    EXPECT_EQ(contactsLeft(topo()), 0) << blocks << " blocks";
    return work.candidatePairs + work.selfSearches + work.splits;
  };
  const std::int64_t small = workFor(6);
  const std::int64_t large = workFor(12);
  EXPECT_LE(large, small * 5 / 2) << small << " then " << large;
}

// A split that is stopped, or runs into its limit, ends early with the
// outcome that says so; what it split so far stays for its caller to undo.
TEST_F(SplitTest, AWholeChartSplitEndsEarlyAtItsLimitOrWhenStopped) {
  std::vector<std::int32_t> edges;
  cityBlocks(*this, 2, &edges);
  ChSplitWork limited;
  limited.mostSplits = 3;
  EXPECT_EQ(ch_FullSplitCounted(chart, &limited), kChSplitLimit);
  EXPECT_EQ(limited.splits, 3);
  Tool_SetHostCallbacks(nullptr, noteBegin, nullptr, noteStep, noteEnd);
  Tool_RequestStop();
  const std::int32_t before = t().edges.live;
  EXPECT_EQ(ch_FullSplit(chart), kChSplitStopped);
  Tool_ClearStopRequest();
  Tool_SetHostCallbacks(nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(t().edges.live, before) << "stopped at its first step";
  EXPECT_EQ(ch_FullSplit(chart), kChSplitDone);
  EXPECT_EQ(contactsLeft(topo()), 0);
}

TEST_F(SplitTest, SelfCrossingsAndLongEdges) {
  // A figure eight: split where it crosses, then the rest where it passes
  // through that new vertex again; three parts meet at the crossing.
  const std::int32_t eight = polyline({{0, 0}, {10, 10}, {10, 0}, {0, 10}, {0, 0}});
  EXPECT_EQ(ch_SplitSelfCrossings(chart, 1, &eight), 2);
  EXPECT_EQ(vertices(eight), (Points{{0, 0}, {5, 5}}));
  Points many;
  for (int i = 0; i < 401; ++i) many.push_back({i, (i % 2) * 3});
  polyline(many);
  EXPECT_GT(ch_SplitLongEdges(chart, 100), 0);
  for (std::int32_t e = 1; e < t().edges.count; ++e) {
    if (t().edges.records[e].flags & kChElemLive) {
      EXPECT_LE(t().edges.records[e].vertexCount, 100) << e;
    }
  }
  EXPECT_EQ(ch_SplitLongEdges(chart, 1), -1);
  EXPECT_EQ(ch_SplitLongEdges(chart, 100), 0);
}

}  // namespace
