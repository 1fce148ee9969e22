#include "chart/generalise/metric_gen.h"

#include <gtest/gtest.h>

#include <vector>

#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/feature_links.h"
#include "tests/chart/feature_fixture.h"
#include "tests/chart/model/edit_fixture.h"

namespace {

using Points = std::vector<_xy_>;

class MetricGenTest : public chart::test::EditFixture {
 protected:
  MetricGenTest() : EditFixture(kChHasCrossRefs | kChHasIdAttrs, 1000, 1000) {}

  std::int32_t polyline(const Points& points) {
    const std::int32_t a = node(points.front().x, points.front().y);
    const std::int32_t b = node(points.back().x, points.back().y);
    return edge(a, b, Points(points.begin() + 1, points.end() - 1));
  }
  GeodProjection projection;
};

const Points kStraight = {{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}, {50, 0}};

TEST_F(MetricGenTest, RunOnChartSimplifiesLongEdgesOnly) {
  const std::int32_t longEdge = polyline(kStraight);
  const std::int32_t shortEdge = polyline({{0, 10}, {5, 12}, {10, 10}});
  CMetricGen gen(&topo, &projection);
  gen.options().tolerance = 1.0;
  std::int32_t before = 0, after = 0;
  EXPECT_EQ(gen.RunOnChart(&before, &after), 1);
  EXPECT_EQ(before, 9);
  EXPECT_EQ(after, 5);
  EXPECT_EQ(vertices(longEdge), (Points{{0, 0}, {50, 0}}));
  EXPECT_EQ(vertices(shortEdge).size(), 3u);
}

TEST_F(MetricGenTest, ShortEdgesOnlyChangeNothing) {
  polyline({{0, 10}, {5, 12}, {10, 10}});
  polyline({{0, 20}, {10, 20}});
  CMetricGen gen(&topo, &projection);
  std::int32_t before = -1, after = -1;
  EXPECT_EQ(gen.RunOnChart(&before, &after), 0);
  EXPECT_EQ(before, 5);
  EXPECT_EQ(after, before);
}

TEST_F(MetricGenTest, ElementsByKind) {
  const std::int32_t shared = polyline(kStraight);
  const std::int32_t other = polyline({{0, 100}, {10, 100}, {20, 100}, {30, 100}});
  const std::int32_t first = line({chMakeRef(shared, 0)});
  const std::int32_t second = line({chMakeRef(shared, kChRefReversed), chMakeRef(other, 0)});
  CMetricGen gen(&topo, &projection);
  gen.options().tolerance = 1.0;
  std::int32_t before = 0, after = 0;
  const std::int32_t lines[] = {second, first};
  // The shared edge is worked on once.
  EXPECT_EQ(gen.RunOnElements(kChKindLine, 2, lines, &before, &after), 2);
  EXPECT_EQ(before, 10);
  EXPECT_EQ(after, 4);
  EXPECT_EQ(gen.RunOnElements(6, 2, lines, &before, &after), 0);
  EXPECT_EQ(before, 0);
  const std::int32_t areaEdge = polyline({{0, 200}, {10, 200}, {20, 200}, {20, 210}, {0, 200}});
  const std::int32_t plot = area({chMakeRef(areaEdge, kChKindEdge), chMakeRef(first, 0)});
  const std::int32_t areas[] = {plot};
  EXPECT_EQ(gen.RunOnElements(kChKindArea, 1, areas, &before, &after), 1);  // the line's edge is simple already
  EXPECT_EQ(before, 2 + 5);
  const std::int32_t edges[] = {other, 99};
  EXPECT_EQ(gen.RunOnElements(kChKindEdge, 2, edges, &before, &after), 0);
}

TEST_F(MetricGenTest, SplineLeavingTheExtentLeavesTheEdge) {
  // With a high tension the point before (500, 1) swings below y = 0.
  const std::int32_t nearBorder = polyline({{0, 900}, {500, 1}, {510, 10}, {600, 600}});
  const std::int32_t inside = polyline({{100, 100}, {200, 150}, {300, 100}, {400, 150}});
  CMetricGen gen(&topo, &projection);
  gen.options().algorithm = 3;
  gen.options().tension = 5.0;
  const std::int32_t edges[] = {nearBorder};
  std::int32_t before = 0, after = 0;
  EXPECT_EQ(gen.RunOnElements(kChKindEdge, 1, edges, &before, &after), 0);
  EXPECT_EQ(before, 4);
  EXPECT_EQ(after, 4);
  EXPECT_EQ(vertices(nearBorder)[1], (_xy_{500, 1}));
  gen.options().tension = 0.5;
  const std::int32_t insideOnly[] = {inside};
  EXPECT_EQ(gen.RunOnElements(kChKindEdge, 1, insideOnly, &before, &after), 1);
  EXPECT_EQ(after, 2 + 3 * 2);  // the nodes and three points for each inner vertex
  EXPECT_EQ(vertices(inside).front(), (_xy_{100, 100}));
  EXPECT_EQ(vertices(inside).back(), (_xy_{400, 150}));
}

TEST_F(MetricGenTest, PointSetsAreSkipped) {
  std::int32_t soundings = 0;
  const std::vector<std::int32_t> z(kStraight.size(), 0);
  ASSERT_EQ(ch_CreateEdge3D(&topo, &soundings, 6, kStraight.data(), z.data()), CH_OK);
  CMetricGen gen(&topo, &projection);
  std::int32_t before = -1, after = -1;
  EXPECT_EQ(gen.RunOnChart(&before, &after), 0);
  EXPECT_EQ(before, 0);
  const std::int32_t edges[] = {soundings};
  EXPECT_EQ(gen.RunOnElements(kChKindEdge, 1, edges, &before, &after), 0);
  EXPECT_EQ(before, 0);
  EXPECT_EQ(vertices(soundings), kStraight);
}

TEST_F(MetricGenTest, ChartUnitsOfMapMillimetres) {
  CMetricGen none;
  EXPECT_EQ(none.ToChartUnits(1.0), 0.0);
  std::int32_t before = -1, after = -1;
  EXPECT_EQ(none.RunOnChart(&before, &after), 0);
  projection.code = kGeodCodeSd;
  projection.scale = 50000;
  projection.unitsPerMm = 1;
  projection.initScale = 3600;
  CMetricGen geographic(&topo, &projection);
  // 50 m on the sphere, in degrees, in units of 1/3600 degree.
  EXPECT_NEAR(geographic.ToChartUnits(1.0), 1.6198703898840923, 1e-12);
  projection.code = kGeodCodeRm;
  projection.unitsPerMm = 50;
  EXPECT_DOUBLE_EQ(geographic.ToChartUnits(2.5), 125.0);
}

// A chart without cross-references refuses the rewrite: the edge counts as not rewritten.
class RefusedRewriteTest : public chart::test::EditFixture {
 protected:
  RefusedRewriteTest() : EditFixture(kChHasIdAttrs) {}
};

TEST_F(RefusedRewriteTest, CountsTheEdgeAsItWas) {
  const std::int32_t a = node(0, 0), b = node(50, 0);
  const std::int32_t e = edge(a, b, Points(kStraight.begin() + 1, kStraight.end() - 1));
  GeodProjection projection;
  CMetricGen gen(&topo, &projection);
  gen.options().tolerance = 1.0;
  std::int32_t before = 0, after = 0;
  EXPECT_EQ(gen.RunOnChart(&before, &after), 0);
  EXPECT_EQ(before, 6);
  EXPECT_EQ(after, 6);
  EXPECT_EQ(vertices(e).size(), 6u);
}

}  // namespace

