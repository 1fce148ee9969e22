// Areas from glyph contours: nesting by containment depth in any contour
// order, and the areas built in a chart topology.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "chart/model/detail/feature_rows.h"
#include "chart/model/element_edit.h"
#include "chart/geometry/rings.h"
#include "chart/model/element_tables.h"
#include "chart/model/topology.h"
#include "output/engine/glyph_areas.h"

namespace {

using output::NestedRings;
using output::NestRingsByDepth;

// Axis-aligned squares as contours; containment is box containment.
struct Box {
  int x0, y0, x1, y1;
};

bool boxInside(const Box& inner, const Box& outer) {
  return inner.x0 >= outer.x0 && inner.y0 >= outer.y0 && inner.x1 <= outer.x1 && inner.y1 <= outer.y1;
}

std::vector<NestedRings> nestBoxes(const std::vector<Box>& boxes) {
  return NestRingsByDepth(static_cast<int>(boxes.size()), [&](int m, int k) {
    return boxInside(boxes[static_cast<std::size_t>(m)], boxes[static_cast<std::size_t>(k)]);
  });
}

const Box kOuter{0, 0, 100, 100};
const Box kHole{20, 20, 80, 80};
const Box kIsland{40, 40, 60, 60};

TEST(GlyphNestingTest, OuterHoleAndIslandInAnyOrder) {
  const std::array<std::array<int, 3>, 6> orders{{{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}}};
  const Box shapes[] = {kOuter, kHole, kIsland};
  for (const auto& order : orders) {
    std::vector<Box> boxes;
    for (int shape : order) boxes.push_back(shapes[shape]);
    const auto position = [&](int shape) {
      return static_cast<int>(std::find(order.begin(), order.end(), shape) - order.begin());
    };
    const auto areas = nestBoxes(boxes);
    ASSERT_EQ(areas.size(), 2u);
    const NestedRings& outer = areas[0].outer == position(0) ? areas[0] : areas[1];
    const NestedRings& island = areas[0].outer == position(0) ? areas[1] : areas[0];
    EXPECT_EQ(outer.outer, position(0));
    EXPECT_EQ(outer.holes, std::vector<int>{position(1)});
    EXPECT_EQ(island.outer, position(2));
    EXPECT_TRUE(island.holes.empty());
  }
}

TEST(GlyphNestingTest, SeparateContoursAndSeveralHoles) {
  // "i": stem and dot, each an area; "8": one outline with two holes.
  const auto dotted = nestBoxes({{0, 0, 10, 50}, {0, 60, 10, 70}});
  ASSERT_EQ(dotted.size(), 2u);
  EXPECT_EQ(dotted[0].outer, 1);  // last contour first
  EXPECT_EQ(dotted[1].outer, 0);
  const auto eight = nestBoxes({{10, 10, 40, 40}, {0, 0, 50, 100}, {10, 60, 40, 90}});
  ASSERT_EQ(eight.size(), 1u);
  EXPECT_EQ(eight[0].outer, 1);
  EXPECT_EQ(eight[0].holes, (std::vector<int>{2, 0}));
}

TEST(GlyphNestingTest, ManyContoursAndTwins) {
  // More contours than a fixed list of 256 would hold.
  std::vector<Box> boxes;
  for (int i = 0; i < 300; ++i) boxes.push_back({i * 10, 0, i * 10 + 5, 5});
  EXPECT_EQ(nestBoxes(boxes).size(), 300u);
  // The same outline twice: the earlier one contains the later one.
  const auto twins = nestBoxes({kHole, kHole});
  ASSERT_EQ(twins.size(), 1u);
  EXPECT_EQ(twins[0].outer, 0);
  EXPECT_EQ(twins[0].holes, std::vector<int>{1});
  EXPECT_TRUE(nestBoxes({}).empty());
}

class GlyphAreasChartTest : public ::testing::Test {
 protected:
  GlyphAreasChartTest() { EXPECT_EQ(ch_InitEmptyTopology(&topo, 0, 0, 0, 0, 0, 0, kChHasCrossRefs), CH_OK); }
  ~GlyphAreasChartTest() override { ch_FreeTopology(&topo); }

