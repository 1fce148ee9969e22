/*
 * Checks how KwElevationTools builds a triangle surface, finds the triangle under a point, lays
 * lines over it and picks spots inside an area. A test calls prepare first, which selects numbered
 * vertices or, with -1, corners given as points; for lookups it then adds triangles and calls
 * buildIndex before locate or drape. drape leaves its points in drapeOut, which expectDraped
 * compares with the expected ones. The shared square lies on a simple plane, so heights can be
 * worked out by hand from x and y.
 */
#include "kwlib/maptool/relief/elevation_surface.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Two triangles over the square (0, 0) - (100, 100) on the plane z = 0.1 (x + y).
void squareSurface(KwElevationTools* surface) {
  ASSERT_TRUE(surface->prepare(4));
  ASSERT_TRUE(surface->setVertex(0, 0, 0, 0));
  ASSERT_TRUE(surface->setVertex(1, 100, 0, 10));
  ASSERT_TRUE(surface->setVertex(2, 100, 100, 20));
  ASSERT_TRUE(surface->setVertex(3, 0, 100, 10));
  // The diagonal splits the square: triangle 0 lies below it (x > y) and triangle 1 above. Tests
  // rely on these indices, so the order of the two calls matters.
  ASSERT_TRUE(surface->addTriangle(0, 1, 2));
  ASSERT_TRUE(surface->addTriangle(0, 2, 3));
  surface->buildIndex();
  ASSERT_TRUE(surface->indexed());
}

// One point that drape should give. On the surface z is the plane's height plus 0.1: at (60, 10)
// the plane gives 7, so 7.1 is expected. A point off the surface has plain 0.
struct Expected {
  int x, y;
  float z;
};

void expectDraped(const KwElevationTools& surface, const std::vector<Expected>& expected, const char* name) {
  // The loop indexes drapeOut by the expected count, so a size mismatch must end the helper here,
  // before it reads past a shorter result.
  ASSERT_EQ(surface.drapeOut().size(), expected.size()) << name;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(surface.drapeOut()[i].x, expected[i].x) << name << " point " << i;
    EXPECT_EQ(surface.drapeOut()[i].y, expected[i].y) << name << " point " << i;
    EXPECT_NEAR(surface.drapeOut()[i].z, expected[i].z, 1e-4) << name << " point " << i;
  }
}

TEST(ElevationSurface, EqualVerticesShareTheEarlierIndex) {
  KwElevationTools surface;
  ASSERT_TRUE(surface.prepare(6));
  surface.setVertex(0, 0, 0, 5);
  surface.setVertex(1, 10, 0, 5);
  surface.setVertex(2, 0, 10, 5);
  surface.setVertex(3, 0, 0, 5);
  surface.setVertex(4, 10, 0, 5);
  surface.setVertex(5, 10, 0, 6);  // another height: no duplicate
  // Vertices 3 and 4 repeat 0 and 1 in x, y and height, so the stored corners become 0, 1, 2. In
  // the next triangle vertex 5 shares the place of 1 but not its height, and keeps its own index.
  ASSERT_TRUE(surface.addTriangle(3, 4, 2));
  ASSERT_TRUE(surface.addTriangle(3, 5, 2));
  const auto& triangles = surface.triangles();
  EXPECT_EQ(std::vector<std::uint32_t>(triangles[0].v, triangles[0].v + 3), (std::vector<std::uint32_t>{0, 1, 2}));
  EXPECT_EQ(std::vector<std::uint32_t>(triangles[1].v, triangles[1].v + 3), (std::vector<std::uint32_t>{0, 5, 2}));
  EXPECT_EQ(triangles[0].flag, 0);
  // The latest earlier match wins.
  surface.setVertex(5, 0, 0, 5);
  // Vertex 5 now equals both 0 and 3. The corner becomes 3 and is not followed on to 0.
  ASSERT_TRUE(surface.addTriangle(5, 1, 2));
  EXPECT_EQ(triangles[2].v[0], 3u);
  EXPECT_FALSE(surface.addTriangle(4, 1, 2)) << "4 is 1: two corners at one place";
  EXPECT_FALSE(surface.setVertex(6, 0, 0, 0));
  EXPECT_FALSE(surface.addTriangle(0, 1, 6));
}

