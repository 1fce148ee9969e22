#include "chart/algorithms/feature_cutting.h"

#include <gtest/gtest.h>

#include <vector>

#include "chart/geometry/ring_contact.h"
#include "chart/geometry/ring_view.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/edge_ref_lists.h"
#include "chart/model/feature_table.h"
#include "support/tool/host_callbacks.h"
#include "support/tool/tool_heap.h"
#include "tests/chart/algorithms/algorithm_fixture.h"

namespace {

using Points = std::vector<_xy_>;
using Refs = std::vector<ChElementRef>;

// The cutting area is the square (0,0)-(100,100), a closed edge at a node.
class CutTest : public chart::test::AlgorithmFixture {
 protected:
  void SetUp() override {
    const std::int32_t corner = makeNode({0, 0});
    cutter = makeArea({chMakeRef(makeEdge(corner, corner, {{100, 0}, {100, 100}, {0, 100}}), kChKindEdge)});
  }
  // A line feature over one edge through the points (nodes at both ends).
  std::int32_t lineFeature(const Points& points) {
    const std::int32_t e = makeEdge(makeNode(points.front()), makeNode(points.back()),
                                    Points(points.begin() + 1, points.end() - 1));
    return featureOn(chart::test::kContour, chMakeRef(makeLine({chMakeRef(e, 0)}), kChKindLine));
  }
  // An area 100 high over a lower side of n edges 10 long from (0, y).
  std::int32_t makeStrip(std::int32_t n, std::int32_t y) {
    Refs ring;
    std::int32_t from = makeNode({0, y});
    const std::int32_t first = from;
    for (std::int32_t k = 1; k <= n; ++k) {
      const std::int32_t to = makeNode({10 * k, y});
      ring.push_back(chMakeRef(makeEdge(from, to), 0));
      from = to;
    }
    ring.push_back(chMakeRef(makeEdge(from, first, {{10 * n, y + 100}, {0, y + 100}}), 0));
    return makeArea({chMakeRef(makeLine(ring), 0)});
  }
  int cut(const std::vector<std::int32_t>& rows, bool keepInside) {
    return ch_Cut(chart, static_cast<std::int32_t>(rows.size()), rows.data(), 1, &cutter, keepInside ? 1 : 0);
  }
  // The points of a feature's line, edge after edge.
  Points lineShape(std::int32_t row) {
    Points shape;
    for (const ChElementRef ref : lineRefs(chRefIndex(at(row)->geomRef))) {
      Points v = vertices(chRefIndex(ref));
      if (ref & kChRefReversed) std::reverse(v.begin(), v.end());
      shape.insert(shape.end(), v.begin() + (shape.empty() ? 0 : 1), v.end());
    }
    return shape;
  }
  std::int32_t liveFeatures() { return ch_FeatureCount(table); }

  std::int32_t cutter = 0;
};

TEST_F(CutTest, KeepInsideTrimsALineAtTheBoundary) {
  const std::int32_t row = lineFeature({{50, 50}, {150, 50}});
  ASSERT_EQ(cut({row}, true), CH_OK);
  EXPECT_EQ(lineShape(row), (Points{{50, 50}, {100, 50}}));
}

TEST_F(CutTest, CutInsideKeepsTheOtherPart) {
  const std::int32_t row = lineFeature({{50, 50}, {150, 50}});
  ASSERT_EQ(cut({row}, false), CH_OK);
  EXPECT_EQ(lineShape(row), (Points{{100, 50}, {150, 50}}));
}

TEST_F(CutTest, ALineLeavingAndComingBackFallsIntoTwoFeatures) {
  const std::int32_t row = lineFeature({{50, 50}, {150, 50}, {150, 80}, {50, 80}});
  const std::int32_t before = liveFeatures();
  ASSERT_EQ(cut({row}, true), CH_OK);
  EXPECT_EQ(liveFeatures(), before + 1);
  std::vector<std::int32_t> lines;
  for (std::int32_t r = 0; r < table->rowCount; ++r) {
    if (featureLive(r) && ch_GetFeatureCode(at(r)) == chart::test::kContour) lines.push_back(r);
  }
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lineShape(lines[0]), (Points{{50, 50}, {100, 50}}));
  EXPECT_EQ(lineShape(lines[1]), (Points{{100, 80}, {50, 80}}));
}

