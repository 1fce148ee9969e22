#include "chart/generalise/line_generalise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using Line = std::vector<GenPoint>;

constexpr double kPi = 3.14159265358979323846;

Line result(const GenPoint* points, std::int32_t count) {
  EXPECT_NE(points, nullptr);
  return points ? Line(points, points + count) : Line{};
}

// Calls an algorithm with a count out-argument and takes its result.
template <class Call>
Line run(Call&& call) {
  std::int32_t n = -1;
  const GenPoint* points = call(&n);
  return result(points, n);
}

void expectLine(const Line& got, const Line& expected, const char* name) {
  ASSERT_EQ(got.size(), expected.size()) << name;
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].x, expected[i].x, 1e-9) << name << " point " << i;
    EXPECT_NEAR(got[i].y, expected[i].y, 1e-9) << name << " point " << i;
  }
}

Line simplify(int algorithm, const Line& line, double tolerance, double angle = kPi) {
  std::int32_t n = -1;
  const GenPoint* out = Gen_Run(line.data(), static_cast<std::int32_t>(line.size()), &n, algorithm, tolerance, angle,
                                3, 0, 1, 0, 0.5);
  return result(out, n);
}

class GeneraliseTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(Gen_AllocBuffers(64), 1); }
  void TearDown() override { Gen_FreeBuffers(); }
};

TEST_F(GeneraliseTest, SimplificationsOfSimpleLines) {
  const Line straight = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}};
  const Line atTolerance = {{0, 0}, {5, 1}, {10, 0}};
  struct Case {
    const char* name;
    int algorithm;
    Line line;
    double tolerance;
    double angle;
    Line expected;
  } cases[] = {
      {"straight, perpendicular", GEN_SIMPLIFY_PERPENDICULAR, straight, 0.5, kPi, {{0, 0}, {4, 0}}},
      {"straight, angle", GEN_SIMPLIFY_ANGLE, straight, 0.5, kPi, {{0, 0}, {4, 0}}},
      // Kept only when strictly farther than the tolerance...
      {"at the tolerance, perpendicular", GEN_SIMPLIFY_PERPENDICULAR, atTolerance, 1.0, kPi, {{0, 0}, {10, 0}}},
      // ...accepted only when strictly closer.
      {"at the tolerance, angle", GEN_SIMPLIFY_ANGLE, atTolerance, 1.0, kPi, atTolerance},
      {"tolerance 0 keeps all", GEN_SIMPLIFY_ANGLE, straight, 0.0, kPi, straight},
      // A narrow V within the tolerance: base angles of about 84 degrees.
      {"narrow V, sharp", GEN_SIMPLIFY_ANGLE, {{0, 0}, {5, 50}, {10, 0}}, 100.0, kPi / 10, {{0, 0}, {5, 50}, {10, 0}}},
      {"narrow V, blunt limit", GEN_SIMPLIFY_ANGLE, {{0, 0}, {5, 50}, {10, 0}}, 100.0, kPi / 2, {{0, 0}, {10, 0}}},
      {"a single point", GEN_SIMPLIFY_PERPENDICULAR, {{3, 3}}, 1.0, kPi, {{3, 3}}},
  };
  for (const auto& c : cases) expectLine(simplify(c.algorithm, c.line, c.tolerance, c.angle), c.expected, c.name);
}

TEST_F(GeneraliseTest, KeptVertexIsShiftedToFitBothSpans) {
  // Point 2 is kept; each span beside it holds a point 2.12 from its chord,
  // beyond the tolerance 2. Both pull it up (0, 1): moved by the tolerance,
  // to (10, 12), both points lie 1.28 from their new chords.
  const Line line = {{0, 0}, {5, 8}, {10, 10}, {15, 8}, {20, 0}};
  expectLine(simplify(GEN_SIMPLIFY_PERPENDICULAR, line, 2.0), {{0, 0}, {10, 12}, {20, 0}}, "shifted");
  // Without the two pulling points nothing moves.
  expectLine(simplify(GEN_SIMPLIFY_PERPENDICULAR, {{0, 0}, {10, 10}, {20, 0}}, 2.0), {{0, 0}, {10, 10}, {20, 0}},
             "unshifted");
}

TEST_F(GeneraliseTest, ManyKeptPointsOutgrowTheClassicSpanTable) {
  // A half circle whose every vertex stands out from its neighbours' chord:
  // more than 9999 points stay, and the spans split evenly (shallow recursion).
  Line arc;
  const int count = 10500;
  for (int i = 0; i < count; ++i) {
    const double a = kPi * i / (count - 1);
    arc.push_back({1e6 * std::cos(a), 1e6 * std::sin(a)});
  }
  testing::internal::CaptureStdout();
  const Line kept = simplify(GEN_SIMPLIFY_PERPENDICULAR, arc, 0.01);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_GT(kept.size(), 9999u);
  EXPECT_NE(printed.find("Line buffer is too small. Current size is 10000"), std::string::npos);
}