TEST(ElevationSurface, CollinearTrianglesAreRefused) {
  KwElevationTools surface;
  ASSERT_TRUE(surface.prepare(3));
  surface.setVertex(0, 0, 0, 1);
  surface.setVertex(1, 50, 50, 2);
  surface.setVertex(2, 100, 100, 3);
  EXPECT_FALSE(surface.addTriangle(0, 1, 2));
  EXPECT_TRUE(surface.triangles().empty());
}

TEST(ElevationSurface, PointModeSnapsCornersToMultiplesOfFour) {
  KwElevationTools surface;
  ASSERT_TRUE(surface.prepare(-1));
  EXPECT_TRUE(surface.pointMode());
  ASSERT_TRUE(surface.addTrianglePoints({0, 0, 1}, {100, 0, 2}, {0, 100, 3}));
  // Positions round down: (3, 2) becomes (0, 0) and (101, 102) becomes (100, 100). The first two
  // corners meet vertices 0 and 1, the first despite its height of 9 against 1, so only one vertex
  // is new and the count is 3 + 1 = 4.
  ASSERT_TRUE(surface.addTrianglePoints({3, 2, 9}, {100, 3, 2}, {101, 102, 4}));
  EXPECT_EQ(surface.vertices().size(), 4u);
  EXPECT_EQ(surface.triangles()[1].v[0], 0u);
  EXPECT_EQ(surface.vertices()[3].x, 100);
  EXPECT_EQ(surface.vertices()[3].y, 100);
  EXPECT_FALSE(surface.setVertex(0, 1, 1, 1));
  EXPECT_FALSE(surface.addTriangle(0, 1, 2));
  // A refused triangle keeps its corners as vertices.
  EXPECT_FALSE(surface.addTrianglePoints({200, 200, 1}, {300, 300, 1}, {400, 400, 1}));
  EXPECT_EQ(surface.vertices().size(), 7u);
  KwElevationTools indexedMode;
  ASSERT_TRUE(indexedMode.prepare(3));
  EXPECT_FALSE(indexedMode.addTrianglePoints({0, 0, 1}, {100, 0, 2}, {0, 100, 3}));
}

TEST(ElevationSurface, ASurfaceWithoutExtentStaysUnindexed) {
  // Each case leaves the box around the vertices without width, height or both. No grid can be
  // laid over it, and locate and drape must still answer, with -1 and 0.
  struct Case {
    const char* name;
    std::vector<ReliefPoint> corners;
  } cases[] = {{"no vertices", {}},
               {"one line of refused triangles", {{0, 0, 1}, {40, 0, 1}, {80, 0, 1}}},
               {"one column", {{8, 0, 1}, {8, 40, 1}, {8, 80, 1}}}};
  for (const Case& c : cases) {
    KwElevationTools surface;
    surface.prepare(-1);
    if (!c.corners.empty()) surface.addTrianglePoints(c.corners[0], c.corners[1], c.corners[2]);
    surface.buildIndex();
    EXPECT_FALSE(surface.indexed()) << c.name;
    EXPECT_EQ(surface.locate(8, 0), -1) << c.name;
    const IntPoint line[] = {{0, 0}, {80, 0}};
    EXPECT_EQ(surface.drape(line, 2), 0u) << c.name;
  }
}

TEST(ElevationSurface, LocateAndHeights) {
  KwElevationTools surface;
  squareSurface(&surface);
  EXPECT_EQ(surface.gridWidth(), 2u);
  EXPECT_EQ(surface.gridHeight(), 2u);
  EXPECT_EQ(surface.locate(90, 10), 0);
  EXPECT_EQ(surface.locate(10, 90), 1);
  EXPECT_GE(surface.locate(50, 50), 0);
  EXPECT_GE(surface.locate(100, 100), 0);
  EXPECT_EQ(surface.locate(101, 50), -1);
  EXPECT_EQ(surface.locate(-1, 50), -1);
  // heightAt gives the bare plane, 0.1 * (70 + 20) = 9, without the 0.1 that drape adds.
  EXPECT_FLOAT_EQ(surface.heightAt(0, 70, 20), 9);
  EXPECT_FLOAT_EQ(surface.heightAt(1, 20, 70), 9);
}

