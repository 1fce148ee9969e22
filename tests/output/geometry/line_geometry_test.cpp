/*
 * Checks the geometry that line drawing rests on: walking the edges of a line, offsetting and
 * trimming polylines, finding intersections and rotating dash patterns. The walker tests first
 * build a small topology, adding edges and then lines that refer to them by index, and get() ties
 * the tables together before Init and Start. From there each Next moves on by one segment, and its
 * result tells how that segment follows the one before. The remaining tests call free functions on
 * plain arrays, some of which are changed in place.
 */
#include "chart/model/detail/element_rows.h"
#include "output/geometry/line_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using output::EdgeWalker;
using output::PointD;

// A topology made by hand: edges with their vertices and nodes, and lines over
// them, so node numbers above 24 bits can be tried too.
class HandTopology {
 public:
  // Returns the index for use in chMakeRef. The first edge gets 1, because slot 0 is taken. The
  // record's vertex pointer stays null until get() sets it.
  std::int32_t addEdge(std::int32_t begin, std::int32_t end, std::vector<_xy_> vertices) {
    m_vertices.push_back(std::move(vertices));
    // The count comes from the stored vector, because the argument has just been moved from.
    m_edges.push_back({kChElemLive, {}, begin, end, static_cast<std::int32_t>(m_vertices.back().size()), nullptr});
    return static_cast<std::int32_t>(m_edges.size()) - 1;
  }
  std::int32_t addLine(std::vector<ChElementRef> refs) {
    m_refs.push_back(std::move(refs));
    m_lines.push_back({kChElemLive, {}, static_cast<std::int32_t>(m_refs.back().size()), nullptr});
    return static_cast<std::int32_t>(m_lines.size()) - 1;
  }
  // Call this after the last addEdge or addLine: a later addition can move the record arrays, and
  // the tables would then point at the old ones until the next call. The result points into this
  // object, which must outlive any walker using it.
  const ChTopology* get() {
    // The vertex and reference lists have no entry for slot 0, so record i belongs to list i - 1.
    for (std::size_t i = 1; i < m_edges.size(); ++i) m_edges[i].vertices = m_vertices[i - 1].data();
    for (std::size_t i = 1; i < m_lines.size(); ++i) m_lines[i].refs = m_refs[i - 1].data();
    m_tables.edges.records = m_edges.data();
    m_tables.edges.count = static_cast<std::int32_t>(m_edges.size());
    m_tables.lines.records = m_lines.data();
    m_tables.lines.count = static_cast<std::int32_t>(m_lines.size());
    m_topology.tables = &m_tables;
    return &m_topology;
  }

 private:
  std::vector<ChEdgeRecord> m_edges{ChEdgeRecord{}};  // slot 0 is the zero record
  std::vector<ChLineRecord> m_lines{ChLineRecord{}};
  std::vector<std::vector<_xy_>> m_vertices;
  std::vector<std::vector<ChElementRef>> m_refs;
  ChElementTables m_tables{};
  ChTopology m_topology{};
};

TEST(EdgeWalker, PassedOverEdgesCountTheirLengthAndReportTwo) {
  HandTopology t;
  const auto a = t.addEdge(1, 2, {{0, 0}, {10, 0}});
  const auto b = t.addEdge(2, 3, {{10, 0}, {10, 30}, {10, 40}});
  const auto c = t.addEdge(3, 4, {{10, 40}, {0, 40}});
  // The 0x40 in a reference makes the walker pass over that edge. Edge b is 30 + 10 = 40 long,
  // which is the skipped length reported on arrival at c.
  const auto line = t.addLine({chMakeRef(a, 0), chMakeRef(b, 0x40), chMakeRef(c, 0)});
  EdgeWalker walker;
  ASSERT_TRUE(walker.Init(t.get(), line, 0));
  ASSERT_EQ(walker.Start(), output::kWalkSameEdge);
  EXPECT_EQ(walker.current(), (_xy_{0, 0}));
  EXPECT_EQ(walker.Next(), output::kWalkAfterPassed);
  EXPECT_DOUBLE_EQ(walker.skippedLength(), 40.0);
  EXPECT_EQ(walker.current(), (_xy_{10, 40}));
  EXPECT_EQ(walker.next(), (_xy_{0, 40}));
  EXPECT_EQ(walker.Next(), output::kWalkEnd);
  EXPECT_EQ(walker.referenceIndex(), 0) << "the end selects the first edge again";
}