// A cutting ring of many edges (as a chart's cut line split at every
// crossing): only the edges near one of its pieces are tested against the
// ring, and a line crossing the middle of one piece must still be cut there.
TEST_F(CutTest, ARingOfManyEdgesCutsTheLineCrossingOneOfThem) {
  const std::int32_t a = makeNode({0, 0}), b = makeNode({200, 0}), c = makeNode({200, 200}), d = makeNode({0, 200});
  const std::int32_t e = makeNode({200, 100});
  const std::int32_t ring = makeLine({chMakeRef(makeEdge(a, b), 0), chMakeRef(makeEdge(b, e), 0),
                                      chMakeRef(makeEdge(e, c), 0), chMakeRef(makeEdge(c, d), 0),
                                      chMakeRef(makeEdge(d, a), 0)});
  const std::int32_t square = makeArea({chMakeRef(ring, 0)});
  const std::int32_t crossing = lineFeature({{150, 50}, {250, 50}});
  const std::int32_t inside = lineFeature({{80, 80}, {120, 120}});
  const std::int32_t outside = lineFeature({{300, 300}, {320, 320}});
  const std::int32_t rows[] = {crossing, inside, outside};
  ASSERT_EQ(ch_Cut(chart, 3, rows, 1, &square, 1), CH_OK);
  EXPECT_EQ(lineShape(crossing), (Points{{150, 50}, {200, 50}}));
  EXPECT_EQ(lineShape(inside), (Points{{80, 80}, {120, 120}}));
  EXPECT_FALSE(featureLive(outside));
}

// A strip whose lower side is a ring of n edges, each crossed in its middle
// by a line: every line is near the ring, so each asks whether it meets it.
// The ring's segments are gathered once for the cut, so twice the lines
// (and twice the ring) cost about twice the gathering; gathering the ring
// for each line made it four times.
TEST_F(CutTest, TwiceTheLinesAcrossALongRingGatherItsSegmentsAboutTwiceAsOften) {
  std::uint64_t work[2] = {};
  for (const std::int32_t n : {60, 120}) {
    const std::int32_t y = n == 60 ? 0 : 1000;  // the two strips apart
    const std::int32_t strip = makeStrip(n, y);
    std::vector<std::int32_t> rows;
    for (std::int32_t k = 0; k < n; ++k) rows.push_back(lineFeature({{10 * k + 5, y - 50}, {10 * k + 5, y + 50}}));
    const std::uint64_t before = chart::geometry::detail::ringSegmentsGathered();
    ASSERT_EQ(ch_Cut(chart, n, rows.data(), 1, &strip, 1), CH_OK) << n;
    work[n == 60 ? 0 : 1] = chart::geometry::detail::ringSegmentsGathered() - before;
    EXPECT_EQ(lineShape(rows.front()), (Points{{5, y}, {5, y + 50}})) << n;
    EXPECT_EQ(lineShape(rows.back()), (Points{{10 * n - 5, y}, {10 * n - 5, y + 50}})) << n;
  }
  EXPECT_GT(work[0], 0u);
  EXPECT_LE(work[1], work[0] * 5 / 2) << work[0] << " then " << work[1];
}

