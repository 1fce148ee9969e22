/*
 * Builds small topologies through TopologyBuilder and checks the boxes kept for edges and lines
 * against values worked out by hand. An edge box comes from the edge's vertices and a line box
 * from the edges it refers to, so a changed vertex travels upward one explicit update at a time.
 * The last test covers the helpers that work on plain point and reference lists.
 */
#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/element_extent.h"

#include <gtest/gtest.h>

#include "tests/chart/topology_builder.h"

namespace {

using chart::test::TopologyBuilder;

TEST(ElementExtent, EdgeBoxAndDegenerateFlag) {
  TopologyBuilder topo;
  // Boxes read min x, min y, max x, max y, so (3, 9) and (-2, 4) give {-2, 4, 3, 9}. An edge
  // counts as degenerate without vertices or, unless it is 3D, when all its vertices coincide.
  struct Case {
    const char* name;
    std::vector<_xy_> points;
    std::uint16_t flags;
    ChExtent box;
    bool degenerate;
  } cases[] = {
      {"segment", {{3, 9}, {-2, 4}}, kChEdgeConnected, {-2, 4, 3, 9}, false},
      {"repeated point", {{5, 5}, {5, 5}, {5, 5}}, kChEdgeConnected, {5, 5, 5, 5}, true},
      {"3D single point", {{5, 5}}, kChEdge3D, {5, 5, 5, 5}, false},
      {"3D repeated point", {{5, 5}, {5, 5}}, kChEdge3D, {5, 5, 5, 5}, false},
      {"no vertices", {}, kChEdgeConnected, {0, 0, 0, 0}, true},
      {"3D without vertices", {}, kChEdge3D, {0, 0, 0, 0}, true},
  };
  for (const Case& c : cases) {
    const std::int32_t edge = topo.edge(c.points, 0, 0, c.flags);
    const ChEdgeRecord& record = topo.tables().edges.records[edge];
    EXPECT_EQ(record.box, c.box) << c.name;
    EXPECT_EQ((record.flags & kChElemDegenerate) != 0, c.degenerate) << c.name;
  }
}

TEST(ElementExtent, UpdatesReportWhetherTheBoxChanged) {
  TopologyBuilder topo;
  const std::int32_t a = topo.edge({{0, 0}, {10, 0}});
  const std::int32_t b = topo.edge({{10, 0}, {10, 20}});
  const std::int32_t line = topo.line({chMakeRef(a, 0), chMakeRef(b, kChRefReversed)});
  ChEdgeRecord& edge = topo.tables().edges.records[b];
  EXPECT_EQ(ch_UpdateEdgeExtent(topo.get(), b), 0);
  edge.vertices[1] = {10, -20};
  EXPECT_EQ(ch_UpdateEdgeExtent(topo.get(), b), 1);
  EXPECT_EQ(edge.box, (ChExtent{10, -20, 10, 0}));
  // Updating the edge leaves the line alone: its box keeps the old extent until
  // ch_UpdateLineExtent runs.
  EXPECT_EQ(topo.tables().lines.records[line].box, (ChExtent{0, 0, 10, 20}));
  EXPECT_EQ(ch_UpdateLineExtent(topo.get(), line), 1);
  // The union of {0, 0, 10, 0} from a and {10, -20, 10, 0} from b.
  EXPECT_EQ(topo.tables().lines.records[line].box, (ChExtent{0, -20, 10, 0}));
  EXPECT_EQ(ch_UpdateLineExtent(topo.get(), line), 0);
  const std::int32_t empty = topo.line({});
  EXPECT_EQ(ch_UpdateLineExtent(topo.get(), empty), 0);
  // An index that was never made and slot 0 both report no change.
  EXPECT_EQ(ch_UpdateEdgeExtent(topo.get(), 99), 0);
  EXPECT_EQ(ch_UpdateLineExtent(topo.get(), 0), 0);
}

TEST(ElementExtent, PointAndReferenceListExtents) {
  TopologyBuilder topo;
  const _xy_ points[] = {{4, -1}, {-3, 8}, {0, 0}};
  ChExtent extent{};
  ch_PointsExtent(&extent, points, 3);
  EXPECT_EQ(extent, (ChExtent{-3, -1, 4, 8}));
  ChExtent other{10, 10, 12, 12};
  ch_ExtentUnion(&extent, &other);
  EXPECT_EQ(extent, (ChExtent{-3, -1, 12, 12}));

  const std::int32_t a = topo.edge({{0, 0}, {10, 10}});
  const std::int32_t b = topo.edge({{20, 0}, {30, 5}});
  const std::int32_t c = topo.edge({{10, 10}, {15, 20}});
  const ChElementRef left[] = {chMakeRef(a, 0)};
  const ChElementRef right[] = {chMakeRef(b, kChRefReversed)};
  const ChElementRef touching[] = {chMakeRef(c, 0)};
  const ChElementRef both[] = {chMakeRef(a, 0), chMakeRef(b, 0)};
  ChExtent refs{1, 1, 1, 1};
  ch_RefsExtent(topo.get(), 0, both, &refs);
  EXPECT_EQ(refs, (ChExtent{1, 1, 1, 1}));  // nothing for an empty list
  ch_RefsExtent(topo.get(), 2, both, &refs);
  EXPECT_EQ(refs, (ChExtent{0, 0, 30, 10}));
  // The x ranges 0 to 10 and 20 to 30 leave a gap, so the y overlap is not enough.
  EXPECT_EQ(ch_RefsExtentsOverlap(topo.get(), 1, left, 1, right), 0);
  EXPECT_EQ(ch_RefsExtentsOverlap(topo.get(), 1, left, 1, touching), 1);  // a shared corner counts
  EXPECT_EQ(ch_RefsExtentsOverlap(topo.get(), 2, both, 1, touching), 1);
  EXPECT_EQ(ch_RefsExtentsOverlap(topo.get(), 0, both, 1, touching), 0);
}

}  // namespace
