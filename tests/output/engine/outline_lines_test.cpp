// Thick and dashed lines written as chart areas: bands, round caps and the
// thin lines that produce nothing.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "chart/geometry/rings.h"
#include "chart/model/element_tables.h"
#include "chart/model/topology.h"
#include "output/engine/outline_lines.h"

namespace {

using output::BandCap;
using output::OutlineComplexLineOut;
using output::RectD;

// Draws one horizontal line from (0, 0) to (1000, 0) into an empty topology and counts which of
// the resulting areas hold given points. The topology lives as long as the fixture, so the indexes
// that render returns stay usable after its drawing object is gone. The last test needs no
// topology and checks the points of a cap ring directly.
class OutlineLinesTest : public ::testing::Test {
 protected:
  OutlineLinesTest() { EXPECT_EQ(ch_InitEmptyTopology(&topo, 0, 0, 0, 0, 0, 0, kChHasCrossRefs), CH_OK); }
  ~OutlineLinesTest() override { ch_FreeTopology(&topo); }

  std::vector<std::int32_t> render(double width, std::vector<double> dashes, std::uint32_t flags) {
    const output::PointD line[] = {{0, 0}, {1000, 0}};
    OutlineComplexLineOut out(&topo, 0, width, 2, line, static_cast<int>(dashes.size()), dashes.data(), flags);
    // The rectangle is far larger than the line, so that nothing can be left out for lying outside
    // it.
    out.Draw(nullptr, RectD{-1e6, -1e6, 1e6, 1e6});
    return out.areas();
  }

  // The areas holding the point strictly inside.
  int areasHolding(const std::vector<std::int32_t>& areas, _xy_ point) {
    int count = 0;
    for (const std::int32_t area : areas) count += ch_PointInArea(&topo, area, point) == 1 ? 1 : 0;
    return count;
  }

  ChTopology topo{};
};

TEST_F(OutlineLinesTest, SolidBandCoversTheLineWidth) {
  const auto areas = render(100, {output::kSolidDash}, 0);
  ASSERT_EQ(areas.size(), 1u);
  EXPECT_EQ(areasHolding(areas, {500, 0}), 1);
  // Width 100 reaches 50 to either side: y 40 is inside, y 60 outside.
  EXPECT_EQ(areasHolding(areas, {500, 40}), 1);
  EXPECT_EQ(areasHolding(areas, {500, 60}), 0);
  EXPECT_EQ(areasHolding(areas, {-20, 0}), 0);  // flat caps end at the line's ends
}

TEST_F(OutlineLinesTest, DashesBecomeOneAreaEach) {
  // 0-200, 300-500, 600-800, 900-1000.
  const auto areas = render(40, {200, 100}, 0);
  ASSERT_EQ(areas.size(), 4u);
  EXPECT_EQ(areasHolding(areas, {100, 0}), 1);
  EXPECT_EQ(areasHolding(areas, {250, 0}), 0);
  EXPECT_EQ(areasHolding(areas, {950, 0}), 1);
}

TEST_F(OutlineLinesTest, RoundCapsAddHalfDiscsBeyondTheEnds) {
  const auto areas = render(100, {output::kSolidDash}, output::kComplexRoundCaps);
  // The band and one half disc per end stay separate areas. With radius 50, (-40, 40) is about 57
  // from the line's end and falls outside.
  ASSERT_EQ(areas.size(), 3u);
  EXPECT_EQ(areasHolding(areas, {-40, 0}), 1);
  EXPECT_EQ(areasHolding(areas, {1040, 0}), 1);
  EXPECT_EQ(areasHolding(areas, {-40, 40}), 0);  // outside the circle
}

TEST_F(OutlineLinesTest, ThinLinesProduceNothing) {
  EXPECT_TRUE(render(0, {output::kSolidDash}, 0).empty());
  // Not even helper nodes or edges may stay behind in the topology.
  EXPECT_EQ(topo.tables->nodes.live, 0);
  EXPECT_EQ(topo.tables->edges.live, 0);
}

TEST(RoundCapRingTest, HalfAndQuarterCapsFollowTheArc) {
  // Centre (0, 0), radius 100; from (0, -100) the arc turns through
  // decreasing angles: by (-100, 0) to (0, 100).
  BandCap half{0, {0, -100}, {1, 100}, {-100, -100, 100, 100}};
  const auto ring = output::RoundCapRing(half);
  ASSERT_GE(ring.size(), 7u);
  for (const _xy_& point : ring) {
    // The limit is 1 and not 0 because the arc ends at (1, 100); the tolerance of 1 below allows
    // for whole-number coordinates.
    EXPECT_LE(point.x, 1);
    EXPECT_NEAR(std::hypot(point.x, point.y), 100.0, 1.0);
  }
  // Only the quarter from (0, -100) to (-100, 0).
  BandCap quarter{0, {0, -100}, {-100, 0}, {-100, -100, 100, 100}};
  const auto part = output::RoundCapRing(quarter);
  ASSERT_EQ(part.size(), 4u);
  for (const _xy_& point : part) {
    EXPECT_LE(point.x, 0);
    EXPECT_LE(point.y, 0);
  }
}

}  // namespace