TEST(EdgeWalker, EdgesJoinByTheirNodesLow24Bits) {
  HandTopology t;
  const auto a = t.addEdge(1, 0x01000005, {{0, 0}, {5, 0}});
  const auto b = t.addEdge(5, 7, {{5, 0}, {9, 0}});
  const auto c = t.addEdge(8, 9, {{20, 0}, {30, 0}});
  // With two vertices per edge, each Next crosses to another edge. The low 24 bits of 0x01000005
  // are 5, where b begins; b then ends at node 7 while c begins at 8.
  const auto line = t.addLine({chMakeRef(a, 0), chMakeRef(b, 0), chMakeRef(c, 0)});
  EdgeWalker walker;
  ASSERT_TRUE(walker.Init(t.get(), line, 0));
  ASSERT_EQ(walker.Start(), 0);
  EXPECT_EQ(walker.Next(), output::kWalkSameEdge) << "node 0x01000005 is node 5";
  EXPECT_EQ(walker.Next(), output::kWalkNewEdge) << "edges 2 and 3 share no node";
}

TEST(EdgeWalker, ReversedReferencesWalkBackwards) {
  HandTopology t;
  const auto a = t.addEdge(1, 2, {{0, 0}, {1, 0}, {2, 0}});
  const auto b = t.addEdge(3, 2, {{2, 5}, {2, 0}});
  // The 0x10 reverses an edge, so a runs from (2, 0) to (0, 0) and its nodes swap as well. Both
  // edges have node 2 as their stored end, but that must not count as a join here.
  const auto line = t.addLine({chMakeRef(a, 0x10), chMakeRef(b, 0)});
  EdgeWalker walker;
  ASSERT_TRUE(walker.Init(t.get(), line, 0));
  ASSERT_EQ(walker.Start(), 0);
  EXPECT_EQ(walker.current(), (_xy_{2, 0}));
  EXPECT_EQ(walker.next(), (_xy_{1, 0}));
  EXPECT_EQ(walker.Next(), 0);
  EXPECT_EQ(walker.current(), (_xy_{1, 0}));
  EXPECT_EQ(walker.Next(), output::kWalkNewEdge) << "reversed edge 1 ends at node 1, edge 2 begins at node 3";
}

TEST(EdgeWalker, EmptySegmentsAndLinesOfPassedEdges) {
  HandTopology t;
  const auto a = t.addEdge(1, 2, {{0, 0}, {0, 0}, {0, 0}, {4, 0}});
  const auto b = t.addEdge(2, 3, {{4, 0}, {9, 0}});
  const auto dotted = t.addLine({chMakeRef(a, 0), chMakeRef(b, 0)});
  // With both edges passed over there is nothing to stop at, so Start itself reports the end,
  // after skipping 4 + 5 = 9.
  const auto hidden = t.addLine({chMakeRef(a, 0x40), chMakeRef(b, 0x40)});
  EdgeWalker walker;
  ASSERT_TRUE(walker.Init(t.get(), dotted, 0));
  ASSERT_EQ(walker.Start(), 0);
  EXPECT_EQ(walker.current(), (_xy_{0, 0}));
  EXPECT_EQ(walker.next(), (_xy_{4, 0})) << "the empty first segments are stepped over";
  ASSERT_TRUE(walker.Init(t.get(), hidden, 0));
  EXPECT_EQ(walker.Start(), output::kWalkEnd);
  EXPECT_DOUBLE_EQ(walker.skippedLength(), 9.0);
  // In this mode the index names an edge and not a line. The edge has one segment, so the first
  // Next is already the end.
  ASSERT_TRUE(walker.Init(t.get(), b, output::kWalkSingleEdge));
  EXPECT_EQ(walker.Start(), 0);
  EXPECT_EQ(walker.Next(), output::kWalkEnd);
  // Init refuses an index beyond the table, and also the zero record in slot 0.
  EXPECT_FALSE(walker.Init(t.get(), 99, 0));
  EXPECT_FALSE(walker.Init(t.get(), 0, output::kWalkSingleEdge));
  EXPECT_DOUBLE_EQ(output::EdgeLength(chart::model::Elements(t.get()).edges()[b]), 5.0);
}

