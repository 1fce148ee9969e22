/*
 * Runs whole polygon jobs and checks the triangles they deliver. A job is opened with a frame, its
 * state is set before the points of a ring are added, the ring is closed, and holes and loose
 * points follow the same way. TinPolygon_Finish then gives the first triangle and TinPolygon_Next
 * the rest until it returns false. PolygonJob wraps this order and collects the triangles, whose
 * number and exact area are compared with the input rings. Outer rings run counter-clockwise and
 * holes clockwise.
 */
#include "kwlib/maptool/geometry/tin_polygon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "tests/kwlib/maptool/geometry/tin_check.h"

namespace {

using Ring = std::vector<IntPoint>;

// One triangle as TinPolygon_Finish and TinPolygon_Next fill it in; corner i and value i belong
// together.
struct Delivered {
  TinPolygonCorner corners[3];
  std::int32_t values[3];
};

// Twice the signed area (counter-clockwise positive), exactly.
std::int64_t doubleArea(const Ring& ring) {
  // Sums the cross product of each edge, widened to 64 bits before multiplying. The ring must
  // repeat its first point at the end, or the last edge is left out. The square from (0, 0) to
  // (10, 10) gives 0 + 100 + 100 + 0 = 200.
  std::int64_t sum = 0;
  for (std::size_t i = 0; i + 1 < ring.size(); ++i)
    sum += std::int64_t(ring[i].x) * ring[i + 1].y - std::int64_t(ring[i + 1].x) * ring[i].y;
  return sum;
}

std::int64_t doubleArea(const Delivered& t) {
  const TinPolygonCorner* c = t.corners;
  return (std::int64_t(c[1].x) - c[0].x) * (std::int64_t(c[2].y) - c[0].y) -
         (std::int64_t(c[1].y) - c[0].y) * (std::int64_t(c[2].x) - c[0].x);
}

// Widens a default rectangle point by point. With a margin of 0 the outermost ring points lie on
// the frame itself; a margin keeps them off it.
IntRect boundsOf(const Ring& ring, int margin) {
  IntRect rect;
  for (const IntPoint& p : ring) Rect_AddPoint(p.x, p.y, &rect);
  rect.minX -= margin;
  rect.minY -= margin;
  rect.maxX += margin;
  rect.maxY += margin;
  return rect;
}

class PolygonJob {
 public:
  // Runs the job over an outer ring, holes and loose points; the ring points'
  // values are their running numbers.
  bool run(const Ring& outer, const std::vector<Ring>& holes, const Ring& loose = {}, int margin = 0,
           bool clearMesh = false) {
    // The frame comes from the outer ring alone. A hole or loose point beyond it would be ignored
    // by the job.
    const IntRect frame = boundsOf(outer, margin);
    if (!TinPolygon_Begin(&job, &frame)) return false;
    std::int32_t value = 0;
    // The state tells TinPolygon_AddPoint what kind of point it gets, so it has to be set before
    // the points.
    job.state = kTinPolygonOuterRing;
    // Heights of 1, 2 and 3 mark outer, hole and loose points, so a delivered corner shows where
    // it came from. The closing point uses up a number as well.
    for (const IntPoint& p : outer) TinPolygon_AddPoint(&job, &p, 1.0f, value++);
    for (const Ring& hole : holes) {
      // Closes the ring before this one: the outer ring in the first round, then the previous
      // hole. The call after the loop closes the last ring.
      if (!TinPolygon_CloseRing(&job)) return false;
      job.state = kTinPolygonHole;
      for (const IntPoint& p : hole) TinPolygon_AddPoint(&job, &p, 2.0f, value++);
    }
    if (!TinPolygon_CloseRing(&job)) return false;
    job.state = kTinPolygonLoosePoints;
    for (const IntPoint& p : loose) TinPolygon_AddPoint(&job, &p, 3.0f, value++);
    triangles.clear();
    Delivered t;
    // TinPolygon_Finish already fills t with the first triangle, so it is stored before
    // TinPolygon_Next is asked. If it returns false nothing is stored, yet the run still counts as
    // successful.
    for (bool more = TinPolygon_Finish(&job, t.corners, t.values, clearMesh); more;
         more = TinPolygon_Next(&job, t.corners, t.values))
      triangles.push_back(t);
    return true;
  }