TEST(ElevationSurface, EveryCellFindsTheTrianglesOverIt) {
  // A fan of thin triangles: every point of the surface is located.
  KwElevationTools surface;
  const int n = 40;
  ASSERT_TRUE(surface.prepare(n + 2));
  surface.setVertex(0, 0, 0, 1);
  // The rim runs from (1000, 1) to (0, 1001) along x + y = 1001. The samples below keep to y >= 1
  // and x + y <= 990, so they stay within the fan.
  for (int i = 0; i <= n; ++i) surface.setVertex(i + 1, 1000 - i * 25, i * 25 + 1, 1);
  for (int i = 0; i < n; ++i) ASSERT_TRUE(surface.addTriangle(0, i + 1, i + 2));
  surface.buildIndex();
  ASSERT_TRUE(surface.indexed());
  for (int x = 0; x <= 1000; x += 7)
    for (int y = 1; y + x <= 990; y += 7) EXPECT_GE(surface.locate(x, y), 0) << x << "," << y;
}

TEST(ElevationSurface, ACellsRectangleCoversAllItsPoints) {
  // 36 vertices over a box of 1000 by 1000: six cells of 166.67 a side. The
  // point (333, 500) falls in the second column, which ends at 333.33; the
  // triangle starting there must be in that cell's list.
  KwElevationTools surface;
  ASSERT_TRUE(surface.prepare(36));
  surface.setVertex(0, 333, 500, 1);
  surface.setVertex(1, 400, 480, 1);
  surface.setVertex(2, 400, 520, 1);
  // Vertices 3 and 4 belong to no triangle; they only stretch the box to 1000 by 1000.
  surface.setVertex(3, 1000, 1000, 1);
  surface.setVertex(4, 0, 0, 1);
  // Counter-clockwise, so that its corners count as inside it.
  ASSERT_TRUE(surface.addTriangle(0, 1, 2));
  surface.buildIndex();
  ASSERT_EQ(surface.gridWidth(), 6u);
  // 333 / 166.67 is 1.998, the second column, and 334 gives 2.004, the third, so the triangle must
  // be listed on both sides of the border.
  EXPECT_EQ(surface.locate(333, 500), 0);
  EXPECT_EQ(surface.locate(334, 500), 0);
}