namespace {

class MetricGenFeatureTest : public chart::test::FeatureFixture {
 protected:
  std::int32_t straightEdge(std::int32_t y) {
    std::int32_t a = 0, b = 0, e = 0;
    EXPECT_EQ(ch_CreateNode(&chart->topology, &a, {0, y}), CH_OK);
    EXPECT_EQ(ch_CreateNode(&chart->topology, &b, {50, y}), CH_OK);
    const Points inner(kStraight.begin() + 1, kStraight.end() - 1);
    std::vector<_xy_> shifted;
    for (const _xy_ p : inner) shifted.push_back({p.x, y});
    EXPECT_EQ(ch_CreateEdge(&chart->topology, &e, a, b, 4, shifted.data(), nullptr), CH_OK);
    return e;
  }
  void attach(std::int32_t row, ChElementRef ref) { ASSERT_EQ(ch_SetFeatureGeometry(at(row), 1, &ref, chart), 0); }
};

TEST_F(MetricGenFeatureTest, EdgesBehindTheFeaturesOnce) {
  const std::int32_t direct = straightEdge(0);
  const std::int32_t viaLine = straightEdge(100);
  std::int32_t l = 0;
  const ChElementRef refs[] = {chMakeRef(viaLine, 0)};
  ASSERT_EQ(ch_CreateLine(&chart->topology, &l, 1, refs), CH_OK);
  const std::int32_t onEdge = feature(chart::test::kContour), onLine = feature(chart::test::kContour);
  const std::int32_t again = feature(chart::test::kContour), bare = feature(chart::test::kBuoy);
  attach(onEdge, chMakeRef(direct, kChKindEdge));
  attach(onLine, chMakeRef(l, kChKindLine));
  attach(again, chMakeRef(direct, kChKindEdge));
  CMetricGen gen(chart);
  gen.options().tolerance = 1.0;
  std::int32_t before = 0, after = 0;
  const std::int32_t rows[] = {bare, onLine, again, onEdge, 99};
  EXPECT_EQ(gen.RunOnFeatures(5, rows, &before, &after), 2);
  EXPECT_EQ(before, 12);
  EXPECT_EQ(after, 4);
  EXPECT_EQ(chart->topology.tables->edges.records[viaLine].vertexCount, 2);
  CMetricGen none(nullptr);
  EXPECT_EQ(none.RunOnFeatures(5, rows, &before, &after), 0);
  EXPECT_EQ(before, 0);
}

}  // namespace