  std::int64_t deliveredDoubleArea() const {
    std::int64_t sum = 0;
    for (const Delivered& t : triangles) sum += doubleArea(t);
    return sum;
  }

  TinPolygon job;
  std::vector<Delivered> triangles;
};

Ring square(int x0, int y0, int x1, int y1, bool counterClockwise) {
  Ring ring{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
  // First and last point are equal, so the reversed ring is still closed and starts at the same
  // corner.
  if (!counterClockwise) std::reverse(ring.begin(), ring.end());
  return ring;
}

TEST(TinPolygon, ASquareRingWithASquareHoleGivesEightTriangles) {
  PolygonJob run;
  ASSERT_TRUE(run.run(square(0, 0, 10, 10, true), {square(3, 3, 7, 7, false)}));
  // Eight vertices and one hole give 8 + 2 * 1 - 2 = 8 triangles.
  EXPECT_EQ(run.triangles.size(), 8u);
  EXPECT_EQ(run.deliveredDoubleArea(), 2 * (100 - 16));
  const IntPoint hole[] = {{3, 3}, {7, 3}, {7, 7}, {3, 7}};
  for (const Delivered& t : run.triangles) {
    // Delivered as c2, c1, c0: counter-clockwise with y up.
    EXPECT_GT(doubleArea(t), 0);
    const IntPoint centre{(t.corners[0].x + t.corners[1].x + t.corners[2].x) / 3,
                          (t.corners[0].y + t.corners[1].y + t.corners[2].y) / 3};
    EXPECT_NE(PointInPolygon(&centre, hole, 4, 0, INT32_MAX), -8);
    for (int i = 0; i < 3; ++i) {
      // Values are the running numbers of the points: 0-4 outer, 5-9 hole.
      const bool onHole = t.corners[i].x >= 3 && t.corners[i].x <= 7 && t.corners[i].y >= 3 && t.corners[i].y <= 7;
      EXPECT_EQ(t.corners[i].z, onHole ? 2.0f : 1.0f);
      // The start corner of a ring was added twice, as 0 and 4 or as 5 and 9, so only the range of
      // the value is checked.
      EXPECT_EQ(t.values[i] >= 5, onHole);
    }
  }
}

TEST(TinPolygon, RingsThatMayStand) {
  // A ring stands if it has at least three points and then its first point again. A clockwise
  // outer ring stands as well but delivers nothing, since the region is looked for on its other
  // side.
  struct Case {
    const char* name;
    Ring ring;
    bool stands;
    std::size_t triangles;
  } cases[] = {
      {"three points and the closing one", {{0, 0}, {10, 0}, {5, 8}, {0, 0}}, true, 1},
      {"last point differs from the first", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, false, 0},
      {"two points and the closing one", {{0, 0}, {10, 5}, {0, 0}}, false, 0},
      {"clockwise outer ring", square(0, 0, 10, 10, false), true, 0},
  };
  for (const Case& c : cases) {
    PolygonJob run;
    EXPECT_EQ(run.run(c.ring, {}), c.stands) << c.name;
    if (!c.stands) {
      EXPECT_EQ(run.job.state, kTinPolygonFailed) << c.name;
    }
    EXPECT_EQ(run.triangles.size(), c.triangles) << c.name;
  }
}

TEST(TinPolygon, AFailedRingEndsTheIntakeButKeepsTheOuterRing) {
  TinPolygon job;
  const IntRect frame{0, 0, 20, 20};
  ASSERT_TRUE(TinPolygon_Begin(&job, &frame));
  job.state = kTinPolygonOuterRing;
  for (const IntPoint& p : square(0, 0, 20, 20, true)) TinPolygon_AddPoint(&job, &p, 0, 0);
  ASSERT_TRUE(TinPolygon_CloseRing(&job));
  // A hole ring is not held to closing; an outer-ring flag only comes with state 1.
  job.state = kTinPolygonOuterRing;
  // The last point (8, 8) differs from the first (5, 5), so the ring cannot be closed.
  for (const IntPoint p : {IntPoint{5, 5}, IntPoint{5, 8}, IntPoint{8, 8}}) TinPolygon_AddPoint(&job, &p, 0, 0);
  EXPECT_FALSE(TinPolygon_CloseRing(&job));
  EXPECT_EQ(job.state, kTinPolygonFailed);
  // Only the outer ring and its five points remain; the three points of the failed ring are taken
  // back.
  EXPECT_EQ(job.rings.count, 1u);
  EXPECT_EQ(job.points.count, 5u);
  const IntPoint ignored{10, 10};
  TinPolygon_AddPoint(&job, &ignored, 0, 0);
  EXPECT_EQ(job.points.count, 5u);
  TinPolygonCorner corners[3];
  std::int32_t values[3];
  // The outer ring still gives triangles after the failure. The last argument asks for clearing,
  // after which the job is no longer open.
  EXPECT_TRUE(TinPolygon_Finish(&job, corners, values, true));
  EXPECT_FALSE(job.open);
}

TEST(TinPolygon, BeginRefusesAnEmptyFrameAndPointsOutsideAreIgnored) {
  TinPolygon job;
  const IntRect flat{0, 5, 10, 5};
  EXPECT_FALSE(TinPolygon_Begin(&job, &flat));
  const IntPoint p{1, 5};
  // The job was not opened, so the point is dropped, although it lies within the bounds of the
  // refused frame.
  TinPolygon_AddPoint(&job, &p, 0, 0);
  EXPECT_EQ(job.points.count, 0u);

  PolygonJob run;
  const IntRect frame{0, 0, 10, 10};
  ASSERT_TRUE(TinPolygon_Begin(&run.job, &frame));
  run.job.state = kTinPolygonOuterRing;
  for (const IntPoint q : {IntPoint{0, 0}, IntPoint{10, 0}, IntPoint{30, 5}, IntPoint{10, 10}, IntPoint{0, 10},
                           IntPoint{0, 0}})
    TinPolygon_AddPoint(&run.job, &q, 0, 0);
  // Six points go in, and (30, 5) lies beyond x = 10 and is dropped. The other five still end
  // where they began, so the ring closes.
  EXPECT_EQ(run.job.points.count, 5u);
  EXPECT_TRUE(TinPolygon_CloseRing(&run.job));
}

TEST(TinPolygon, LoosePointsAddTwoTrianglesEachAndATriangleWithoutHeightIsSkipped) {
  PolygonJob run;
  ASSERT_TRUE(run.run(square(0, 0, 100, 100, true), {}, {{30, 30}, {60, 70}, {50, 20}}));
  // The square alone gives two triangles, and each loose point inside adds two: 2 + 2 * 3 = 8. The
  // area stays that of the square.
  EXPECT_EQ(run.triangles.size(), 2u + 2 * 3);
  EXPECT_EQ(run.deliveredDoubleArea(), 2 * 100 * 100);

  PolygonJob blind;
  const IntRect frame = boundsOf(square(0, 0, 100, 100, true), 0);
  ASSERT_TRUE(TinPolygon_Begin(&blind.job, &frame));
  blind.job.state = kTinPolygonOuterRing;
  for (const IntPoint& p : square(0, 0, 100, 100, true)) TinPolygon_AddPoint(&blind.job, &p, 0, 0);
  ASSERT_TRUE(TinPolygon_CloseRing(&blind.job));
  blind.job.state = kTinPolygonLoosePoints;
  const IntPoint noHeight{50, 50};
  // The centre lies on both diagonals, so the square becomes four triangles that all have it as a
  // corner. None of them has three heights, and there is nothing to deliver.
  TinPolygon_AddPoint(&blind.job, &noHeight, Tin_NoHeight(), 9);
  TinPolygonCorner corners[3];
  std::int32_t values[3];
  EXPECT_FALSE(TinPolygon_Finish(&blind.job, corners, values, false));
}

// --- Seeded random polygons ----------------------------------------------------

Ring withoutRepeats(const Ring& points) {
  Ring ring;
  // Drops a point equal to the one before it, as rounding can produce, and then repeats the first
  // point if the ring is still open. At least one point is needed, because the ends are read
  // without a check.
  for (const IntPoint& p : points)
    if (ring.empty() || ring.back().x != p.x || ring.back().y != p.y) ring.push_back(p);
  if (ring.front().x != ring.back().x || ring.front().y != ring.back().y) ring.push_back(ring.front());
  return ring;
}

Ring star(std::mt19937& random, int cx, int cy, int points, int minRadius, int maxRadius, bool counterClockwise) {
  std::uniform_int_distribution<int> radius(minRadius, maxRadius);
  Ring ring;
  for (int k = 0; k < points; ++k) {
    // The angle grows steadily and only the radius is random, so the outline goes round the centre
    // once. The sign turns it clockwise for holes.
    const double angle = 2 * M_PI * k / points * (counterClockwise ? 1 : -1);
    const int r = radius(random);
    ring.push_back({cx + static_cast<int>(std::lround(r * std::cos(angle))),
                    cy + static_cast<int>(std::lround(r * std::sin(angle)))});
  }
  return withoutRepeats(ring);
}

// A histogram of columns on grid lines (many collinear points), counter-clockwise.
Ring skyline(std::mt19937& random, int columns, int width, int minHeight, int maxHeight) {
  std::uniform_int_distribution<int> height(minHeight, maxHeight);
  std::vector<int> heights(columns);
  for (int& h : heights) h = height(random);
  Ring ring{{0, 0}, {columns * width, 0}};
  // Goes back over the column tops from right to left, right corner first. Heights 5 and 7 at
  // width 16 give (32, 7), (16, 7), (16, 5), (0, 5). Neighbours of equal height repeat a point,
  // which is removed at the end.
  for (int i = columns - 1; i >= 0; --i) {
    ring.push_back({(i + 1) * width, heights[i]});
    ring.push_back({i * width, heights[i]});
  }
  return withoutRepeats(ring);
}

// A long strip a few units wide with random steps along both sides.
Ring sliver(std::mt19937& random, int steps) {
  std::uniform_int_distribution<int> step(1, 400), thickness(1, 3);
  Ring bottom{{0, 0}}, top;
  for (int i = 0; i < steps; ++i) bottom.push_back({bottom.back().x + step(random), 0});
  const int length = bottom.back().x;
  top.push_back({length, thickness(random)});
  // Runs back along the top and stops before x = 0, where the last top point is added separately.
  // Heights of 1 to 3 keep the top above the bottom line at y = 0.
  for (int x = length - step(random); x > 0; x -= step(random)) top.push_back({x, thickness(random)});
  top.push_back({0, thickness(random)});
  Ring ring = bottom;
  ring.insert(ring.end(), top.begin(), top.end());
  return withoutRepeats(ring);
}

struct RandomCase {
  std::string name;
  Ring outer;
  std::vector<Ring> holes;
};

std::vector<RandomCase> randomCases() {
  std::vector<RandomCase> cases;
  // One generator feeds the cases in turn, so a case added or changed in between alters those
  // after it.
  std::mt19937 random(2024);
  for (int seed = 0; seed < 4; ++seed) {
    RandomCase c{"star " + std::to_string(seed), star(random, 0, 0, 60 + 40 * seed, 6000, 10000, true), {}};
    // Hole centres are 2500 from the middle and hole radii at most 1000, so holes reach 3500 at
    // most, well inside the outer radius of at least 6000. Neighbouring centres are about 3535
    // apart, so the holes do not touch.
    const int centres[4][2] = {{2500, 0}, {-2500, 0}, {0, 2500}, {0, -2500}};
    for (int h = 0; h < seed + 1; ++h)
      c.holes.push_back(star(random, centres[h][0], centres[h][1], 12 + 5 * h, 300, 1000, false));
    cases.push_back(c);
  }
  for (int seed = 0; seed < 3; ++seed) {
    RandomCase c{"skyline " + std::to_string(seed), skyline(random, 30 + 20 * seed, 16, 100, 400), {}};
    // Both holes end at y = 60 or lower, under the minimum column height of 100, and at x = 180,
    // within the narrowest skyline of 30 * 16 = 480.
    c.holes.push_back(square(20, 20, 60, 60, false));
    c.holes.push_back(square(100, 10, 180, 50, false));
    cases.push_back(c);
  }
  cases.push_back({"sliver", sliver(random, 300), {}});
  return cases;
}

TEST(TinPolygon, RandomPolygonsWithHolesTriangulateExactly) {
  for (const RandomCase& c : randomCases()) {
    PolygonJob run;
    ASSERT_TRUE(run.run(c.outer, c.holes, {}, 10)) << c.name;
    const TinMesh& mesh = run.job.mesh;
    EXPECT_EQ(tincheck::meshFault(mesh), "") << c.name;
    EXPECT_EQ(tincheck::nonDelaunayEdges(mesh), 0) << c.name;
    std::size_t vertices = c.outer.size() - 1;
    std::int64_t area = doubleArea(c.outer);
    for (const Ring& hole : c.holes) {
      vertices += hole.size() - 1;
      // Holes run clockwise, so their area is negative and adding it subtracts them.
      area += doubleArea(hole);
    }
    EXPECT_EQ(run.triangles.size(), vertices + 2 * c.holes.size() - 2) << c.name;
    EXPECT_EQ(run.deliveredDoubleArea(), area) << c.name;
    // Regions answered by their first triangle give what testing each one gives.
    EXPECT_TRUE(run.job.ringsExact) << c.name;
    // Rewinds the delivery on the same mesh and makes it test each triangle. It must give the same
    // triangles in the same order, which is why the job ran without clearing the mesh.
    run.job.readPosition = 0;
    run.job.ringsExact = false;
    std::size_t k = 0;
    Delivered t;
    while (TinPolygon_Next(&run.job, t.corners, t.values)) {
      ASSERT_LT(k, run.triangles.size()) << c.name;
      for (int i = 0; i < 3; ++i) EXPECT_EQ(t.values[i], run.triangles[k].values[i]) << c.name;
      ++k;
    }
    EXPECT_EQ(k, run.triangles.size()) << c.name;
    std::vector<const Ring*> rings{&c.outer};
    for (const Ring& hole : c.holes) rings.push_back(&hole);
    for (const Ring* ring : rings)
      for (std::size_t i = 0; i + 1 < ring->size(); ++i)
        ASSERT_FALSE(tincheck::constraintChain(mesh, (*ring)[i].x, (*ring)[i].y, (*ring)[i + 1].x, (*ring)[i + 1].y)
                         .empty())
            << c.name << " ring edge " << i;
  }
}

TEST(TinPolygon, AWalkRunningInCirclesLosesNoPoint) {
  // 300000 vertices on a spiky outline and eight spiky holes: with this seed
  // one location walk circles in the constrained triangulation; its point
  // must still arrive (located along the straight line) and the count hold.
  constexpr std::size_t n = 300000;
  std::mt19937 random(n);
  // A scale of 12 million keeps coordinates within 32 bits. Holes reach at most 0.45 + 0.12 = 0.57
  // of it, clear of the smallest outer radius of 0.75.
  const double scale = 40.0 * n;
  std::uniform_real_distribution<double> outerRadius(0.75 * scale, scale), holeRadius(0.08 * scale, 0.12 * scale);
  // The radius distribution is passed by reference because drawing from it is not a const
  // operation.
  auto ring = [&](double cx, double cy, int points, std::uniform_real_distribution<double>& radius, int turn) {
    Ring r;
    for (int k = 0; k < points; ++k) {
      const double angle = 2 * M_PI * k / points * turn, length = radius(random);
      const IntPoint p{static_cast<int>(std::lround(cx + length * std::cos(angle))),
                       static_cast<int>(std::lround(cy + length * std::sin(angle)))};
      if (r.empty() || r.back().x != p.x || r.back().y != p.y) r.push_back(p);
    }
    r.push_back(r.front());
    return r;
  };
  const Ring outer = ring(0, 0, n * 4 / 5, outerRadius, 1);
  std::vector<Ring> holes;
  for (int h = 0; h < 8; ++h)
    holes.push_back(ring(0.45 * scale * std::cos(M_PI * h / 4), 0.45 * scale * std::sin(M_PI * h / 4), n / 40,
                         holeRadius, -1));
  PolygonJob run;
  ASSERT_TRUE(run.run(outer, holes));
  std::size_t vertices = outer.size() - 1;
  for (const Ring& hole : holes) vertices += hole.size() - 1;
  // A lost vertex would change the number of triangles, so the exact count shows that each point
  // arrived.
  EXPECT_EQ(run.triangles.size(), vertices + 2 * holes.size() - 2);
}

TEST(TinPolygon, ALongStripFloodsPastItsFirstStack) {
  // Some 600 triangles in a row: the flood path is far deeper than 256.
  Ring ring;
  for (int x = 0; x <= 3000; x += 10) ring.push_back({x, 0});
  for (int x = 3000; x >= 0; x -= 10) ring.push_back({x, 7});
  ring.push_back({0, 0});
  PolygonJob run;
  ASSERT_TRUE(run.run(ring, {}, {}, 5));
  // 301 points on each side make 602 vertices, and a polygon without holes has two triangles
  // fewer: 600. The ring size is one more because of the closing point.
  EXPECT_EQ(run.triangles.size(), ring.size() - 1 - 2);
  EXPECT_EQ(run.deliveredDoubleArea(), 2 * 3000 * 7);
}

TEST(TinPolygon, CrossingRingEdgesMeetInACrossingVertex) {
  // A bow tie: the two crossing edges meet in a vertex at the rounded crossing
  // (5, 5) lying on both chains; the left lobe runs counter-clockwise.
  PolygonJob run;
  ASSERT_TRUE(run.run({{0, 0}, {10, 10}, {10, 0}, {0, 10}, {0, 0}}, {}, {}, 2));
  const TinVertex* crossing = tincheck::vertexAt(run.job.mesh, 5, 5);
  ASSERT_NE(crossing, nullptr);
  // The crossing falls on whole coordinates, so the split edges stay on their lines and the rings
  // count as exact.
  EXPECT_TRUE(run.job.ringsExact);
  EXPECT_FALSE(tincheck::constraintChain(run.job.mesh, 0, 0, 10, 10).empty());
  EXPECT_FALSE(tincheck::constraintChain(run.job.mesh, 10, 0, 0, 10).empty());
  EXPECT_EQ(tincheck::meshFault(run.job.mesh), "");

  // Crossing at (5, 3.5): the rounded crossing bends the rings, so every
  // triangle is tested on its own.
  PolygonJob bent;
  ASSERT_TRUE(bent.run({{0, 0}, {10, 7}, {10, 0}, {0, 7}, {0, 0}}, {}, {}, 2));
  EXPECT_FALSE(bent.job.ringsExact);
  EXPECT_EQ(tincheck::meshFault(bent.job.mesh), "");
}

}  // namespace
