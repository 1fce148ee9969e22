/*
 * Builds triangulations through the mesh calls and compares their structure, counts and labels
 * with values worked out by hand or with a second way of getting the same answer. A test starts
 * from Tin_Init, gives the mesh a frame with Tin_Reset, feeds it points and constraint segments,
 * and then asks for locations, edge flips or region floods. An empty string from the integrity
 * check means that no fault was found, and the number of non-Delaunay edges is expected to be 0
 * once restoration has run. Random input comes from fixed seeds, so a failure can be repeated. The
 * tier tests do the same work at several arithmetic widths and expect equal answers.
 */
#include "chart/model/detail/feature_rows.h"
#include "kwlib/maptool/geometry/tin_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

#include "kwlib/maptool/geometry/detail/tin_internal.h"
#include "kwlib/maptool/geometry/result_error.h"
#include "tests/kwlib/maptool/geometry/tin_check.h"

namespace {

// GoogleTest constructs a new fixture for each test, so no mesh state carries over. The
// constructor stops at Tin_Init because the frame differs from test to test; a test has to call
// Tin_Reset itself before it inserts anything.
struct MeshFixture : ::testing::Test {
  MeshFixture() { Tin_Init(&mesh); }
  TinMesh mesh;
};

using TinMeshTest = MeshFixture;

TEST_F(TinMeshTest, ResetMakesFourCornersAndTwoClockwiseTriangles) {
  Tin_Reset(&mesh, -10, -20, 30, 40, 7.5f);
  EXPECT_EQ(tincheck::meshFault(mesh), "");
  ASSERT_EQ(mesh.vertexCount, 4u);
  ASSERT_EQ(mesh.triangleCount, 2u);
  // The order is that of the vertex list: first the two ends of the diagonal, top left and bottom
  // right, then the two corners that face it.
  const int expected[4][2] = {{-10, 40}, {30, -20}, {-10, -20}, {30, 40}};
  int k = 0;
  for (const TinVertex* v = mesh.firstVertex; v != nullptr; v = v->next, ++k) {
    EXPECT_EQ(v->x, expected[k][0]);
    EXPECT_EQ(v->y, expected[k][1]);
    // Frame corners carry the value -1, which tells them apart from the inserted points here,
    // whose values start at 0.
    EXPECT_EQ(v->value, -1);
    EXPECT_EQ(v->z, 7.5f);
  }
  const TinTriangle* lower = mesh.firstTriangle;
  EXPECT_EQ(lower->c[0]->x, -10);
  EXPECT_EQ(lower->c[0]->y, -20);
  // Neighbour i lies across the edge opposite corner i. Corner 0 is the bottom left one, so the
  // edge opposite it is the diagonal, and the other frame triangle is behind it.
  EXPECT_EQ(lower->t[0], lower->next);
  // The remaining two edges lie on the frame, where a null neighbour marks the border of the mesh.
  EXPECT_EQ(lower->t[1], nullptr);
  EXPECT_EQ(lower->t[2], nullptr);
}

// A location below kTinOnEdge0 is a corner index, one from there up to kTinInside is an edge index
// plus kTinOnEdge0, and kTinInside itself is the interior. A point on a shared edge or corner may
// be answered with either neighbouring triangle, so the cases compare coordinates and not
// triangles.
TEST_F(TinMeshTest, LocateGivesInsideEdgeAndCornerCodes) {
  Tin_Reset(&mesh, 0, 0, 100, 100, 0);
  struct Case {
    const char* name;
    int x, y;
    int kind;  // 0 corner, 1 edge, 2 inside, -1 nothing
    std::set<std::pair<int, int>> touches;  // the corner, or the ends of the edge
  } cases[] = {
      {"inside lower", 10, 10, 2, {}},
      {"inside upper", 90, 80, 2, {}},
      {"left frame edge", 0, 50, 1, {{0, 0}, {0, 100}}},
      {"bottom frame edge", 50, 0, 1, {{0, 0}, {100, 0}}},
      {"diagonal", 50, 50, 1, {{0, 100}, {100, 0}}},
      {"corner", 0, 0, 0, {{0, 0}}},
      {"shared corner", 100, 0, 0, {{100, 0}}},
      {"left of the frame", -1, 50, -1, {}},
      {"above the frame", 50, 101, -1, {}},
  };
  for (const Case& c : cases) {
    int location = -1;
    const TinTriangle* t = Tin_Locate(&mesh, c.x, c.y, &location);
    if (c.kind < 0) {
      EXPECT_EQ(t, nullptr) << c.name;
      // Outside the frame no triangle is returned, so there is no location code to look at.
      continue;
    }
    ASSERT_NE(t, nullptr) << c.name;
    std::set<std::pair<int, int>> touched;
    if (c.kind == 0) {
      ASSERT_LT(location, kTinOnEdge0) << c.name;
      touched.insert({t->c[location]->x, t->c[location]->y});
    } else if (c.kind == 1) {
      ASSERT_GE(location, kTinOnEdge0) << c.name;
      ASSERT_LT(location, kTinInside) << c.name;
      const int edge = location - kTinOnEdge0;
      // Edge i joins the two corners other than corner i, found by stepping round modulo 3. Edge 0
      // gives corners 1 and 2, edge 2 gives corners 0 and 1.
      for (int k : {1, 2}) touched.insert({t->c[(edge + k) % 3]->x, t->c[(edge + k) % 3]->y});
    } else {
      EXPECT_EQ(location, kTinInside) << c.name;
    }
    // For an inside point both sets are empty, so this comparison adds nothing there; the code
    // check above does the work.
    EXPECT_EQ(touched, c.touches) << c.name;
  }
}

TEST_F(TinMeshTest, LocateFailsOnWalkLimitAndDegenerateTriangles) {
  Tin_Reset(&mesh, 0, 0, 1000, 1000, 0);
  std::mt19937 random(7);
  for (int i = 0; i < 300; ++i) Tin_InsertPoint(&mesh, random() % 1000, random() % 1000, 0, i);
  // With one step allowed, a lookup succeeds only if it starts next to its target. The 300 points
  // make enough triangles for some of the 50 lookups to give up.
  mesh.walkLimit = 1;
  int location = 0;
  int failed = 0;
  for (int i = 0; i < 50; ++i) failed += Tin_Locate(&mesh, random() % 1000, random() % 1000, &location) == nullptr;
  EXPECT_GT(failed, 0);
  const std::uint32_t triangles = mesh.triangleCount;
  // Some of these insertions may fail at the walk limit and others succeed. Either way the mesh
  // has to stay consistent, and since an insertion does not remove triangles the count may not
  // fall.
  for (int i = 0; i < 50; ++i) Tin_InsertPoint(&mesh, random() % 1000, random() % 1000, 0, i);
  EXPECT_EQ(tincheck::meshFault(mesh), "");
  EXPECT_GE(mesh.triangleCount, triangles);

  // A frame of no height: both triangles are degenerate.
  Tin_Reset(&mesh, 0, 5, 100, 5, 0);
  // The point lies on the flattened frame, yet a triangle without area cannot hold it. The lookup
  // gives null, and the insertion that depends on it gives null too and leaves the two frame
  // triangles as they were.
  EXPECT_EQ(Tin_Locate(&mesh, 50, 5, &location), nullptr);
  EXPECT_EQ(Tin_InsertPoint(&mesh, 50, 5, 0, 1), nullptr);
  EXPECT_EQ(mesh.triangleCount, 2u);
}

// What a location means, independent of which of two triangles it names: the
// corner, the ends of the edge, or the triangle's corners.
std::set<const TinVertex*> meaningOf(const TinTriangle* t, int location) {
  if (location < kTinOnEdge0) return {t->c[location]};
  // The same modulo step as in the location test: edge 1 names corners 2 and 0. Vertex pointers in
  // a set make the answer the same from both sides of the edge.
  if (location < kTinInside) return {t->c[(location - kTinOnEdge0 + 1) % 3], t->c[(location - kTinOnEdge0 + 2) % 3]};
  return {t->c[0], t->c[1], t->c[2]};
}

// Tin_Locate serves as the reference for locateAlongLine, which follows the straight line from a
// given vertex to the target. Both must find a triangle for each target, since the targets lie
// within the frame.
TEST_F(TinMeshTest, TheStraightWalkFindsWhatTheWalkFinds) {
  Tin_Reset(&mesh, 0, 0, 3000, 3000, 0);
  std::mt19937 random(8);
  std::vector<TinVertex*> vertices;
  for (int i = 0; i < 300; ++i) vertices.push_back(Tin_InsertPoint(&mesh, random() % 3001, random() % 3001, 0, i));
  // Constraints make the triangulation non-Delaunay, and collinear grid points
  // put the line through corners and along edges.
  TinVertex* v = Tin_InsertPoint(&mesh, 100, 100, 0, 0);
  // The chain zigzags between y = 300 for odd i and y = 100 for even i, and each segment starts at
  // the vertex the previous call returned.
  for (int i = 1; i < 10; ++i) v = Tin_InsertSegment(&mesh, 100 + 300 * i, 100 + 200 * (i % 2), 0, 0, v);
  // Seven points at y = 1500, the first and last of them on the frame edges. They join the
  // possible starting vertices, so a walk may run along the row itself.
  for (int x = 0; x <= 3000; x += 500) vertices.push_back(Tin_InsertPoint(&mesh, x, 1500, 0, x));
  for (int i = 0; i < 2000; ++i) {
    // The first 100 rounds aim exactly at the seven row vertices, for example x = 1000 when i is
    // 9, to force corner hits. The later rounds take targets anywhere in the frame, its border
    // included.
    const std::int32_t x = i < 100 ? (i % 7) * 500 : random() % 3001;
    const std::int32_t y = i < 100 ? 1500 : random() % 3001;
    const TinVertex* from = vertices[random() % vertices.size()];
    int expected = 0, got = 0;
    const TinTriangle* reference = Tin_Locate(&mesh, x, y, &expected);
    const TinTriangle* straight = kwgeom::detail::locateAlongLine(&mesh, from, x, y, &got);
    ASSERT_NE(reference, nullptr);
    ASSERT_NE(straight, nullptr) << "from " << from->x << "," << from->y << " to " << x << "," << y;
    // The two walks may stop in different triangles around the same edge or corner, so what is
    // compared is the meaning of the answer and not the triangle with its code.
    EXPECT_EQ(meaningOf(straight, got), meaningOf(reference, expected)) << x << "," << y;
  }
}

TEST_F(TinMeshTest, InsertingSplitsTrianglesAndEdges) {
  Tin_Reset(&mesh, 0, 0, 100, 100, 0);
  TinVertex* inner = Tin_InsertPoint(&mesh, 20, 30, 1.5f, 11);
  ASSERT_NE(inner, nullptr);
  // A point inside a triangle replaces it by three, a gain of two: 2 becomes 4.
  EXPECT_EQ(mesh.triangleCount, 4u);
  EXPECT_EQ(tincheck::meshFault(mesh), "");

  // On an existing vertex: height and value change, nothing else.
  EXPECT_EQ(Tin_InsertPoint(&mesh, 20, 30, 9.0f, 12), inner);
  EXPECT_EQ(inner->z, 9.0f);
  EXPECT_EQ(inner->value, 12);
  EXPECT_EQ(mesh.triangleCount, 4u);
  EXPECT_EQ(mesh.vertexCount, 5u);

  // On the frame edge one frame triangle becomes two.
  TinVertex* onFrame = Tin_InsertPoint(&mesh, 100, 70, 0, 13);
  ASSERT_NE(onFrame, nullptr);
  EXPECT_EQ(mesh.triangleCount, 5u);

  // One unit beyond the frame is already refused. The insertion gives null and the frame does not
  // grow.
  EXPECT_EQ(Tin_InsertPoint(&mesh, 101, 70, 0, 14), nullptr);
  EXPECT_EQ(Tin_InsertPoint(&mesh, 50, -1, 0, 14), nullptr);
  EXPECT_EQ(tincheck::meshFault(mesh), "");
  EXPECT_EQ(tincheck::nonDelaunayEdges(mesh), 0);
}

TEST_F(TinMeshTest, SplittingAConstraintEdgeKeepsItsMarksOnBothHalves) {
  Tin_Reset(&mesh, 0, 0, 100, 100, 0);
  TinVertex* a = Tin_InsertPoint(&mesh, 10, 10, 0, 1);
  ASSERT_NE(Tin_InsertSegment(&mesh, 90, 90, 0, 2, a), nullptr);
  ASSERT_NE(Tin_InsertPoint(&mesh, 50, 50, 0, 3), nullptr);
  EXPECT_EQ(tincheck::meshFault(mesh), "");
  // The chain is expected to hold three vertices: (10, 10), the new vertex at (50, 50) and (90,
  // 90). It could not run through if one of the two halves lost its constraint mark.
  EXPECT_EQ(tincheck::constraintChain(mesh, 10, 10, 90, 90).size(), 3u);
}

TEST_F(TinMeshTest, RandomPointsGiveADelaunayTriangulation) {
  Tin_Reset(&mesh, -5000, -5000, 5000, 5000, 0);
  std::mt19937 random(11);
  // The limits stay one unit inside the frame, so no point can land on a frame edge and add to the
  // hull. The count at the end depends on the hull having exactly four vertices; repeated points
  // do no harm, because it starts from vertexCount.
  std::uniform_int_distribution<int> coordinate(-4999, 4999);
  for (int i = 0; i < 3000; ++i) Tin_InsertPoint(&mesh, coordinate(random), coordinate(random), 0, i);
  EXPECT_EQ(tincheck::meshFault(mesh), "");
  EXPECT_EQ(tincheck::nonDelaunayEdges(mesh), 0);
  // Euler: 2V - 2 - (frame vertices) triangles, the frame being the hull.
  EXPECT_EQ(mesh.triangleCount, 2 * mesh.vertexCount - 2 - 4);
}

TEST_F(TinMeshTest, TestStacksOverflowIntoFreshStacksAndStillRestoreTheWholeMesh) {
  // Without the restoration the points give an arbitrary triangulation; then
  // every edge is queued at once, far more than one test stack holds.
  Tin_Reset(&mesh, -2000, -2000, 2000, 2000, 0);
  // Switches off the restoration during the insertions, so that the edges wait for the explicit
  // pass further down.
  mesh.delaunay = false;
  std::mt19937 random(41);
  // The generator is unsigned, so the subtraction wraps for small remainders. The conversion to a
  // signed 32-bit coordinate brings the negative value back: a remainder of 0 gives -1999.
  for (int i = 0; i < 400; ++i) Tin_InsertPoint(&mesh, random() % 3999 - 1999, random() % 3999 - 1999, 0, i);
  // A guard on the test itself: without a good number of wrong edges the pass below would prove
  // nothing.
  ASSERT_GT(tincheck::nonDelaunayEdges(mesh), 50);
  // Queues the three edges of each triangle, frame edges included, so an inner edge is offered
  // from both of its sides.
  for (TinTriangle* t = mesh.firstTriangle; t != nullptr; t = t->next)
    for (int i = 0; i < 3; ++i) kwgeom::detail::queueEdge(&mesh, t, i);
  // The work has to spread over many stacks, and no single one may go past its fixed size.
  EXPECT_GT(mesh.testStacks.size(), 10u);
  for (const TinMesh::TestStack& stack : mesh.testStacks) EXPECT_LE(stack.size, kTinTestStackSize);
  kwgeom::detail::processTestStacks(&mesh);
  // After the pass no stack may be left, and further down no triangle may keep a flag, or a later
  // pass would start from stale marks.
  EXPECT_TRUE(mesh.testStacks.empty());
  EXPECT_EQ(tincheck::meshFault(mesh), "");
  EXPECT_EQ(tincheck::nonDelaunayEdges(mesh), 0);
  for (const TinTriangle* t = mesh.firstTriangle; t != nullptr; t = t->next) EXPECT_EQ(t->flags, 0);
}

TEST_F(TinMeshTest, TheGridGrowsPastItsFirstArrayAndLocatesEveryVertex) {
  Tin_Reset(&mesh, 0, 0, 1 << 20, 1 << 20, 0);
  std::mt19937 random(3);
  std::vector<std::pair<int, int>> points;
  for (int i = 0; i < 200000; ++i) {
    points.emplace_back(random() % (1 << 20), random() % (1 << 20));
    // A repeated random point still gives a vertex, the one already there, so null would mean a
    // failed insertion.
    ASSERT_NE(Tin_InsertPoint(&mesh, points.back().first, points.back().second, 0, i), nullptr);
  }
  // Level 9 means 2^9 = 512 cells a side, 262144 cells in all. The array may be larger than that,
  // so its size is only checked from below.
  EXPECT_EQ(mesh.grid.level, 9u);
  EXPECT_GE(mesh.grid.cells.size(), 512u * 512u);
  std::set<const TinVertex*> live;
  for (const TinVertex* v = mesh.firstVertex; v != nullptr; v = v->next) live.insert(v);
  // A cell that was not filled when the grid grew, or that points to a vertex no longer in the
  // list, is not in the live set and stops the test.
  for (std::uint32_t i = 0; i < 512u * 512u; ++i) ASSERT_TRUE(live.count(mesh.grid.cells[i])) << "cell " << i;
  // A step of 97 samples some 2000 of the 200000 points. Each is a vertex, so the location must be
  // a corner code.
  for (int i = 0; i < 200000; i += 97) {
    int location = -1;
    const TinTriangle* t = Tin_Locate(&mesh, points[i].first, points[i].second, &location);
    ASSERT_NE(t, nullptr);
    ASSERT_LT(location, kTinOnEdge0);
  }
  EXPECT_EQ(tincheck::meshFault(mesh), "");
}

TEST_F(TinMeshTest, ClearLeavesNothingToLocateAndResetReusesTheRecords) {
  Tin_Reset(&mesh, 0, 0, 100, 100, 0);
  // The x values 2, 4, ... 98 differ, so 49 separate vertices arise and both rounds need the same
  // number of triangles.
  for (int i = 1; i < 50; ++i) Tin_InsertPoint(&mesh, i * 2, (i * 37) % 100, 0, i);
  const std::size_t blocks = mesh.trianglePool.blockCount();
  Tin_Clear(&mesh);
  EXPECT_EQ(mesh.triangleCount, 0u);
  EXPECT_EQ(mesh.vertexCount, 0u);
  int location = 0;
  EXPECT_EQ(Tin_Locate(&mesh, 50, 50, &location), nullptr);
  Tin_Reset(&mesh, 0, 0, 100, 100, 0);
  for (int i = 1; i < 50; ++i) Tin_InsertPoint(&mesh, i * 2, (i * 37) % 100, 0, i);
  // The second round is the same as the first, so an unchanged block count shows that the cleared
  // triangles were used again and no new memory was taken.
  EXPECT_EQ(mesh.trianglePool.blockCount(), blocks);
  EXPECT_EQ(tincheck::meshFault(mesh), "");
}

TEST_F(TinMeshTest, AFailedPoolBlockThrowsOutOfMemoryAndLeavesTheMeshWhole) {
  Tin_Reset(&mesh, 0, 0, 100000, 100000, 0);
  // The frame triangles already exist, so the first block is in use and the pool cannot add a
  // second one.
  mesh.trianglePool.limitBlocks(1);
  std::mt19937 random(5);
  // Declared outside the try block so that it still holds the number of finished insertions after
  // the exception.
  int inserted = 0;
  try {
    for (; inserted < 5000; ++inserted) Tin_InsertPoint(&mesh, random() % 100000, random() % 100000, 0, inserted);
    FAIL() << "no failure";
  } catch (const kwgeom::ResultError& error) {
    // 0x8007000E is the Windows out-of-memory result. The cast is needed because the literal is
    // above the signed 32-bit range, while the stored code is negative.
    EXPECT_EQ(error.code(), static_cast<std::int32_t>(0x8007000E));
  }
  EXPECT_LT(inserted, 1024);
  // The insertion that ran out of triangles must not leave a half-split triangle behind, nor edges
  // that still wait for the circle test.
  EXPECT_EQ(tincheck::meshFault(mesh), "");
  EXPECT_EQ(tincheck::nonDelaunayEdges(mesh), 0);
}

TEST_F(TinMeshTest, FlippingExchangesTheDiagonalAndTheUseCounts) {
  Tin_Reset(&mesh, 0, 0, 10, 10, 0);
  TinTriangle* lower = mesh.firstTriangle;
  // Edge 0 of the first triangle is the diagonal. Before the flip its ends (0, 10) and (10, 0)
  // belong to two triangles each; afterwards (0, 0) and (10, 10) do, and the use counts have to
  // follow.
  ASSERT_TRUE(Tin_FlipEdge(lower, 0));
  EXPECT_EQ(tincheck::meshFault(mesh), "");
  // The diagonal now joins (0, 0) and (10, 10).
  for (const TinVertex* v = mesh.firstVertex; v != nullptr; v = v->next)
    EXPECT_EQ(v->useCount, v->x == v->y ? 2 : 1) << v->x << "," << v->y;
  for (int i = 0; i < 3; ++i)
    if (lower->t[i] == nullptr) {
      // A frame edge has no second triangle to form a quadrilateral with, so the flip is refused.
      EXPECT_FALSE(Tin_FlipEdge(lower, i));
    }
}

// --- Arithmetic tiers ----------------------------------------------------------

TEST(TinTiers, TheFrameChoosesTheTier) {
  // The larger of width and height decides, not where the frame lies: up to 0x7FFF gives Bits32,
  // up to 2^31 - 1 gives Bits64, more gives Exact. The frame from -20000 to 12767 is 32767 wide
  // and so still Bits32. A frame without extent, or an inverted one, gets Exact as well.
  struct Case {
    const char* name;
    std::int32_t xmin, ymin, xmax, ymax;
    TinTier tier;
  } cases[] = {
      {"small", 0, 0, 0x7FFF, 0x7FFF, TinTier::Bits32},
      {"small, negative", -20000, -100, 12767, 100, TinTier::Bits32},
      {"width 0x8000", 0, 0, 0x8000, 10, TinTier::Bits64},
      {"width 40000", 0, 0, 40000, 40000, TinTier::Bits64},
      {"height 40000", 0, 0, 10, 40000, TinTier::Bits64},
      {"width 2^31 - 1", -1073741824, 0, 1073741823, 5, TinTier::Bits64},
      {"width 2^31", -1073741824, 0, 1073741824, 5, TinTier::Exact},
      {"whole plane", INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, TinTier::Exact},
      {"no width", 5, 0, 5, 10, TinTier::Exact},
      {"inverted", 10, 0, 5, 10, TinTier::Exact},
  };
  // One mesh serves all the cases, so Tin_Reset has to choose the tier afresh each time and may
  // not keep the last one.
  TinMesh mesh;
  Tin_Init(&mesh);
  for (const Case& c : cases) {
    Tin_Reset(&mesh, c.xmin, c.ymin, c.xmax, c.ymax, 0);
    EXPECT_EQ(Tin_GetTier(&mesh), c.tier) << c.name;
  }
  Tin_Reset(&mesh, 0, 0, 40000, 10, 0);
  // A frame 40000 wide is beyond the 32-bit tier, so forcing that tier is refused. A wider tier
  // than needed is accepted.
  EXPECT_FALSE(Tin_ForceTier(&mesh, TinTier::Bits32));
  EXPECT_TRUE(Tin_ForceTier(&mesh, TinTier::Exact));
  EXPECT_EQ(Tin_GetTier(&mesh), TinTier::Exact);
}

TEST(TinTiers, AllTiersGiveTheSameTriangulation) {
  // The lambda returns nothing because the ASSERT macros leave with a plain return. A failed one
  // therefore ends only this build; the comparisons below still run.
  auto build = [](TinTier tier, TinMesh* mesh) {
    Tin_Init(mesh);
    Tin_Reset(mesh, 0, 0, 1000, 1000, 0);
    // Forcing comes after Tin_Reset, which picks a tier from the frame and would overwrite an
    // earlier choice.
    ASSERT_TRUE(Tin_ForceTier(mesh, tier));
    // Each build seeds its own generator alike, so the three meshes get identical input in the
    // same order.
    std::mt19937 random(21);
    // A grid of cocircular quadruples, random points and a crossing chain.
    for (int x = 100; x <= 900; x += 100)
      for (int y = 100; y <= 900; y += 100) Tin_InsertPoint(mesh, x, y, 0, x + y);
    for (int i = 0; i < 400; ++i) Tin_InsertPoint(mesh, random() % 1001, random() % 1001, 0, i);
    TinVertex* v = Tin_InsertPoint(mesh, 3, 997, 0, 0);
    for (int i = 0; i < 20 && v != nullptr; ++i) v = Tin_InsertSegment(mesh, random() % 1001, random() % 1001, 0, i, v);
    ASSERT_NE(v, nullptr);
  };
  TinMesh narrow, wide, exact;
  build(TinTier::Bits32, &narrow);
  build(TinTier::Bits64, &wide);
  build(TinTier::Exact, &exact);
  EXPECT_EQ(tincheck::meshFault(narrow), "");
  // The grid squares leave the choice of diagonal open, so equal shapes also show that the tiers
  // settle ties the same way.
  EXPECT_EQ(tincheck::shape(narrow), tincheck::shape(wide));
  EXPECT_EQ(tincheck::shape(narrow), tincheck::shape(exact));
}

TEST(TinTiers, SwapTestKeepsCocircularEdgesInEveryTier) {
  using kwgeom::detail::predicatesFor;
  auto vertex = [](std::int32_t x, std::int32_t y) {
    TinVertex v;
    v.x = x;
    v.y = y;
    return v;
  };
  // An edge is kept unless the fourth corner lies strictly inside the circle through the other
  // three. On the circle of radius 5 around the origin, (4, 0) is inside since 16 < 25 and the
  // edge goes; (5, 0) lies on it and (6, 0) outside, and the edge stays. The whole plane cases
  // move one corner by a single unit off a circle of radius 2^31 - 1.
  struct Case {
    const char* name;
    TinVertex a, b, c, d;  // edge b-d; a and c the opposite corners
    bool keep;
    TinTier narrowest;
  } cases[] = {
      {"square, either diagonal", vertex(0, 0), vertex(0, 10), vertex(10, 10), vertex(10, 0), true, TinTier::Bits32},
      {"square, other diagonal", vertex(0, 10), vertex(10, 10), vertex(10, 0), vertex(0, 0), true, TinTier::Bits32},
      {"circle of radius 5", vertex(-5, 0), vertex(3, 4), vertex(5, 0), vertex(3, -4), true, TinTier::Bits32},
      {"fourth point inside", vertex(-5, 0), vertex(3, 4), vertex(4, 0), vertex(3, -4), false, TinTier::Bits32},
      {"fourth point outside", vertex(-5, 0), vertex(3, 4), vertex(6, 0), vertex(3, -4), true, TinTier::Bits32},
      {"long thin, keep", vertex(0, 0), vertex(20000, 1), vertex(30000, 0), vertex(20000, -1), true, TinTier::Bits32},
      {"long thin, swap", vertex(15000, 1), vertex(30000, 0), vertex(15000, -1), vertex(0, 0), false, TinTier::Bits32},
      {"wide circle", vertex(-1073741823, 0), vertex(0, 1073741823), vertex(1073741823, 0), vertex(0, -1073741823),
       true, TinTier::Bits64},
      {"whole plane circle", vertex(INT32_MIN, -1), vertex(-1, INT32_MAX - 1), vertex(INT32_MAX - 1, -1),
       vertex(-1, INT32_MIN), true, TinTier::Exact},
      {"whole plane, inside", vertex(INT32_MIN, -1), vertex(-1, INT32_MAX - 1), vertex(INT32_MAX - 2, -1),
       vertex(-1, INT32_MIN), false, TinTier::Exact},
      {"whole plane, first corner inside", vertex(INT32_MIN + 1, -1), vertex(-1, INT32_MAX - 1),
       vertex(INT32_MAX - 1, -1), vertex(-1, INT32_MIN), false, TinTier::Exact},
      {"whole plane, outside", vertex(INT32_MIN, -1), vertex(-1, INT32_MAX - 1), vertex(INT32_MAX, -1),
       vertex(-1, INT32_MIN), true, TinTier::Exact},
  };
  for (const Case& c : cases)
    for (TinTier tier : {TinTier::Bits32, TinTier::Bits64, TinTier::Exact}) {
      // Relies on the tiers being ordered from narrow to wide. A tier too narrow for the
      // coordinates is left out: the wide circle spans 2147483646, too much for Bits32.
      if (tier < c.narrowest) continue;
      EXPECT_EQ(predicatesFor(tier).keepEdge(&c.a, &c.b, &c.c, &c.d), c.keep)
          << c.name << " in tier " << static_cast<int>(tier);
    }
}

TEST(TinTiers, FourCocircularPointsKeepTheDiagonalTheyWereGiven) {
  for (TinTier tier : {TinTier::Bits32, TinTier::Bits64, TinTier::Exact}) {
    TinMesh mesh;
    Tin_Init(&mesh);
    Tin_Reset(&mesh, -100, -100, 100, 100, 0);
    ASSERT_TRUE(Tin_ForceTier(&mesh, tier));
    TinVertex* west = Tin_InsertPoint(&mesh, -50, 0, 0, 1);
    TinVertex* north = Tin_InsertPoint(&mesh, 0, 50, 0, 2);
    TinVertex* east = Tin_InsertPoint(&mesh, 50, 0, 0, 3);
    TinVertex* south = Tin_InsertPoint(&mesh, 0, -50, 0, 4);
    TinTriangle* t = nullptr;
    int edge = 0;
    // The four points lie on one circle, so either diagonal is a valid result and the test finds
    // out which one arose. The second search runs only if the first fails, so t and edge describe
    // the diagonal that was found.
    const bool westEast = kwgeom::detail::findEdge(west, east, &t, &edge);
    ASSERT_TRUE(westEast || kwgeom::detail::findEdge(north, south, &t, &edge));
    // Given the other diagonal, the restoration keeps it too.
    ASSERT_TRUE(Tin_FlipEdge(t, edge));
    ASSERT_TRUE(westEast ? kwgeom::detail::findEdge(north, south, &t, &edge)
                         : kwgeom::detail::findEdge(west, east, &t, &edge));
    // The flip was done by hand, so the new diagonal is queued explicitly. Treating a tie as a
    // violation would turn it back here.
    kwgeom::detail::queueEdge(&mesh, t, edge);
    kwgeom::detail::processTestStacks(&mesh);
    EXPECT_TRUE(westEast ? kwgeom::detail::findEdge(north, south, &t, &edge)
                         : kwgeom::detail::findEdge(west, east, &t, &edge))
        << "tier " << static_cast<int>(tier);
    EXPECT_EQ(tincheck::meshFault(mesh), "");
  }
}

TEST(TinTiers, WideProductsCompareExactly) {
  using kwgeom::detail::compareProducts;
  // 2^66 squared is 2^132, which no longer fits 128 bits, so the comparison cannot simply
  // multiply. The result is the sign of a * b - c * d. In the last case (2^100 + 3)(2^100 - 3) is
  // 2^200 - 9, just below 2^200, which gives -1.
  const __int128 big = __int128(1) << 66;
  struct Case {
    __int128 a, b, c, d;
    int sign;
  } cases[] = {
      {big, big, big, big, 0},
      {big + 1, big, big, big, 1},
      {big, big, big + 1, big, -1},
      {-big, big, big, -big, 0},
      {-big, big, big, big, -1},
      {-big - 1, big, -big, big, -1},
      {0, big, 0, -big, 0},
      {0, big, 1, -1, 1},
      {(__int128(1) << 100) + 3, (__int128(1) << 100) - 3, __int128(1) << 100, __int128(1) << 100, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(compareProducts(c.a, c.b, c.c, c.d), c.sign);
}

TEST(TinTiers, TheWholePlaneFrameTriangulatesExactly) {
  TinMesh mesh;
  Tin_Init(&mesh);
  Tin_Reset(&mesh, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 0);
  ASSERT_EQ(Tin_GetTier(&mesh), TinTier::Exact);
  std::mt19937 random(17);
  // Casting the 32-bit random value to signed reaches the whole coordinate range, so no point can
  // miss the frame.
  for (int i = 0; i < 500; ++i)
    ASSERT_NE(Tin_InsertPoint(&mesh, static_cast<std::int32_t>(random()), static_cast<std::int32_t>(random()), 0, i),
              nullptr);
  EXPECT_EQ(tincheck::meshFault(mesh), "");
  EXPECT_EQ(mesh.triangleCount, 2 * mesh.vertexCount - 6);
}

// --- Constraints ------------------------------------------------------------------

TEST_F(TinMeshTest, CrossingConstraintsMeetAtTheRoundedCrossing) {
  Tin_Reset(&mesh, 0, 0, 100, 100, 0);
  TinVertex* a = Tin_InsertPoint(&mesh, 10, 10, 1, 1);
  ASSERT_NE(Tin_InsertSegment(&mesh, 91, 50, 1, 1, a), nullptr);
  TinVertex* b = Tin_InsertPoint(&mesh, 10, 50, 2, 2);
  ASSERT_NE(Tin_InsertSegment(&mesh, 90, 11, 2, 2, b), nullptr);
  // The lines cross at (50.62..., 29.54...).
  const TinVertex* crossing = tincheck::vertexAt(mesh, 51, 30);
  ASSERT_NE(crossing, nullptr);
  EXPECT_EQ(crossing->label, kTinLabelOnConstraint);
  // The crossing vertex takes the value of the segment inserted last.
  EXPECT_EQ(crossing->value, 2);
  // Rounding puts the crossing vertex slightly beside the lines: at x = 51 the first line is at y
  // = 30.25, the vertex at 30. The chain search therefore gets a tolerance of 1.0.
  const auto first = tincheck::constraintChain(mesh, 10, 10, 91, 50, 1.0);
  const auto second = tincheck::constraintChain(mesh, 10, 50, 90, 11, 1.0);
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  EXPECT_NE(std::find(first.begin(), first.end(), crossing), first.end());
  EXPECT_NE(std::find(second.begin(), second.end(), crossing), second.end());
  EXPECT_EQ(tincheck::meshFault(mesh), "");
  EXPECT_EQ(tincheck::nonDelaunayEdges(mesh), 0);
}

TEST_F(TinMeshTest, ASegmentThroughAVertexPassesItAndTakesTheSegmentValues) {
  Tin_Reset(&mesh, 0, 0, 100, 100, 0);
  // Lies exactly on the later segment and starts with height and value 5, so the change to 7 can
  // only come from the segment.
  TinVertex* middle = Tin_InsertPoint(&mesh, 50, 50, 5, 5);
  for (int i = 0; i < 30; ++i) Tin_InsertPoint(&mesh, (i * 41) % 97 + 1, (i * 23) % 89 + 5, 0, 100 + i);
  TinVertex* start = Tin_InsertPoint(&mesh, 20, 20, 7, 7);
  TinVertex* end = Tin_InsertSegment(&mesh, 80, 80, 7, 7, start);
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end->label, kTinLabelOnConstraint);
  EXPECT_EQ(middle->label, kTinLabelOnConstraint);
  EXPECT_EQ(middle->value, 7);
  EXPECT_EQ(middle->z, 7);
  const auto chain = tincheck::constraintChain(mesh, 20, 20, 80, 80);
  EXPECT_NE(std::find(chain.begin(), chain.end(), middle), chain.end());
  EXPECT_EQ(tincheck::meshFault(mesh), "");
  EXPECT_EQ(tincheck::nonDelaunayEdges(mesh), 0);
  // Sides: corners on the right of the constraint are labelled 1, on the left 2.
  for (const TinVertex* v = mesh.firstVertex; v != nullptr; v = v->next) {
    if (v->label != kTinLabelRightOfConstraint && v->label != kTinLabelLeftOfConstraint) continue;
    // The segment runs up and to the right along y = x, so a vertex above that line is on its left
    // and one below it on its right.
    const int side = (v->y - v->x > 0) ? kTinLabelLeftOfConstraint : kTinLabelRightOfConstraint;
    EXPECT_EQ(v->label, static_cast<std::uint32_t>(side)) << v->x << "," << v->y;
  }
}

TEST_F(TinMeshTest, SegmentsFromAMissingVertexOrOutsideTheFrameFail) {
  Tin_Reset(&mesh, 0, 0, 100, 100, 0);
  TinVertex* a = Tin_InsertPoint(&mesh, 10, 10, 0, 1);
  EXPECT_EQ(Tin_InsertSegment(&mesh, 150, 10, 0, 2, a), nullptr);
  EXPECT_EQ(Tin_InsertSegment(&mesh, 50, 10, 0, 2, nullptr), nullptr);
  // A segment that ends where it starts succeeds: it returns the start vertex and labels it as
  // lying on a constraint.
  EXPECT_EQ(Tin_InsertSegment(&mesh, 10, 10, 0, 3, a), a);
  EXPECT_EQ(a->label, kTinLabelOnConstraint);
  EXPECT_EQ(tincheck::meshFault(mesh), "");
}

TEST_F(TinMeshTest, RandomConstraintChainsStayConstrainedDelaunay) {
  Tin_Reset(&mesh, -3000, -3000, 3000, 3000, 0);
  std::mt19937 random(99);
  std::uniform_int_distribution<int> coordinate(-3000, 3000);
  for (int i = 0; i < 500; ++i) Tin_InsertPoint(&mesh, coordinate(random), coordinate(random), 0, i);
  for (int chain = 0; chain < 8; ++chain) {
    TinVertex* v = Tin_InsertPoint(&mesh, coordinate(random), coordinate(random), 0, chain);
    for (int i = 0; i < 6; ++i) {
      // The returned end vertex starts the next segment. A null would make the following call fail
      // too, hence the check on each step.
      v = Tin_InsertSegment(&mesh, coordinate(random), coordinate(random), 0, chain, v);
      ASSERT_NE(v, nullptr);
    }
  }
  EXPECT_EQ(tincheck::meshFault(mesh), "");
  // Crossing vertices entered the grid like any other: every cell leads to a live vertex.
  std::set<const TinVertex*> live;
  for (const TinVertex* v = mesh.firstVertex; v != nullptr; v = v->next) live.insert(v);
  // Only the cells in use are walked, taken from the cells per side, because the array itself can
  // be larger.
  const std::uint32_t cells = mesh.grid.cellsPerSide * mesh.grid.cellsPerSide;
  for (std::uint32_t i = 0; i < cells; ++i) EXPECT_TRUE(live.count(mesh.grid.cells[i])) << "cell " << i;
  EXPECT_EQ(tincheck::nonDelaunayEdges(mesh), 0);
}

// --- Region flood ------------------------------------------------------------------

struct FloodLog {
  std::vector<const TinTriangle*> triangles;
  std::vector<unsigned> bits;
  // Static, so that it can be passed as a plain callback; the log arrives through the context
  // pointer. Equal indexes in the two vectors belong to the same triangle.
  static void take(void* context, TinTriangle* triangle, unsigned boundary) {
    auto* log = static_cast<FloodLog*>(context);
    log->triangles.push_back(triangle);
    log->bits.push_back(boundary);
  }
};

TEST_F(TinMeshTest, FloodFailureCodes) {
  Tin_Reset(&mesh, 0, 0, 100, 100, 0);
  TinVertex* a = Tin_InsertPoint(&mesh, 20, 20, 0, 1);
  TinVertex* b = Tin_InsertPoint(&mesh, 80, 30, 0, 2);
  Tin_InsertPoint(&mesh, 30, 85, 0, 3);
  Tin_InsertPoint(&mesh, 60, 60, 0, 4);
  TinTriangle* t = nullptr;
  int edge = 0;
  // Looks for a vertex that shares no edge with a, which gives the missing-edge case. If a were
  // joined to all the others, far would end as null and the assertion below would stop the test.
  TinVertex* far = mesh.firstVertex;
  while (far != nullptr && (far == a || kwgeom::detail::findEdge(a, far, &t, &edge))) far = far->next;
  ASSERT_NE(far, nullptr);
  FloodLog log;
  EXPECT_EQ(Tin_FloodFromEdge(&mesh, nullptr, b, &FloodLog::take, &log), kTinFloodMissingVertex);
  EXPECT_EQ(Tin_FloodFromEdge(&mesh, a, nullptr, &FloodLog::take, &log), kTinFloodMissingVertex);
  EXPECT_EQ(Tin_FloodFromEdge(&mesh, a, far, &FloodLog::take, &log), kTinFloodNoSuchEdge);
  ASSERT_TRUE(kwgeom::detail::findEdge(a, b, &t, &edge));
  // The edge exists but is no constraint, so it cannot bound a region, and the flood refuses to
  // start from it.
  EXPECT_EQ(Tin_FloodFromEdge(&mesh, a, b, &FloodLog::take, &log), kTinFloodOpenEdge);
  // The failures are found before the first callback, so the log is still empty.
  EXPECT_TRUE(log.triangles.empty());
}

TEST_F(TinMeshTest, FloodStopsAtConstraintsAndMarksTheCorners) {
  Tin_Reset(&mesh, 0, 0, 100, 100, 0);
  // A counter-clockwise triangle of constraints; its inside lies left of each edge.
  TinVertex* a = Tin_InsertPoint(&mesh, 20, 20, 0, 1);
  TinVertex* b = Tin_InsertSegment(&mesh, 80, 20, 0, 2, a);
  TinVertex* c = Tin_InsertSegment(&mesh, 50, 80, 0, 3, b);
  ASSERT_EQ(Tin_InsertSegment(&mesh, 20, 20, 0, 1, c), a);
  Tin_InsertPoint(&mesh, 50, 40, 0, 4);
  FloodLog log;
  // The flooded region lies on the right when going from the first vertex to the second. From b to
  // a the way leads west, so the inside to the north is taken.
  EXPECT_EQ(Tin_FloodFromEdge(&mesh, b, a, &FloodLog::take, &log), 0);
  // The point at (50, 40) splits the inside into three triangles. Each has one side on the
  // constrained outline, so exactly one boundary bit is set.
  EXPECT_EQ(log.triangles.size(), 3u);
  for (unsigned bits : log.bits) EXPECT_EQ(__builtin_popcount(bits), 1);
  EXPECT_EQ(a->mark & 1, 1u);
  EXPECT_EQ(tincheck::vertexAt(mesh, 50, 40)->mark & 1, 1u);
  EXPECT_EQ(tincheck::vertexAt(mesh, 0, 0)->mark & 1, 0u);
  for (const TinTriangle* t = mesh.firstTriangle; t != nullptr; t = t->next) EXPECT_EQ(t->flags, 0);

  // From the bottom frame edge: everything outside the constrained triangle.
  FloodLog outside;
  auto* bottomRight = const_cast<TinVertex*>(tincheck::vertexAt(mesh, 100, 0));
  auto* bottomLeft = const_cast<TinVertex*>(tincheck::vertexAt(mesh, 0, 0));
  // In this direction the right-hand side lies below the frame, where there is no triangle. The
  // opposite direction starts the flood.
  EXPECT_EQ(Tin_FloodFromEdge(&mesh, bottomLeft, bottomRight, &FloodLog::take, &outside), kTinFloodNoSuchEdge);
  EXPECT_EQ(Tin_FloodFromEdge(&mesh, bottomRight, bottomLeft, &FloodLog::take, &outside), 0);
  // The two floods share no triangle and leave none out, so together they give the triangle count
  // of the mesh.
  EXPECT_EQ(outside.triangles.size() + log.triangles.size(), mesh.triangleCount);
}

}  // namespace