TEST_F(GeneraliseTest, SlidingAverage) {
  const Line zigzag = {{0, 0}, {10, 10}, {20, 0}, {30, 10}, {40, 0}};
  const Line both = run([&](std::int32_t* n) { return Gen_SmoothMcMaster(zigzag.data(), 5, n, 3, GEN_SIDE_BOTH, 1, 0); });
  // Each inner point halfway to the mean of itself and its two neighbours.
  expectLine(both, {{0, 0}, {10, 20.0 / 3}, {20, 10.0 / 3}, {30, 20.0 / 3}, {40, 0}}, "both sides");
  // Moving right of the way from the previous to the next point only: the
  // valley points would move left (up) and stay.
  const Line right = run([&](std::int32_t* n) { return Gen_SmoothMcMaster(zigzag.data(), 5, n, 3, GEN_SIDE_RIGHT, 1, 0); });
  expectLine(right, {{0, 0}, {10, 20.0 / 3}, {20, 0}, {30, 20.0 / 3}, {40, 0}}, "right side");
  const Line left = run([&](std::int32_t* n) { return Gen_SmoothMcMaster(zigzag.data(), 5, n, 3, GEN_SIDE_LEFT, 1, 0); });
  expectLine(left, {{0, 0}, {10, 10}, {20, 10.0 / 3}, {30, 10}, {40, 0}}, "left side");
  expectLine(run([&](std::int32_t* n) { return Gen_SmoothMcMaster(zigzag.data(), 5, n, 5, GEN_SIDE_BOTH, 1, 0); }), zigzag, "window too wide");
  // Twice: the second pass smooths the first one's result.
  const Line twice = run([&](std::int32_t* n) { return Gen_SmoothMcMaster(zigzag.data(), 5, n, 3, GEN_SIDE_BOTH, 2, 0); });
  EXPECT_NEAR(twice[2].y, (10.0 / 3 + (20.0 / 3 + 10.0 / 3 + 20.0 / 3) / 3) / 2, 1e-9);
  // Closed: the window wraps, so the first point moves too.
  const Line square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const Line closed = run([&](std::int32_t* n) { return Gen_SmoothMcMaster(square.data(), 4, n, 3, GEN_SIDE_BOTH, 1, 1); });
  const double near = 5.0 / 3, far = 10.0 - 5.0 / 3;
  expectLine(closed, {{near, near}, {far, near}, {far, far}, {near, far}}, "closed");
}

TEST_F(GeneraliseTest, SplineGivesThreePointsPerInnerPoint) {
  const Line line = {{0, 0}, {1, 0}, {2, 0}, {3, 0}};
  std::int32_t n = 0;
  const Line smooth = run([&](std::int32_t* n) { return Gen_SmoothSpline(line.data(), 4, n, 0.5); });
  expectLine(smooth, {{0.625, 0}, {1, 0}, {1.375, 0}, {1.625, 0}, {2, 0}, {2.375, 0}}, "collinear");
  const Line corner = {{0, 0}, {10, 0}, {10, 20}};
  // r = 10 / (2 * 20): before = ((5,0) + (10,0) - (0,20) * 0.5 * 0.25) / 2; after with r' = 20 / 20.
  expectLine(run([&](std::int32_t* n) { return Gen_SmoothSpline(corner.data(), 3, n, 0.5); }), {{7.5, -1.25}, {10, 0}, {12.5, 5}}, "corner");
  EXPECT_EQ(Gen_Run(line.data(), 4, &n, 4, 1.0, 1.0, 3, 0, 1, 0, 0.5), nullptr);
  EXPECT_EQ(n, 0);
}

TEST(GenPointSegmentDistance, ClampsToTheEnds) {
  EXPECT_DOUBLE_EQ(Gen_PointSegmentDistance({5, 3}, {0, 0}, {10, 0}), 3.0);
  EXPECT_DOUBLE_EQ(Gen_PointSegmentDistance({-3, 4}, {0, 0}, {10, 0}), 5.0);
  EXPECT_DOUBLE_EQ(Gen_PointSegmentDistance({13, 4}, {0, 0}, {10, 0}), 5.0);
  EXPECT_DOUBLE_EQ(Gen_PointSegmentDistance({3, 4}, {0, 0}, {0, 0}), 5.0);
}

}  // namespace