// The same strip cut with its lines and with points just above and below
// its lower side: every line's pieces and every point are located against
// the strip's ring of n + 1 edges. Twice the ring, the lines and the points,
// about twice the ring segments visited; walking the whole ring for each
// location made it four times.
TEST_F(CutTest, TwiceTheLocationsAgainstTwiceTheRingVisitAboutTwiceItsSegments) {
  std::uint64_t work[2] = {};
  for (const std::int32_t n : {200, 400}) {
    const std::int32_t y = n == 200 ? 0 : 10000;  // the two strips apart
    const std::int32_t strip = makeStrip(n, y);
    std::vector<std::int32_t> rows, above, below;
    for (std::int32_t k = 0; k < n; ++k) {
      rows.push_back(lineFeature({{10 * k + 5, y - 50}, {10 * k + 5, y + 50}}));
      above.push_back(featureOn(chart::test::kBuoy, chMakeRef(makeNode({10 * k + 3, y + 1}), kChKindNode)));
      below.push_back(featureOn(chart::test::kBuoy, chMakeRef(makeNode({10 * k + 3, y - 1}), kChKindNode)));
    }
    rows.insert(rows.end(), above.begin(), above.end());
    rows.insert(rows.end(), below.begin(), below.end());
    const std::uint64_t before = chart::geometry::detail::ringSegmentsWalked();
    ASSERT_EQ(ch_Cut(chart, static_cast<std::int32_t>(rows.size()), rows.data(), 1, &strip, 1), CH_OK) << n;
    work[n == 200 ? 0 : 1] = chart::geometry::detail::ringSegmentsWalked() - before;
    for (std::int32_t k = 0; k < n; ++k) {
      ASSERT_EQ(lineShape(rows[static_cast<std::size_t>(k)]), (Points{{10 * k + 5, y}, {10 * k + 5, y + 50}})) << k;
      ASSERT_TRUE(featureLive(above[static_cast<std::size_t>(k)])) << k;
      ASSERT_FALSE(featureLive(below[static_cast<std::size_t>(k)])) << k;
    }
  }
  EXPECT_GT(work[0], 0u);
  EXPECT_LE(work[1], work[0] * 5 / 2) << work[0] << " then " << work[1];
}

// The zone cutting's shape: many small cuts of one large chart, each
// deleting the point it cuts, inside use counts its caller keeps. The cuts
// use those counts, keep them right, and visit no rows beyond those they
// cut: twice the points and twice the cuts visit about twice the rows;
// counting every row's block at every cut made it four times.
TEST_F(CutTest, SmallCutsOfALargeChartVisitTheRowsTheyCutAndUseTheCountsTheCallerKeeps) {
  std::uint64_t work[2] = {};
  for (const std::int32_t n : {150, 300}) {
    std::vector<std::int32_t> points;
    for (std::int32_t k = 0; k < n; ++k)
      points.push_back(featureOn(chart::test::kBuoy, chMakeRef(makeNode({200 + k, 10 * n}), kChKindNode)));
    const std::int32_t crossing = lineFeature({{50, 50 + n / 10}, {150, 50 + n / 10}, {150, 60 + n / 10}, {50, 60 + n / 10}});
    const std::uint64_t before = table->rowsVisited;
    const chart::model::ScopedUseCounts useCounts(table);
    ASSERT_EQ(ch_Cut(chart, 1, &crossing, 1, &cutter, 1), CH_OK);  // its second piece on a new row
    for (std::int32_t row : points) ASSERT_EQ(ch_Cut(chart, 1, &row, 1, &cutter, 1), CH_OK) << row;
    work[n == 150 ? 0 : 1] = table->rowsVisited - before;
    EXPECT_TRUE(chart::model::hasUseCounts(table));
    for (const std::int32_t row : points) EXPECT_FALSE(featureLive(row)) << row;
    for (std::int32_t row = 0; row < table->rowCount && chart::model::hasUseCounts(table); ++row) {
      if (!featureLive(row)) continue;
      const std::uint32_t* count = chart::model::storedUseCount(table, at(row)->block);
      ASSERT_NE(count, nullptr) << row;
      EXPECT_EQ(static_cast<std::int32_t>(*count), ch_AttrBlockUsers(table, at(row)->block)) << row;
    }
  }
  EXPECT_GT(work[0], 0u);
  EXPECT_LE(work[1], work[0] * 5 / 2) << work[0] << " then " << work[1];
}

TEST_F(CutTest, PointsAndBoundaryEdges) {
  const std::int32_t onBoundary = featureOn(chart::test::kBuoy, chMakeRef(makeNode({100, 40}), kChKindNode));
  const std::int32_t outside = featureOn(chart::test::kBuoy, chMakeRef(makeNode({150, 40}), kChKindNode));
  const std::int32_t inside = featureOn(chart::test::kBuoy, chMakeRef(makeNode({50, 40}), kChKindNode));
  const std::int32_t alongRing = lineFeature({{0, 0}, {0, 100}});
  ASSERT_EQ(cut({onBoundary, outside, inside, alongRing}, true), CH_OK);
  EXPECT_TRUE(featureLive(onBoundary));
  EXPECT_FALSE(featureLive(outside));
  EXPECT_TRUE(featureLive(inside));
  EXPECT_TRUE(featureLive(alongRing));
  ASSERT_EQ(cut({onBoundary, inside, alongRing}, false), CH_OK);
  EXPECT_TRUE(featureLive(onBoundary));
  EXPECT_FALSE(featureLive(inside));
  EXPECT_TRUE(featureLive(alongRing));
}

