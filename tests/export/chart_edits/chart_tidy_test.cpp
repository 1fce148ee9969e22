// Tidying a working chart before it is written as cells.

#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "export/chart_edits/chart_tidy.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "chart/model/feature_table.h"
#include "chart/model/topology.h"
#include "tests/export/kit/export_kit.h"

namespace {

using export_kit::ChartBuilder;

// Runs TidyChart on small working charts and checks what features refer to afterwards, how many
// elements are live, and what is counted on the way. The third argument is a set of bits that
// turns on single steps, and some work, such as removing edges of no length, is done even with 0.
// Most tests put a sound shape beside the degenerate one, to show that only the latter changes.
// This counter is global because the topology callback is a plain function; a test that uses it
// sets it to zero first.
int g_topologyEvents = 0;
void countTopologyEvent(ChTopology*, std::uint32_t, std::int32_t, int) { ++g_topologyEvents; }

class ChartTidyTest : public export_kit::ExportKit {
 protected:
  void SetUp() override {
    ExportKit::SetUp();
    chart = workChart(export_kit::kPaperChartId, "tidy.dcf");
    ASSERT_TRUE(chart);
    b = std::make_unique<ChartBuilder>(chart, paperChart());
  }
  ChElementTables& t() { return *chart->topology.tables; }
  ChFeature* feature(std::int32_t row) { return ch_FeatureAt(chart->featureTable, row); }
  // Fits only references of the node kind, since the index is looked up in the node table. Tests
  // therefore check the kind first with an assertion that stops them.
  _xy_ nodePoint(ChElementRef ref) {
    const ChNodeRecord& node = t().nodes.records[chRefIndex(ref)];
    return {node.x, node.y};
  }
  // A closed triangle line from (x, y).
  std::int32_t triangle(std::int32_t x, std::int32_t y, std::int32_t size) {
    // The third corner lies above the middle of the base, so a positive size gives a ring with
    // real area.
    const std::int32_t a = b->node(x, y), c = b->node(x + size, y), d = b->node(x + size / 2, y + size);
    return b->line({b->edge(a, c), b->edge(c, d), b->edge(d, a)});
  }
  // A "ring" that goes out and straight back: an outline of two points.
  std::int32_t flatRing(std::int32_t x, std::int32_t y) {
    // Two separate edges join the same two nodes, one each way. The line is closed but encloses
    // nothing.
    const std::int32_t a = b->node(x, y), c = b->node(x + 300, y);
    return b->line({b->edge(a, c), b->edge(c, a)});
  }