// A bevel or a straight joint yields two points for one vertex, so the buffer gets twice the input
// size and is then cut to the returned count.
std::vector<PointD> offset(const std::vector<PointD>& points, double distance) {
  std::vector<PointD> out(points.size() * 2);
  out.resize(static_cast<std::size_t>(
      output::OffsetPolyline(static_cast<int>(points.size()), points.data(), distance, out.data())));
  return out;
}

void expectPoints(const std::vector<PointD>& actual, const std::vector<PointD>& expected, const char* name) {
  // A failed ASSERT leaves this helper, which keeps the loop below from reading past the shorter
  // list.
  ASSERT_EQ(actual.size(), expected.size()) << name;
  for (std::size_t i = 0; i < actual.size(); ++i) {
    EXPECT_NEAR(actual[i].x, expected[i].x, 1e-9) << name << " point " << i;
    EXPECT_NEAR(actual[i].y, expected[i].y, 1e-9) << name << " point " << i;
  }
}

TEST(OffsetPolyline, MitersAndBevelsByTurnAndSide) {
  struct Case {
    const char* name;
    std::vector<PointD> points;
    double distance;
    std::vector<PointD> expected;
  };
  // A positive distance lies to the left of the direction with y pointing up: from (0, 0) to (10,
  // 0), a distance of 1 gives y = 1. The square's corner at (10, 0) becomes (9, 1) inside and (11,
  // -1) outside.
  const Case cases[] = {
      {"square inside", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 1, {{0, 1}, {9, 1}, {9, 9}, {0, 9}}},
      {"square outside", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, -1, {{0, -1}, {11, -1}, {11, 11}, {0, 11}}},
      // A right turn of 135 degrees turns away from the left side: bevel.
      {"sharp right turn, left side", {{0, 0}, {10, 0}, {0, -10}}, 1,
       {{0, 1}, {10, 1}, {10 + std::sqrt(0.5), -std::sqrt(0.5)}, {std::sqrt(0.5), -10 - std::sqrt(0.5)}}},
      // A left turn of 135 degrees seen from the right side: bevel.
      {"sharp left turn, right side", {{0, 0}, {10, 0}, {0, 10}}, -1,
       {{0, -1}, {10, -1}, {10 + std::sqrt(0.5), std::sqrt(0.5)}, {std::sqrt(0.5), 10 + std::sqrt(0.5)}}},
      // Straight on: the offset lines are parallel and both ends are kept.
      {"straight on", {{0, 0}, {5, 0}, {10, 0}}, 2, {{0, 2}, {5, 2}, {5, 2}, {10, 2}}},
      {"zero-length segments are skipped", {{0, 0}, {0, 0}, {4, 0}, {4, 0}, {4, 3}}, 1,
       {{0, 1}, {3, 1}, {3, 3}}},
  };
  for (const Case& c : cases) expectPoints(offset(c.points, c.distance), c.expected, c.name);
  // Without a segment of any length there is no direction to offset from, so no points result.
  EXPECT_TRUE(offset({{1, 1}, {1, 1}, {1, 1}}, 1).empty());
}