  // A closed edge around the box, counter-clockwise.
  std::int32_t ring(const Box& box) {
    std::int32_t node = 0, edge = 0;
    EXPECT_EQ(ch_CreateNode(&topo, &node, {box.x0, box.y0}), CH_OK);
    const _xy_ inner[] = {{box.x1, box.y0}, {box.x1, box.y1}, {box.x0, box.y1}};
    EXPECT_EQ(ch_CreateEdge(&topo, &edge, node, node, 3, inner, nullptr), CH_OK);
    return edge;
  }

  ChTopology topo{};
};

TEST_F(GlyphAreasChartTest, IslandInsideAHoleBecomesItsOwnArea) {
  const std::vector<std::int32_t> edges{ring(kIsland), ring(kHole), ring(kOuter)};
  std::vector<std::int32_t> areas;
  ASSERT_EQ(output::BuildGlyphAreas(&topo, &areas, edges), 2);
  ASSERT_EQ(areas.size(), 2u);
  const ChAreaRecord& withHole = topo.tables->areas.records[areas[0]];
  const ChAreaRecord& island = topo.tables->areas.records[areas[1]];
  EXPECT_EQ(withHole.refCount, 2);
  EXPECT_EQ(island.refCount, 1);
  // A point in the hole is outside the big area, the island's centre inside the island.
  EXPECT_EQ(ch_PointInArea(&topo, areas[0], {30, 50}), 0);
  EXPECT_EQ(ch_PointInArea(&topo, areas[0], {10, 10}), 1);
  EXPECT_EQ(ch_PointInArea(&topo, areas[1], {50, 50}), 1);
}

}  // namespace

namespace {

// A square contour (glyph units, y up) with a point in the middle of each side.
output::GlyphContour squareContour(int x0, int y0, int x1, int y1) {
  const int mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
  return {{x0, y0}, {mx, y0}, {x1, y0}, {x1, my}, {x1, y1}, {mx, y1}, {x0, y1}, {x0, my}, {x0, y0}};
}

TEST(GlyphOutputRingTest, PlacesAtThePenAndDropsRepeatsAndStraightPoints) {
  const output::GlyphContour contour{{0, 0}, {0, 0}, {5, 0}, {10, 0}, {10, 0}, {10, 10}, {0, 0}};
  const auto ring = output::GlyphOutputRing(contour, 100, 200);
  // The repeated start lies on the way to (5, 0) and (5, 0) on the way to
  // (10, 0): both give way; y turns down from the pen.
  const std::vector<_xy_> expected{{100, 200}, {110, 200}, {110, 190}, {100, 200}};
  EXPECT_EQ(ring, expected);
}

TEST_F(GlyphAreasChartTest, ContoursOfAnOInEitherOrderGiveOneAreaWithAHole) {
  const output::GlyphContour outer = squareContour(0, 0, 100, 100);
  const output::GlyphContour hole = squareContour(20, 20, 80, 80);
  for (const auto& contours : {std::vector<output::GlyphContour>{outer, hole}, std::vector<output::GlyphContour>{hole, outer}}) {
    std::vector<std::int32_t> areas;
    ASSERT_EQ(output::WriteGlyphAreas(&topo, contours, 1000, 500, &areas), 1);
    EXPECT_EQ(topo.tables->areas.records[areas[0]].refCount, 2);
    // y grows down from the pen: the glyph lies above the baseline at y 500.
    EXPECT_EQ(ch_PointInArea(&topo, areas[0], {1010, 490}), 1);
    EXPECT_EQ(ch_PointInArea(&topo, areas[0], {1050, 450}), 0);
  }
}

TEST_F(GlyphAreasChartTest, RingEdgesKeepOnlyTheirCorners) {
  // The middle points of each side are straight: the edge is made from the four corners.
  std::vector<_xy_> ring;
  for (const auto& p : squareContour(0, 0, 100, 100)) ring.push_back({p.x, p.y});
  // The output ring would drop them already; give them to the edge as they are.
  const std::int32_t edge = output::CreateGlyphRingEdge(&topo, ring);
  ASSERT_NE(edge, 0);
  EXPECT_EQ(topo.tables->edges.records[edge].vertexCount, 5);
  EXPECT_EQ(output::CreateGlyphRingEdge(&topo, {{0, 0}, {1, 1}, {0, 0}}), 0);
}

}  // namespace