TEST_F(CutTest, AreasInsideAreKeptOrDeleted) {
  const std::int32_t c = makeNode({20, 20});
  const std::int32_t island = makeArea({chMakeRef(makeEdge(c, c, {{40, 20}, {40, 40}, {20, 40}}), kChKindEdge)});
  const std::int32_t row = featureOn(chart::test::kLand, chMakeRef(island, kChKindArea));
  ASSERT_EQ(cut({row}, true), CH_OK);
  EXPECT_EQ(at(row)->geomRef & 0xFFFFFF00u, chMakeRef(island, 0));
  ASSERT_EQ(cut({row}, false), CH_OK);
  EXPECT_FALSE(featureLive(row));
  EXPECT_FALSE(live(kChKindArea, island));
}

// Areas reaching over the boundary keep the part on the kept side; each of
// several such features in one cut gets its own part.
TEST_F(CutTest, AreasOverTheBoundaryKeepTheirPartOnTheKeptSide) {
  const auto straddling = [&](_xy_ corner, _xy_ size) {
    const std::int32_t c = makeNode(corner);
    const Points inner = {{corner.x + size.x, corner.y}, {corner.x + size.x, corner.y + size.y}, {corner.x, corner.y + size.y}};
    return featureOn(chart::test::kLand, chMakeRef(makeArea({chMakeRef(makeEdge(c, c, inner), kChKindEdge)}), kChKindArea));
  };
  // The extent of a feature's area, from the vertices of its rings' edges.
  const auto areaBox = [&](std::int32_t row) {
    ChExtent box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    const ChAreaRecord& area = t().areas.records[chRefIndex(at(row)->geomRef)];
    for (std::int32_t r = 0; r < area.refCount; ++r) {
      const Refs edges = (area.refs[r] & kChKindEdge) ? Refs{area.refs[r]} : lineRefs(chRefIndex(area.refs[r]));
      for (const ChElementRef edge : edges) {
        for (const _xy_ p : vertices(chRefIndex(edge))) {
          box = {std::min(box.xmin, p.x), std::min(box.ymin, p.y), std::max(box.xmax, p.x), std::max(box.ymax, p.y)};
        }
      }
    }
    return box;
  };
  const std::int32_t west = straddling({-10, 20}, {20, 20});
  const std::int32_t north = straddling({60, 90}, {20, 30});
  ASSERT_EQ(cut({west, north}, true), CH_OK);
  ASSERT_TRUE(featureLive(west) && featureLive(north));
  EXPECT_EQ(areaBox(west), (ChExtent{0, 20, 10, 40}));
  EXPECT_EQ(areaBox(north), (ChExtent{60, 90, 80, 100}));
}

// A feature without geometry lives by its links: one whose last link went
// with a deleted point goes too, one still linked to a kept point stays, and
// one that was bare before the cut is left alone.
TEST_F(CutTest, FeaturesLeftBareByTheDeletionsGoAndThoseBareBeforeStay) {
  const auto bareFeature = [&] { return ch_FeatureRow(table, ch_CreateFeature(chart::test::kBuoy, table, dictionary)); };
  const std::int32_t inside = featureOn(chart::test::kBuoy, chMakeRef(makeNode({50, 50}), kChKindNode));
  const std::int32_t outside = featureOn(chart::test::kBuoy, chMakeRef(makeNode({150, 50}), kChKindNode));
  const std::int32_t farOutside = featureOn(chart::test::kBuoy, chMakeRef(makeNode({250, 50}), kChKindNode));
  const std::int32_t ofOutside = bareFeature(), ofBoth = bareFeature(), bareBefore = bareFeature();
  const std::int32_t ofTwoOutside = bareFeature();
  ASSERT_EQ(ch_AddFeatureLink(ofOutside, outside, kChLinkSlave, table), 0);
  ASSERT_EQ(ch_AddFeatureLink(ofBoth, outside, kChLinkSlave, table), 0);
  ASSERT_EQ(ch_AddFeatureLink(ofBoth, inside, kChLinkSlave, table), 0);
  ASSERT_EQ(ch_AddFeatureLink(ofTwoOutside, outside, kChLinkPeer, table), 0);
  ASSERT_EQ(ch_AddFeatureLink(ofTwoOutside, farOutside, kChLinkPeer, table), 0);
  ASSERT_EQ(cut({farOutside, inside, outside}, true), CH_OK);
  EXPECT_TRUE(featureLive(inside));
  EXPECT_FALSE(featureLive(outside));
  EXPECT_FALSE(featureLive(farOutside));
  EXPECT_FALSE(featureLive(ofOutside));
  EXPECT_FALSE(featureLive(ofTwoOutside));
  ASSERT_TRUE(featureLive(ofBoth));
  EXPECT_EQ(at(ofBoth)->linkCount, 1u);
  EXPECT_TRUE(featureLive(bareBefore));
}