TEST(LineGeometry, IntersectionsAndPositions) {
  PointD p;
  ASSERT_EQ(output::LineIntersection({0, 0}, {10, 10}, {0, 10}, {10, 0}, &p), 1);
  EXPECT_NEAR(p.x, 5, 1e-12);
  EXPECT_NEAR(p.y, 5, 1e-12);
  ASSERT_EQ(output::LineIntersection({3, -5}, {3, 5}, {-1, 2}, {9, 2}, &p), 1);
  EXPECT_EQ(p, (PointD{3, 2}));
  EXPECT_EQ(output::LineIntersection({0, 0}, {1, 1}, {0, 1}, {1, 2}, &p), 0) << "parallel";
  EXPECT_EQ(output::LineIntersection({0, 0}, {0, 5}, {1, 0}, {1, 5}, &p), 0) << "both vertical";
  struct Case {
    PointD start, point, end;
    int expected;
  };
  // The result is -1 before the start, 1 beyond the end and 0 between, seen in the segment's own
  // direction: x = 11 lies beyond a segment from 0 to 10 but before one from 10 to 0. Vertical
  // segments go by y, and one of no length gives 0.
  const Case cases[] = {{{0, 0}, {-1, 5}, {10, 0}, -1}, {{0, 0}, {11, 5}, {10, 0}, 1}, {{0, 0}, {10, 5}, {10, 0}, 0},
                        {{10, 0}, {11, 0}, {0, 0}, -1}, {{10, 0}, {-1, 0}, {0, 0}, 1},  {{0, 0}, {0, -2}, {0, 5}, -1},
                        {{0, 5}, {0, -2}, {0, 0}, 1},   {{2, 2}, {7, 7}, {2, 2}, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(output::PositionOnSegment(c.start, c.point, c.end), c.expected)
        << c.point.x << "," << c.point.y << " on " << c.start.x << "," << c.start.y << "-" << c.end.x << "," << c.end.y;
  }
}

TEST(RephaseDash, RotatesThePatternToThePhase) {
  struct Case {
    const char* name;
    std::vector<double> values;
    double phase;
    double gapLeft;
    std::vector<double> expected;
  };
  // A negative phase is the distance already used. With {4, 2}, -5 uses the dash and 1 of the gap,
  // leaving 1 to return. With -1 the dash is split: its remaining 3 goes first, and the used 1
  // goes to the end with a gap of 0. A phase of 1 equals -5, as the period is 6.
  const Case cases[] = {
      {"phase 0 keeps the list", {4, 2}, 0, 0, {4, 2}},
      {"a whole period keeps the list", {4, 2}, -6, 0, {4, 2}},
      {"into the gap", {4, 2}, -5, 1, {4, 2}},
      {"into the dash", {4, 2}, -1, 0, {3, 2, 1, 0}},
      {"positive phases count the other way", {4, 2}, 1, 1, {4, 2}},
      {"an odd list gets a closing gap", {3, 1, 2}, -3.5, 0.5, {2, 0, 3, 1}},
      {"into a later dash", {2, 1, 3, 1}, -4, 0, {2, 1, 2, 1, 1, 0}},
  };
  for (const Case& c : cases) {
    std::vector<double> values = c.values;
    // Splitting a dash adds two values to the list in place, so the array needs that much room
    // beyond the longest list.
    values.resize(output::kMaxDashValues + 2);
    int count = static_cast<int>(c.values.size());
    EXPECT_DOUBLE_EQ(output::RephaseDash(c.phase, &count, values.data()), c.gapLeft) << c.name;
    values.resize(static_cast<std::size_t>(count));
    EXPECT_EQ(values, c.expected) << c.name;
  }
  // 512 values: the longest list, split in a dash.
  std::vector<double> many(output::kMaxDashValues + 2, 1.0);
  int count = output::kMaxDashValues;
  many[0] = 4;
  EXPECT_EQ(output::RephaseDash(-1, &count, many.data()), 0);
  EXPECT_EQ(count, output::kMaxDashValues + 2);
  EXPECT_EQ(many[0], 3);
  EXPECT_EQ(many[count - 2], 1) << "the used part of the split dash";
  EXPECT_EQ(many[count - 1], 0);
}

TEST(TrimPolylineStart, RemovesLengthFromTheStart) {
  std::vector<PointD> points = {{0, 0}, {10, 0}, {10, 10}};
  // Of the 15 to remove, 10 use up the first segment and 5 come off the second. The points move up
  // within the array, and only the returned count tells how many are valid.
  ASSERT_EQ(output::TrimPolylineStart(3, points.data(), 15), 2);
  EXPECT_EQ(points[0], (PointD{10, 5}));
  EXPECT_EQ(points[1], (PointD{10, 10}));
  points = {{0, 0}, {10, 0}, {10, 10}};
  EXPECT_EQ(output::TrimPolylineStart(3, points.data(), 0), 3);
  EXPECT_EQ(points[0], (PointD{0, 0}));
  points = {{0, 0}, {10, 0}, {10, 10}};
  // A cut exactly at a vertex makes that vertex the new start, without a doubled point.
  EXPECT_EQ(output::TrimPolylineStart(3, points.data(), 10), 2);
  EXPECT_EQ(points[0], (PointD{10, 0}));
  points = {{0, 0}, {10, 0}, {10, 10}};
  EXPECT_EQ(output::TrimPolylineStart(3, points.data(), 25), 1) << "trimmed to the end";
  EXPECT_EQ(points[0], (PointD{10, 10}));
}

}  // namespace