  _chart_* chart = nullptr;
  std::unique_ptr<ChartBuilder> b;
};

TEST_F(ChartTidyTest, AnAreaRingedByAFlatLineBecomesPointsAtItsStartNode) {
  const std::int32_t area = b->area({flatRing(100, 200)});
  const std::int32_t first = b->areaFeature(1653, area);
  // A second feature on the same area: when the area goes, both must be moved to the node, not
  // just the first one found.
  const std::int32_t second = b->areaFeature(1653, area);
  const std::int32_t kept = b->areaFeature(1653, b->area({triangle(1000, 1000, 500)}));
  TidyChart(m_job, chart, kTidyDegenerateRings, false);
  for (std::int32_t row : {first, second}) {
    ASSERT_EQ(feature(row)->geomRef & 0x0F, kChKindNode) << row;
    EXPECT_EQ(nodePoint(feature(row)->geomRef), (_xy_{100, 200})) << row;
  }
  EXPECT_EQ(feature(kept)->geomRef & 0x0F, kChKindArea);
  // The ringless area is gone and only the triangle's is left.
  EXPECT_EQ(t().areas.live, 1);
}

TEST_F(ChartTidyTest, ACollapsedHoleLeavesItsArea) {
  const std::int32_t outer = triangle(0, 0, 1000);
  const std::int32_t area = b->area({outer, flatRing(300, 200), triangle(600, 100, 100)});
  const std::int32_t row = b->areaFeature(1653, area);
  TidyChart(m_job, chart, kTidyDegenerateRings, false);
  const ChElementRef ref = feature(row)->geomRef;
  ASSERT_EQ(ref & 0x0F, kChKindArea);
  // Of three rings the flat hole is dropped, and the outer ring and the real hole remain.
  EXPECT_EQ(t().areas.records[chRefIndex(ref)].refCount, 2);
}

TEST_F(ChartTidyTest, ALineOfOneZeroSizeClosedEdgeBecomesAPoint) {
  const std::int32_t node = b->node(40, 50);
  // The edge begins and ends at one node and has no inner vertices, so its whole extent is the
  // point (40, 50).
  const std::int32_t row = b->lineFeature(1652, b->line({b->edge(node, node)}));
  // Closed as well, but with a size, so being closed must not be enough to turn a line into a
  // point.
  const std::int32_t other = b->lineFeature(1652, triangle(500, 500, 100));
  TidyChart(m_job, chart, kTidyPointLines, false);
  ASSERT_EQ(feature(row)->geomRef & 0x0F, kChKindNode);
  EXPECT_EQ(nodePoint(feature(row)->geomRef), (_xy_{40, 50}));
  EXPECT_EQ(feature(other)->geomRef & 0x0F, kChKindLine);
  EXPECT_EQ(t().lines.live, 1);
}

TEST_F(ChartTidyTest, AZeroLengthEdgeLeavesItsLineAndGoes) {
  // Two nodes at one place: merged first, which leaves the edge between them of no length.
  const std::int32_t a = b->node(0, 0), c = b->node(100, 0), d = b->node(100, 0), e = b->node(200, 50);
  const std::int32_t first = b->edge(a, c), zero = b->edge(c, d), last = b->edge(d, e);
  (void)first;
  (void)last;
  const std::int32_t row = b->lineFeature(1652, b->line({first, zero, last}));
  const std::int32_t edges = t().edges.live;
  // No bit is set, so both the merging of nodes and the removal of the edge belong to the work
  // done each time.
  TidyChart(m_job, chart, 0, false);
  const ChElementRef ref = feature(row)->geomRef;
  ASSERT_EQ(ref & 0x0F, kChKindLine);
  const ChLineRecord& line = t().lines.records[chRefIndex(ref)];
  ASSERT_EQ(line.refCount, 2);
  EXPECT_EQ(t().edges.live, edges - 1);
  for (std::int32_t k = 0; k < line.refCount; ++k) {
    const ChEdgeRecord& edge = t().edges.records[chRefIndex(line.refs[k])];
    // An edge whose box has no width and no height would be one of no length.
    EXPECT_TRUE(edge.box.xmin != edge.box.xmax || edge.box.ymin != edge.box.ymax);
  }
}

TEST_F(ChartTidyTest, TheCellTypesSkipTheRingsButMergeAreasAndEngineCallbacksStayOut) {
  const std::int32_t flat = b->areaFeature(1653, b->area({flatRing(0, 0)}));
  // Two areas are made on this one line, so they are duplicates by their ring and not just by
  // coordinates.
  const std::int32_t outer = triangle(1000, 1000, 500);
  const std::int32_t one = b->areaFeature(1653, b->area({outer}));
  const std::int32_t two = b->areaFeature(1653, b->area({outer}));
  g_topologyEvents = 0;
  ch_SetTopologyCallback(countTopologyEvent);
  const std::uint32_t counter = chart->featureTable->changeCounter;
  TidyChart(m_job, chart, 48, true);
  EXPECT_EQ(g_topologyEvents, 0);
  // Setting a callback returns the previous one, so this checks that tidying put the test's
  // function back, and removes it in the same call.
  EXPECT_EQ(ch_SetTopologyCallback(nullptr), &countTopologyEvent);
  EXPECT_GT(chart->featureTable->changeCounter, counter);
  EXPECT_EQ(feature(flat)->geomRef & 0x0F, kChKindArea);  // no ring step with 48
  EXPECT_EQ(feature(one)->geomRef, feature(two)->geomRef);  // duplicate areas merged
  // The flat area and the survivor of the merged pair.
  EXPECT_EQ(t().areas.live, 2);
  // Steps are counted when the last argument is true; the next test passes false and expects none.
  EXPECT_GT(m_record.steps, 4);
}

TEST_F(ChartTidyTest, AnUnchangedChartOnlyCountsOneChange) {
  b->lineFeature(1652, triangle(0, 0, 100));
  // The first run does whatever there is to do, so that the second meets a chart already tidy.
  // Even then the change counter goes up by one.
  TidyChart(m_job, chart, 0, false);
  const std::uint32_t counter = chart->featureTable->changeCounter;
  TidyChart(m_job, chart, 0, false);
  EXPECT_EQ(chart->featureTable->changeCounter, counter + 1);
  EXPECT_EQ(m_record.steps, 0);
}

TEST_F(ChartTidyTest, EveryBitRunsOnARealisticChart) {
  for (int k = 0; k < 20; ++k) {
    const std::int32_t x = 1000 * k;
    const std::int32_t ring = triangle(x, 0, 600);
    b->areaFeature(1653, b->area({ring, flatRing(x + 200, 100)}));
    b->lineFeature(1652, ring);
    const std::int32_t n = b->node(x, 5000);
    // The points at x + 100 and x + 200 lie on the straight line between the end nodes, so they
    // can be removed without changing the shape.
    b->lineFeature(1652, b->line({b->edge(n, b->node(x + 300, 5000), {{x + 100, 5000}, {x + 200, 5000}})}));
    b->pointFeature(1651, n);
  }
  TidyChart(m_job, chart, 0xFF & ~kTidyVerticesPlain, true);
  // Each of the 20 rounds adds an area, two lines and a point. Elements may merge or vanish, but
  // no feature may be lost.
  EXPECT_EQ(ch_FeatureCount(chart->featureTable), 80);
  // Each feature its own attribute block after bit 0x20.
  EXPECT_GE(chart->featureTable->blockCount, chart->featureTable->rowCount);
  // Straight inner points are gone (the triangles' edges were joined into
  // closed edges of four vertices), and so are the flat holes.
  int straight = 0;
  for (std::int32_t e = 1; e < t().edges.count; ++e) {
    const ChEdgeRecord& edge = t().edges.records[e];
    // Closed edges come from the joined triangles and need their corners, so only open ones are
    // held to two vertices.
    if (!(edge.flags & kChElemLive) || edge.beginNode == edge.endNode) continue;
    EXPECT_EQ(edge.vertexCount, 2) << e;
    ++straight;
  }
  // Guards against an empty loop: one straight edge per round must have been seen.
  EXPECT_EQ(straight, 20);
  for (std::int32_t a = 1; a < t().areas.count; ++a) EXPECT_EQ(t().areas.records[a].refCount, 1) << a;
}

}  // namespace