TEST_F(CutTest, SoundingsOnTheWrongSideGo) {
  const Points soundings = {{10, 10}, {200, 10}, {20, 20}, {300, 30}};
  const std::vector<std::int32_t> z = {1, 2, 3, 4};
  std::int32_t set = 0;
  ASSERT_EQ(ch_CreateEdge3D(topo(), &set, 4, soundings.data(), z.data()), CH_OK);
  const std::int32_t row = featureOn(chart::test::kBuoy, chMakeRef(set, kChKind3DEdge));
  const std::int32_t edgesBefore = t().edges.live;
  ASSERT_EQ(cut({row}, true), CH_OK);
  EXPECT_EQ(vertices(set), (Points{{10, 10}, {20, 20}}));
  EXPECT_EQ(std::vector<std::int32_t>(chEdgeDepths(t().edges.records[set]), chEdgeDepths(t().edges.records[set]) + 2),
            (std::vector<std::int32_t>{1, 3}));
  EXPECT_EQ(t().edges.live, edgesBefore + 1);  // the removed soundings as a set of their own
}

TEST_F(CutTest, LongEdgesAreJoinedAgainAfterTheWork) {
  Points long600;
  for (int i = 0; i < 600; ++i) long600.push_back({200 + i, (i % 2) * 2});
  const std::int32_t row = lineFeature(long600);
  Points freeShape;
  for (int i = 0; i < 600; ++i) freeShape.push_back({200 + i, 500 + (i % 2) * 2});
  const std::int32_t freeEdge = makeEdge(makeNode(freeShape.front()), makeNode(freeShape.back()),
                                         Points(freeShape.begin() + 1, freeShape.end() - 1));
  const std::int32_t point = featureOn(chart::test::kBuoy, chMakeRef(makeNode({50, 50}), kChKindNode));
  ASSERT_EQ(cut({point}, true), CH_OK);
  EXPECT_EQ(lineRefs(chRefIndex(at(row)->geomRef)).size(), 1u);
  EXPECT_EQ(lineShape(row), long600);
  EXPECT_LE(vertices(freeEdge).size(), 256u);  // a free edge stays in pieces
}

int g_cutBegins = 0, g_cutSteps = 0, g_cutEnds = 0;
int countCutBegin(const char*, int total) { return g_cutBegins += total, 0; }
int countCutStep() { return ++g_cutSteps, 0; }
int countCutEnd() { return ++g_cutEnds, 0; }

TEST_F(CutTest, ProgressStepsEachFeatureTwice) {
  const std::int32_t a = featureOn(chart::test::kBuoy, chMakeRef(makeNode({50, 50}), kChKindNode));
  const std::int32_t b = lineFeature({{10, 10}, {20, 20}});
  g_cutBegins = g_cutSteps = g_cutEnds = 0;
  Tool_SetHostCallbacks(nullptr, countCutBegin, nullptr, countCutStep, countCutEnd);
  const std::int32_t rows[] = {a, b};
  const int result = ch_CutWithProgress(chart, 2, rows, 1, &cutter, 1, "Cutting");
  Tool_SetHostCallbacks(nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(result, CH_OK);
  EXPECT_EQ(g_cutBegins, 4);
  EXPECT_EQ(g_cutSteps, 4);
  EXPECT_EQ(g_cutEnds, 1);
  EXPECT_EQ(ch_Cut(chart, 0, nullptr, 1, &cutter, 1), CH_OK);
}

}  // namespace
