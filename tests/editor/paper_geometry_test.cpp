// Bearings and line measures of the paper-chart parameter modes.

#include "editor/paper_geometry.h"

#include <gtest/gtest.h>

#include <vector>

#include "chart/geometry/predicates.h"
#include "chart/model/element_edit.h"
#include "chart/model/topology.h"
#include "support/tool/tool_heap.h"

namespace editor_test {
namespace {

using namespace editor::paper;

TEST(PaperGeometry, BearingsAndAngles) {
  const struct {
    double dx, dy;
    int flag;
    double bearing;
  } cases[] = {{0, -1, 0, 0}, {1, 0, 0, 90}, {0, 1, 0, 180}, {-1, 0, 0, 270}, {1, 0, 1, -90}, {0, 0, 1, 0}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(BearingDegrees(c.dx, c.dy, c.flag), c.bearing) << c.dx << "," << c.dy;
  EXPECT_EQ(AngleDifference(350, 10), 20);
  EXPECT_EQ(AngleDifference(10, 350), 20);
  EXPECT_EQ(AngleDifference(90, 270), 180);
}

TEST(PaperGeometry, OffsetPolylineTakesCornersAndParallels) {
  // A right-angled corner: the inner point goes to the crossing of the moved
  // segments; the ends take their segment's perpendicular.
  std::vector<_xy_> corner{{0, 0}, {100, 0}, {100, 100}};
  OffsetPolyline(3, corner.data(), 10);
  EXPECT_EQ(corner, (std::vector<_xy_>{{0, 10}, {90, 10}, {90, 100}}));
  // Three points on one line: the middle point takes the plain perpendicular.
  std::vector<_xy_> straight{{0, 0}, {50, 0}, {100, 0}};
  OffsetPolyline(3, straight.data(), -10);
  EXPECT_EQ(straight, (std::vector<_xy_>{{0, -10}, {50, -10}, {100, -10}}));
  // A repeated point takes the offset of the point before it.
  std::vector<_xy_> repeated{{0, 0}, {0, 0}, {0, 100}};
  OffsetPolyline(3, repeated.data(), 5);
  EXPECT_EQ(repeated, (std::vector<_xy_>{{-5, 0}, {-5, 0}, {-5, 100}}));
  std::vector<_xy_> point{{7, 7}, {7, 7}};
  OffsetPolyline(2, point.data(), 5);
  EXPECT_EQ(point, (std::vector<_xy_>{{7, 7}, {7, 7}})) << "no segment of length: nothing moves";
}

class LineMeasureTest : public ::testing::Test {
 protected:
  LineMeasureTest() {
    EXPECT_EQ(ch_InitEmptyTopology(&topo, 0, 0, 0, 0, 0, 0, kChHasCrossRefs), CH_OK);
    const std::int32_t a = node(0, 0), b = node(100, 0), c = node(100, 100);
    const std::int32_t first = edge(a, b);
    const std::int32_t second = edge(c, b);  // runs against the line: reversed in it
    const ChElementRef refs[] = {chMakeRef(first, kChKindEdge), chMakeRef(second, kChKindEdge) | kChRefReversed};
    EXPECT_EQ(ch_CreateLine(&topo, &line, 2, refs), CH_OK);
  }
  ~LineMeasureTest() override { ch_FreeTopology(&topo); }

  std::int32_t node(std::int32_t x, std::int32_t y) {
    std::int32_t index = 0;
    EXPECT_EQ(ch_CreateNode(&topo, &index, {x, y}), CH_OK);
    return index;
  }
  std::int32_t edge(std::int32_t from, std::int32_t to) {
    std::int32_t index = 0;
    EXPECT_EQ(ch_CreateEdge(&topo, &index, from, to, 0, nullptr, nullptr), CH_OK);
    return index;
  }

  ChTopology topo{};
  std::int32_t line = 0;
};

TEST_F(LineMeasureTest, AlongAndSidewaysOnALineWithAReversedEdge) {
  // The side is the engine's corner side of a straight path along the
  // segment in the line's direction. The along distance runs to the nearest
  // segment's start in the line's direction and from there straight to the
  // point, so a point off the line counts its sideways distance too.
  const auto firstSide = [](_xy_ p) { return ch_PointSideOfCorner({0, 0}, {50, 0}, {100, 0}, p); };
  const auto secondSide = [](_xy_ p) { return ch_PointSideOfCorner({100, 0}, {100, 50}, {100, 100}, p); };
  const struct {
    _xy_ point;
    std::int32_t along;
    std::int32_t distance;
    int side;
  } cases[] = {
      {{30, 0}, 30, 0, 0},
      {{30, 20}, 36, 20, firstSide({30, 20})},
      {{30, -20}, 36, 20, firstSide({30, -20})},
      {{100, 40}, 140, 0, 0},  // on the reversed edge, 40 past the corner
      {{80, 40}, 145, 20, secondSide({80, 40})},
      {{120, 60}, 163, 20, secondSide({120, 60})},
  };
  EXPECT_NE(firstSide({30, 20}), firstSide({30, -20}));
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
    EXPECT_EQ(AlongLineDistance(line, topo, c.point), c.along);
    EXPECT_EQ(SignedLineOffset(line, topo, c.point), c.side * c.distance);
  }
  EXPECT_EQ(AlongLineDistance(99, topo, {0, 0}), -1);
}

TEST_F(LineMeasureTest, DrawnPointsWithShiftsAndOffsets) {
  std::int32_t count = 0;
  _xy_* points = DrawnLinePoints(0, 0, 0, 0, &count, line, topo);
  ASSERT_NE(points, nullptr);
  EXPECT_EQ(std::vector<_xy_>(points, points + count), (std::vector<_xy_>{{0, 0}, {100, 0}, {100, 100}}));
  Tool_HeapFree(Tool_ProcessHeap(), points);

  // Start 10 later, end 20 beyond the last point.
  points = DrawnLinePoints(0, 0, 10, 20, &count, line, topo);
  ASSERT_NE(points, nullptr);
  EXPECT_EQ(std::vector<_xy_>(points, points + count), (std::vector<_xy_>{{10, 0}, {100, 0}, {100, 120}}));
  Tool_HeapFree(Tool_ProcessHeap(), points);

  // An along shift slides the whole line forward; a side shift moves it over.
  points = DrawnLinePoints(10, -5, 0, 0, &count, line, topo);
  ASSERT_NE(points, nullptr);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(points[0].x, 10);
  EXPECT_EQ(std::abs(points[0].y), 5);
  EXPECT_EQ(points[2].y, 110) << "the end slid forward by the along shift";
  EXPECT_EQ(std::abs(points[2].x - 100), 5);
  Tool_HeapFree(Tool_ProcessHeap(), points);

  // A starting offset past the first segment drops its point.
  points = DrawnLinePoints(0, 0, 130, 0, &count, line, topo);
  ASSERT_NE(points, nullptr);
  EXPECT_EQ(std::vector<_xy_>(points, points + count), (std::vector<_xy_>{{100, 30}, {100, 100}}));
  Tool_HeapFree(Tool_ProcessHeap(), points);

  // Beyond the whole length one point is left: nothing to draw.
  points = DrawnLinePoints(0, 0, 500, 0, &count, line, topo);
  ASSERT_NE(points, nullptr);
  EXPECT_EQ(count, 1);
  Tool_HeapFree(Tool_ProcessHeap(), points);
}

}  // namespace
}  // namespace editor_test