TEST(ElevationSurface, DrapingSegments) {
  KwElevationTools surface;
  squareSurface(&surface);
  // Points are added where a line enters or leaves the surface or passes into another triangle.
  // From (-50, 20) to (30, 20) these are (0, 20) on the border and (20, 20) on the diagonal; with
  // both ends that makes 4.
  struct Case {
    const char* name;
    std::vector<IntPoint> line;
    // The number of points put out, but 0 for a line wholly outside, although drapeOut still holds
    // its points.
    std::uint32_t result;
    std::vector<Expected> out;
  } cases[] = {
      {"inside one triangle", {{60, 10}, {90, 20}}, 2, {{60, 10, 7.1f}, {90, 20, 11.1f}}},
      {"across the diagonal", {{80, 10}, {10, 80}}, 3, {{80, 10, 9.1f}, {45, 45, 9.1f}, {10, 80, 9.1f}}},
      {"from outside in", {{-50, 20}, {30, 20}}, 4, {{-50, 20, 0}, {0, 20, 2.1f}, {20, 20, 4.1f}, {30, 20, 5.1f}}},
      {"from inside out", {{30, 20}, {150, 20}}, 3, {{30, 20, 5.1f}, {100, 20, 12.1f}, {150, 20, 0}}},
      {"to a corner of its triangle", {{60, 40}, {100, 100}}, 2, {{60, 40, 10.1f}, {100, 100, 20.1f}}},
      {"a polyline", {{60, 10}, {90, 20}, {95, 90}}, 3, {{60, 10, 7.1f}, {90, 20, 11.1f}, {95, 90, 18.6f}}},
      {"wholly outside", {{200, 200}, {300, 300}}, 0, {{200, 200, 0}, {300, 300, 0}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(surface.drape(c.line.data(), static_cast<std::uint32_t>(c.line.size())), c.result) << c.name;
    expectDraped(surface, c.out, c.name);
  }
  const IntPoint single[] = {{5, 5}};
  EXPECT_EQ(surface.drape(single, 1), 0u);
}

TEST(ElevationSurface, ASegmentThroughAVertexGoesOnAroundIt) {
  // Four triangles around (50, 50) on the plane z = 0.1 (x + y).
  KwElevationTools surface;
  ASSERT_TRUE(surface.prepare(5));
  const int corners[5][2] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {50, 50}};
  for (std::uint32_t i = 0; i < 5; ++i)
    surface.setVertex(i, corners[i][0], corners[i][1], 0.1f * (corners[i][0] + corners[i][1]));
  // Each triangle joins the centre to one side of the square. (20, 30) lies in the left one and
  // (80, 70) in the right one; these share only the centre vertex, so the walk cannot pass over a
  // common edge.
  for (std::uint32_t i = 0; i < 4; ++i) ASSERT_TRUE(surface.addTriangle(4, (i + 1) % 4, i));
  surface.buildIndex();
  const IntPoint line[] = {{20, 30}, {80, 70}};
  EXPECT_EQ(surface.drape(line, 2), 3u);
  expectDraped(surface, {{20, 30, 5.1f}, {50, 50, 10.1f}, {80, 70, 15.1f}}, "through the centre");
}

TEST(ElevationSurface, AWalkWithoutANextTriangleFailsTheLine) {
  // Two triangles that do not touch: the segment between them leaves the
  // first with nowhere to go.
  KwElevationTools surface;
  ASSERT_TRUE(surface.prepare(6));
  surface.setVertex(0, 0, 0, 1);
  surface.setVertex(1, 40, 0, 1);
  surface.setVertex(2, 0, 40, 1);
  surface.setVertex(3, 100, 60, 1);
  surface.setVertex(4, 100, 100, 1);
  surface.setVertex(5, 60, 100, 1);
  ASSERT_TRUE(surface.addTriangle(0, 2, 1));
  ASSERT_TRUE(surface.addTriangle(3, 5, 4));
  surface.buildIndex();
  // The segment leaves the first triangle at (20, 20) and would meet the second at (80, 80). Both
  // ends lie on the surface, yet the gap gives 0, unlike a line that merely ends outside.
  const IntPoint line[] = {{5, 5}, {95, 95}};
  EXPECT_EQ(surface.drape(line, 2), 0u);
}

TEST(ElevationSurface, SpotsInAnAreaLeaveOutItsHoles) {
  KwElevationTools surface;
  surface.prepare(-1);
  ReliefVector<ReliefPoint> spots;
  spots.push_back({10, 10, 1});   // inside
  spots.push_back({50, 50, 2});   // in the hole
  spots.push_back({150, 50, 3});  // outside
  spots.push_back({0, 50, 4});    // on the outer ring
  surface.setSpots(spots);
  // Outer ring clockwise (y up), hole counter-clockwise.
  const IntPoint outline[] = {{0, 0}, {0, 100}, {100, 100}, {100, 0}, {0, 0},
                              {40, 40}, {60, 40}, {60, 60}, {40, 60}, {40, 40}};
  // Each ring counts its closing point, so four corners make 5, and the counts add up to the 10
  // points passed.
  const std::uint32_t rings[] = {5, 5};
  ReliefVector<ReliefPoint> found;
  ASSERT_TRUE(surface.spotsInArea(outline, 10, rings, &found));
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].z, 1);
  EXPECT_EQ(found[1].z, 4);
  EXPECT_FALSE(surface.spotsInArea(outline + 5, 5, rings, &found)) << "a counter-clockwise outer ring holds nothing";
}

}  // namespace
